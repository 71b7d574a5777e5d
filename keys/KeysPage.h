#pragma once
// The key-assignment tab: the profile column and the key-assignment part side by side, on the
// window's page seam. It reloads itself when the device worker applies a profile (job 5) or
// after the keyboard's defaults were restored; before it is built, a reload still settles the
// profile carried out and hands it to the key filter.
#include <memory>

#include "keys/KeyAssignments.h"
#include "keys/KeyPageState.h"
#include "keys/ProfileCommands.h"
#include "keys/ProfileList.h"
#include "ui/IPage.h"
#include "ui/PageContext.h"

namespace kv {

class FocusWatcher;

class KeysPage : public IPage {
public:
    static constexpr unsigned kMsgRunStoredAction = 0x0444;

    explicit KeysPage(PageContext context);

    void Connect() override;
    void Build(MControl& container) override;
    void Layout(const Rect& page) override;
    void ApplyTexts() override;
    int OnControl(unsigned id, unsigned event, unsigned param, LParam lParam) override;
    LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam) override;
    void OnTabShown(bool) override {}
    bool OnControlRequest(const control::Request& request, control::Reply& reply) override {
        return commands_.Handle(request, reply);
    }

    const KeyPageState& State() const { return state_; }
    // Profiles follow the application in front as the watcher reports it.
    void SetFocusWatcher(FocusWatcher* watcher) { profiles_.SetFocusWatcher(watcher); }
    KeyAssignments& Assignments() { return keys_; }

private:
    void Reload();

    PageContext context_;
    KeyPageState state_;
    KeyAssignments keys_;
    ProfileList profiles_;
    ProfileCommands commands_;
    bool built_ = false;
};

}  // namespace kv
