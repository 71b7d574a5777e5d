#pragma once
// The program's message box: a title, a body and one (kind 0) or two (kind 4) buttons.
// It returns 1 when confirmed and 2 when cancelled, also when closed from outside. Details
// (steps to follow, what a tool said) widen and lengthen the box below the body.
#include <QString>

#include "toolkit/MDialog.h"

namespace kv {

class CUIMessageBox : public MDialog {
public:
    static constexpr const char* kCaption = "MessageBox";
    enum Kind { kOk = 0, kConfirmCancel = 4 };
    enum Id { kTitle = 31, kBody = 32, kFirstButton = 33, kSecondButton = 34, kDetails = 35 };

    CUIMessageBox(QString title, QString body, int kind, QString details = {});
    // The box's size for these details (380 x 200 without).
    static Rect SizeFor(const QString& details);

protected:
    void InitUI(const Rect& client) override;
    int OnInitDialog() override;
    int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) override;

private:
    QString title_;
    QString body_;
    int kind_;
    QString details_;
};

// Shows a message box modally over the owner and returns its result (2 = cancel).
int ShowMessageBox(MWindow* owner, const QString& title, const QString& body, int kind, const QString& details = {});

}  // namespace kv
