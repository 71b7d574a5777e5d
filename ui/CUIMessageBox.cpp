#include "ui/CUIMessageBox.h"

#include "toolkit/MButton.h"
#include "toolkit/MText.h"
#include "ui/UiText.h"

namespace kv {

namespace {
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kWidth = 380;
constexpr int kHeight = 200;
}  // namespace

CUIMessageBox::CUIMessageBox(QString title, QString body, int kind)
    : title_(std::move(title)), body_(std::move(body)), kind_(kind) {}

void CUIMessageBox::InitUI(const Rect& client) {
    const int w = client.Width(), h = client.Height();
    SetLayeredWindow(true);
    auto* title = CreateControlAs<MText>("MText", kTitle, Rect(20, 15, w - 20, 40), title_);
    title->SetFontSize(16);
    title->SetAlignment(HAlign::Center);
    title->SetTextColor(kWhite);
    auto* body = CreateControlAs<MText>("MText", kBody, Rect(20, h / 2 - 30, w - 20, h / 2 + 30), body_);
    body->SetFontSize(16);
    body->SetAlignment(HAlign::Center);
    body->SetVAlignment(VAlign::Center);
    body->SetMultiLine(true);
    body->SetTextColor(kWhite);

    auto button = [this](int id, const Rect& r, int text) {
        auto* b = CreateControlAs<MButton>("MButton", id, r, UiText(text));
        b->SetSkin("btn_apply.png", 4);
        b->SetFontSize(14);
        b->SetTextColor(kWhite);
    };
    if (kind_ == kOk) {
        button(kFirstButton, Rect(60, h - 40, w - 60, h - 10), 20);
    } else if (kind_ == kConfirmCancel) {
        button(kFirstButton, Rect(w / 2 - 120, h - 40, w / 2 - 20, h - 10), 23);
        button(kSecondButton, Rect(w / 2 + 20, h - 40, w / 2 + 120, h - 10), 25);
    }
}

int CUIMessageBox::OnInitDialog() {
    SetWindowPos(swp::kTop, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize);
    return 1;
}

int CUIMessageBox::OnMessage(unsigned id, unsigned event, unsigned, LParam) {
    if (event != ev::kClick) return 0;
    if (id == kFirstButton) {
        DoOK();
        return 1;
    }
    if (id == kSecondButton) {
        DoCancel();
        return 1;
    }
    return 0;
}

int ShowMessageBox(MWindow* owner, const QString& title, const QString& body, int kind) {
    CUIMessageBox box(title, body, kind);
    box.LoadBKImage("bk_prompt.png");
    box.SetBackMode(1, 30);
    if (!box.Create(owner, CUIMessageBox::kCaption, ws::kDialogStyle, ws::kExToolWindow, Rect(0, 0, kWidth, kHeight)))
        return 2;
    box.CenterWindow();
    const int result = box.ShowModal(1);
    box.DestroyWindow();
    return result;
}

}  // namespace kv
