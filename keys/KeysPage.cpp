#include "keys/KeysPage.h"

#include "device/JobSnapshot.h"
#include "device/JobTable.h"
#include "device/PageBridge.h"
#include "model/IModelView.h"
#include "model/KeyboardModel.h"
#include "ui/PageMessages.h"

namespace kv {

namespace {
constexpr int kApplyProfileJob = 5;
}  // namespace

KeysPage::KeysPage(PageContext context)
    : context_(std::move(context)),
      keys_(context_, state_),
      profiles_(context_, state_, keys_),
      commands_(context_, state_, profiles_) {}

void KeysPage::Connect() {
    // Job 5 runs on the device worker: the reload itself happens on the UI thread.
    context_.job_table.Register(kApplyProfileJob, [this](const JobSnapshot& job) {
        if (job.model && (job.model->page_flags & kKeyPagePicture)) context_.device.Post([this] { Reload(); });
    });
    context_.device.AddReloadHandler([this] { Reload(); });
}

void KeysPage::Build(MControl& container) {
    profiles_.Build(container);
    keys_.Build(container);
    built_ = true;
    // What the last reload settled; an empty store gets its profiles at the next reload.
    profiles_.ShowList();
}

void KeysPage::Reload() {
    // The profile carried out follows the store whether or not the page is shown yet.
    if (built_)
        profiles_.BuildList();
    else
        profiles_.SettleActive();
    keys_.ApplyRemap();
}

void KeysPage::Layout(const Rect& page) {
    profiles_.Layout(page);
    keys_.Layout(page);
}

void KeysPage::ApplyTexts() {
    profiles_.ApplyTexts();
    keys_.ApplyTexts();
}

int KeysPage::OnControl(unsigned id, unsigned event, unsigned param, LParam) {
    if (id >= ProfileList::kColumn && id <= ProfileList::kList) return profiles_.OnControl(id, event, param);
    if (id == KeyAssignments::kPicture) return keys_.OnPicture(event);
    // Any notification of the function list, and a menu command from any control.
    return keys_.OnFunctionChosen();
}

LResult KeysPage::OnWindowMessage(unsigned message, WParam, LParam lParam) {
    switch (message) {
        case KeyAssignments::kMsgKeyMenu: keys_.OnMenuCommand(static_cast<int>(lParam)); return 0;
        case ProfileList::kMsgProfileCommand: profiles_.OnCommand(static_cast<int>(lParam)); return 0;
        case kMsgRunStoredAction: keys_.OnOtherData(static_cast<int>(lParam)); return 1;
        case kMsgAssignmentsChanged:
            keys_.ShowAssignments(state_.profile);
            keys_.ApplyRemap();
            return 0;
        default: return 0;
    }
}

}  // namespace kv
