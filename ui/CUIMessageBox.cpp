/*
 * Builds and runs the program's modal message box. ShowMessageBox sizes the box from its details
 * through SizeFor, then creates, centres, runs and destroys it. InitUI places the title, optional
 * details, body and buttons against the client size. OnInitDialog raises the window and puts focus
 * on a button. OnMessage turns a click on the first button into OK and on the second into cancel,
 * the control ids tying these steps together.
 */
#include "ui/CUIMessageBox.h"

#include "toolkit/MButton.h"
#include "toolkit/MText.h"
#include "ui/UiText.h"

namespace kv {

namespace {
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kWidth = 380;
constexpr int kHeight = 200;
constexpr int kDetailsWidth = 640;
constexpr int kDetailsLine = 17;
constexpr int kDetailsTop = 100;
}  // namespace

CUIMessageBox::CUIMessageBox(QString title, QString body, int kind, QString details)
    : title_(std::move(title)), body_(std::move(body)), kind_(kind), details_(std::move(details)) {}

// One line more than there are newlines. For example, "a\nb\nc" gives 3 lines, so the box is 640
// wide and 100 + 3 * 17 + 60 = 211 high. The extra 60 holds the gap and the button row under the
// details, which end 50 above the bottom.
Rect CUIMessageBox::SizeFor(const QString& details) {
    if (details.isEmpty()) return Rect(0, 0, kWidth, kHeight);
    const int lines = static_cast<int>(details.count(QLatin1Char('\n'))) + 1;
    return Rect(0, 0, kDetailsWidth, kDetailsTop + lines * kDetailsLine + 60);
}

void CUIMessageBox::InitUI(const Rect& client) {
    const int w = client.Width(), h = client.Height();
    SetLayeredWindow(true);
    auto* title = CreateControlAs<MText>("MText", kTitle, Rect(20, 15, w - 20, 40), title_);
    title->SetFontSize(16);
    title->SetAlignment(HAlign::Center);
    title->SetTextColor(kWhite);
    // Without details the body is a 60 px band centred on the middle. With details it sits between
    // the title and the top of the details.
    const Rect bodyRect =
        details_.isEmpty() ? Rect(20, h / 2 - 30, w - 20, h / 2 + 30) : Rect(20, 45, w - 20, kDetailsTop - 5);
    if (!details_.isEmpty()) {
        auto* details = CreateControlAs<MText>("MText", kDetails, Rect(30, kDetailsTop, w - 30, h - 50), details_);
        details->SetFontSize(12);
        details->SetAlignment(HAlign::Left);
        details->SetVAlignment(VAlign::Top);
        details->SetMultiLine(true);
        details->SetTextColor(kWhite);
    }
    auto* body = CreateControlAs<MText>("MText", kBody, bodyRect, body_);
    body->SetFontSize(16);
    body->SetAlignment(HAlign::Center);
    body->SetVAlignment(VAlign::Center);
    body->SetMultiLine(true);
    body->SetTextColor(kWhite);

    // The text numbers passed here are 20 for OK, 23 for confirm and 25 for cancel.
    auto button = [this](int id, const Rect& r, int text) {
        auto* b = CreateControlAs<MButton>("MButton", id, r, UiText(text));
        b->SetSkin("btn_apply.png", 4);
        b->SetFontSize(14);
        b->SetTextColor(kWhite);
    };
    // A kind other than these two creates no buttons at all.
    if (kind_ == kOk) {
        button(kFirstButton, Rect(60, h - 40, w - 60, h - 10), 20);
    } else if (kind_ == kConfirmCancel) {
        // Two 100 px buttons, 40 px apart and centred on the middle of the box.
        button(kFirstButton, Rect(w / 2 - 120, h - 40, w / 2 - 20, h - 10), 23);
        button(kSecondButton, Rect(w / 2 + 20, h - 40, w / 2 + 120, h - 10), 25);
    }
}

int CUIMessageBox::OnInitDialog() {
    SetWindowPos(swp::kTop, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize);
    // Answerable from the keyboard (Tab, Space, Enter). A question starts on its safe answer,
    // ringed as Tab rings it, so the user sees what Enter does.
    if (auto* button = GetControlAs<MButton>(kind_ == kConfirmCancel ? kSecondButton : kFirstButton)) {
        if (kind_ == kConfirmCancel)
            button->FocusAsDefault();
        else
            button->setFocus(Qt::OtherFocusReason);
    }
    return 1;
}

int CUIMessageBox::OnMessage(unsigned id, unsigned event, unsigned, LParam) {
    // Only clicks on the two buttons are handled; every other notification returns 0.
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

// A box that fails to be created returns 2, the same as cancel, so a caller that treats only 1 as
// confirmation stays on the cancel path. The box lives on the stack, so its window is destroyed
// before it goes out of scope.
int ShowMessageBox(MWindow* owner, const QString& title, const QString& body, int kind, const QString& details) {
    CUIMessageBox box(title, body, kind, details);
    box.LoadBKImage("bk_prompt.png");
    box.SetBackMode(1, 30);
    if (!box.Create(owner, CUIMessageBox::kCaption, ws::kDialogStyle, ws::kExToolWindow,
                    CUIMessageBox::SizeFor(details)))
        return 2;
    box.CenterWindow();
    const int result = box.ShowModal(1);
    box.DestroyWindow();
    return result;
}

}  // namespace kv
