/*
 * Puts the macro list and the event editor on one page over a shared MacroPageState. It builds
 * them, splits the page into the list column, the event area and the options panel, and routes
 * control events by id and window messages to the list. The built_ flag keeps the job and reload
 * callbacks from rebuilding the list before Build has run.
 */
#include "macros/MacrosPage.h"

#include "device/JobSnapshot.h"
#include "device/JobTable.h"
#include "device/PageBridge.h"
#include "toolkit/MControl.h"
#include "toolkit/MDialog.h"
#include "ui/PageMessages.h"

namespace kv {

namespace {
constexpr int kApplyProfileJob = 5;
// The list and all its buttons: these are disabled while a recording runs.
constexpr int kColumnIds[] = {MacroList::kList,   MacroList::kAdd,    MacroList::kDelete, MacroList::kCopy,
                              MacroList::kImport, MacroList::kExport, MacroList::kRename};
}  // namespace

MacrosPage::MacrosPage(PageContext context)
    : context_(std::move(context)), editor_(context_, state_), list_(context_, state_, editor_) {}

void MacrosPage::Connect() {
    // Job 5 runs on the device worker: the list is rebuilt on the UI thread.
    context_.job_table.Register(kApplyProfileJob, [this](const JobSnapshot&) {
        context_.device.Post([this] {
            // After a profile is applied, the shown macro is selected again; a reload (below)
            // selects the first macro instead.
            if (built_) list_.BuildList(state_.macro);
        });
    });
    context_.device.AddReloadHandler([this] {
        if (built_) list_.BuildList();
    });
}

void MacrosPage::Build(MControl& container) {
    list_.Build(container);
    editor_.Build(container);
    editor_.OnRecordingChanged([this](bool recording) {
        for (int id : kColumnIds) context_.window.GetControl(id)->SetEnabled(!recording);
        // When recording ends, the buttons that need a selection come back only when a macro is
        // shown.
        if (!recording) list_.SetEditingEnabled(state_.macro > 0);
    });
    built_ = true;
    list_.BuildList();
}

void MacrosPage::Layout(const Rect& page) {
    // On a page 1000 px wide from 0, the column spans 10 to 250, the options 650 to 990, and the
    // events 270 to 630.
    const Rect column(page.left + 10, page.top + 10, page.left + 250, page.bottom - 10);
    const Rect options(page.right - 350, page.top + 10, page.right - 10, page.bottom - 10);
    const Rect events(column.right + 20, page.top + 10, options.left - 20, page.bottom - 10);
    list_.Layout(column);
    editor_.Layout(events, options);
}

void MacrosPage::ApplyTexts() {
    list_.ApplyTexts();
    editor_.ApplyTexts();
}

int MacrosPage::OnControl(unsigned id, unsigned event, unsigned param, LParam lParam) {
    // The list and the ids from kAdd to kRename (217 to 222) belong to the list; every other id
    // goes to the editor.
    if (id == MacroList::kList || (id >= MacroList::kAdd && id <= MacroList::kRename))
        return list_.OnControl(id, event, param);
    return editor_.OnControl(id, event, param, lParam);
}

LResult MacrosPage::OnWindowMessage(unsigned message, WParam, LParam lParam) {
    switch (message) {
        case MacroList::kMsgMacroCommand: list_.OnCommand(static_cast<int>(lParam)); return 0;
        // The lParam carries the macro id to select after the rebuild.
        case kMsgMacrosChanged: list_.BuildList(static_cast<int>(lParam)); return 0;
        default: return 0;
    }
}

void MacrosPage::OnTabShown(bool) {}

}  // namespace kv
