/*
 * Runs the profile column: the list of profiles, its buttons and right-click menus, and the notice
 * under it about following the application in front. SettleActive creates default profiles in an
 * empty store, repairs the store's active profile and makes it current on the key-assignment part;
 * BuildList and ShowList then fill the list. Each change of profile (a click, a followed window,
 * add, delete, import) has KeyAssignments make it current, show its marks and apply the remap, and
 * queues the upload job so the keyboard's key slots follow. A failed store write ends in
 * StoreFailed, which rebuilds the list from the store. follow_ keeps the hand choice and maps the
 * focused application to a profile.
 */
#include "keys/ProfileList.h"

#include <QCursor>
#include <QFontMetrics>
#include <algorithm>
#include <vector>

#include "keys/ImportReport.h"
#include "keys/KeyAssignments.h"
#include "keys/KeyPageState.h"
#include "macros/ExchangeStore.h"
#include "macros/ImportCheck.h"
#include "macros/ProfileFileReader.h"
#include "macros/ProfileFileWriter.h"
#include "model/CurrentModel.h"
#include "platform/FocusWatcher.h"
#include "platform/ShellOpen.h"
#include "store/ProfileData.h"
#include "store/ProfileStore.h"
#include "toolkit/CArea.h"
#include "toolkit/DListBox.h"
#include "toolkit/MDialog.h"
#include "toolkit/MText.h"
#include "toolkit/MenuWnd.h"
#include "ui/CUIMessageBox.h"
#include "ui/DefaultNames.h"
#include "ui/FileDialog.h"
#include "ui/IJobQueue.h"
#include "ui/IconButton.h"
#include "ui/NameRules.h"
#include "ui/PageMessages.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {

// The device job queued after each change of the profile carried out, so the keyboard's own key
// slots follow it.
constexpr int kUploadAssignmentsJob = 6;
// Message box styles as ShowMessageBox takes them: 0 has one button, 4 asks for confirmation.
constexpr int kMessageOneButton = 0;
constexpr int kMessageConfirm = 4;
// Answers of a confirming message box: 1 confirms, 2 cancels.
constexpr int kAnswerConfirm = 1;
constexpr int kAnswerCancel = 2;

// The order here is the order of the button row that PlaceRow lays out.
constexpr IconButton kButtons[] = {
    {ProfileList::kAdd, "imgbtn_add.png", text::kAddProfileTip},
    {ProfileList::kDelete, "imgbtn_del.png", text::kDeleteProfileTip},
    {ProfileList::kRename, "imgbtn_edit.png", text::kRenameProfileTip},
    {ProfileList::kImport, "imgbtn_import.png", text::kImportProfileTip},
    {ProfileList::kExport, "imgbtn_export.png", text::kExportProfileTip},
};

}  // namespace

ProfileList::ProfileList(PageContext& context, KeyPageState& state, KeyAssignments& keys)
    : context_(context), state_(state), keys_(keys) {}

DListBox* ProfileList::List() const { return context_.window.GetControlAs<DListBox>(kList); }

void ProfileList::Build(MControl& container) {
    // Both areas are transparent panels: one behind the whole column, one behind the list.
    for (int id : {kColumn, kListArea}) {
        auto* area = dynamic_cast<CArea*>(container.CreateControl("CArea", id));
        area->SetTransparent(0, 0);
    }
    IconButton::Build(container, kButtons);
    auto* list = dynamic_cast<DListBox*>(container.CreateControl("DListBox", kList));
    list->EnableEdit(true);
    list->SetEditImage("img_edit.png");
    list->SetItemIcon("icon\\icon_circle.png");
    auto* label = dynamic_cast<MText*>(container.CreateControl("MText", kFollowLabel));
    label->SetFontSize(12);
    label->SetMultiLine(true);
    label->SetTextColor(0xFFB0B8C0u);
}

void ProfileList::Layout(const Rect& page) {
    // The column is 240 wide and inset 10 from the page's left, top and bottom edges.
    const Rect column(page.left + 10, page.top + 10, page.left + 250, page.bottom - 10);
    context_.window.GetControl(kColumn)->SetRect(column);
    IconButton::PlaceRow(context_.window, kButtons, column.left + 10, column.top + 10, 32, 42);
    // Kept so PlaceFollowLabel can place the list and the notice again whenever the notice's text
    // changes.
    column_ = column;
    PlaceFollowLabel();
}

void ProfileList::PlaceFollowLabel() {
    auto* label = context_.window.GetControlAs<MText>(kFollowLabel);
    if (!label || column_.right <= column_.left) return;
    // Two lines at least; a longer notice takes what it needs from the list.
    const int width = column_.right - 4 - (column_.left + 6);
    const int needed = QFontMetrics(label->TitleFont())
                           .boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, label->GetTitle())
                           .height();
    // Room for the text plus 8, at least 42 and at most 160: a measured 17 gives 42, a measured
    // 200 gives 160. The list then ends 2 above the notice.
    const int height = std::clamp(needed + 8, 42, 160);
    const Rect list(column_.left, column_.top + 56, column_.right, column_.bottom - height - 2);
    context_.window.GetControl(kListArea)->SetRect(list);
    List()->SetRect(Rect(list.left + 4, list.top + 4, list.right - 4, list.bottom - 4));
    label->SetRect(Rect(column_.left + 6, column_.bottom - height, column_.right - 4, column_.bottom));
}

std::string ProfileList::DefaultPrefix() const { return UiText(text::kDefaultProfileName).toStdString(); }

QString ProfileList::ShownName(const std::string& stored) const {
    return QString::fromStdString(DisplayProfileName(stored, UiLanguage(), DefaultPrefix()));
}

void ProfileList::ApplyTexts() {
    IconButton::ApplyTips(context_.window, kButtons);
    ShowFollowLabel();
    // Only the shown names follow the language; the stored ones stay.
    DListBox* list = List();
    // Item data is the profile id; a row whose stored name cannot be read keeps its text.
    for (int i = 0; i < list->GetCount(); ++i) {
        std::string stored;
        if (context_.store.GetProfileName(list->GetItemData(i), stored)) list->ModifyItemString(i, ShownName(stored));
    }
}

// ---- building ------------------------------------------------------------------------------

int ProfileList::SettleActive() {
    std::vector<ProfileData> profiles;
    return SettleActive(profiles);
}

// Returns the id made current, or 0 when the store is closed or still holds no profile; profiles
// receives the loaded rows for the caller.
int ProfileList::SettleActive(std::vector<ProfileData>& profiles) {
    if (!context_.store.Opened()) return 0;
    context_.store.LoadProfiles(profiles);
    // An empty store gets kDefaultProfiles profiles named prefix plus " " plus their number; the
    // default config is written once, right after the first one is added.
    if (profiles.empty()) {
        const std::string prefix = DefaultPrefix();
        int first = 0;
        for (int n = 1; n <= kDefaultProfiles; ++n) {
            ProfileData profile;
            profile.name = prefix + " " + std::to_string(n);
            const int id = context_.store.AddProfile(profile);
            if (n == 1) {
                first = id;
                context_.store.WriteDefaultConfig();
            }
        }
        // The first default profile becomes active only if it was actually stored.
        if (first > 0) context_.store.SetActiveProfile(first);
        context_.store.LoadProfiles(profiles);
    }
    if (profiles.empty()) return 0;

    // A stored active id is kept only when it is listed; 0, a negative id or the id of a deleted
    // profile falls back to the first profile, and that choice is written back.
    int current = context_.store.GetActiveProfile();
    const bool listed =
        std::any_of(profiles.begin(), profiles.end(), [current](const ProfileData& p) { return p.profile == current; });
    if (current <= 0 || !listed) {
        current = profiles.front().profile;
        context_.store.SetActiveProfile(current);
    }
    // The layer is reset to 0, and the hand choice becomes the settled profile.
    state_.layer = 0;
    keys_.MakeCurrent(current);
    follow_.SetHandChoice(current);
    return current;
}

// Clears the list, settles the active profile (creating defaults if needed) and refills; with no
// profile the list stays empty and nothing is shown.
void ProfileList::BuildList() {
    DListBox* list = List();
    list->DeleteAllItems();
    std::vector<ProfileData> profiles;
    const int current = SettleActive(profiles);
    for (const ProfileData& p : profiles) list->AddString(ShownName(p.name), p.profile);
    if (current <= 0) return;
    list->SetCurData(current);
    keys_.SetPictureEnabled(true);
    keys_.ShowAssignments(current);
    ShowFollowLabel();
    // A reload starts again from the hand choice: the application in front may name another.
    if (Follows()) OnFocus(watcher_->Active());
}

// Unlike BuildList it neither creates nor settles anything; the profile's marks are shown only
// when state_.profile is in the list.
void ProfileList::ShowList() {
    DListBox* list = List();
    list->DeleteAllItems();
    if (!context_.store.Opened()) return;
    std::vector<ProfileData> profiles;
    context_.store.LoadProfiles(profiles);
    for (const ProfileData& p : profiles) list->AddString(ShownName(p.name), p.profile);
    if (list->SetCurData(state_.profile)) keys_.ShowAssignments(state_.profile);
    ShowFollowLabel();
}

// ---- operations ----------------------------------------------------------------------------

int ProfileList::OnControl(unsigned id, unsigned event, unsigned param) {
    // Every list event is answered with 1; the buttons are handled only on clicks.
    if (id == kList) {
        switch (event) {
            case ev::kClick: Select(); break;
            case ev::kEditEnd: FinishRename(); break;
            case ev::kRightClick: OpenMenu(static_cast<int>(param)); break;
            case ev::kDeleteKey: Delete(); break;
            default: break;
        }
        return 1;
    }
    if (event != ev::kClick) return 0;
    switch (id) {
        case kAdd: Add(); break;
        case kDelete: Delete(); break;
        case kRename: StartRename(); break;
        case kImport: Import(); break;
        case kExport: Export(); break;
        default: break;
    }
    return 1;
}

void ProfileList::OnCommand(int command) {
    switch (command) {
        case kCmdDelete: Delete(); break;
        case kCmdRename: StartRename(); break;
        case kCmdImport: Import(); break;
        case kCmdExport: Export(); break;
        case kCmdFollow: OpenAppMenu(); break;
        case kCmdStopFollowing: SetApp({}); break;
        default:
            // Picked-application commands are offsets from kCmdPickedApp into picked_apps_, filled
            // when that menu opened; an offset past its end is ignored. picked_for_ keeps the
            // profile the menu was opened for.
            if (command >= kCmdPickedApp && command - kCmdPickedApp < static_cast<int>(picked_apps_.size()))
                SetApp(picked_for_, picked_apps_[static_cast<size_t>(command - kCmdPickedApp)]);
            break;
    }
}

void ProfileList::OpenMenu(int index) {
    // index is the clicked row; a negative one means no row, so no menu.
    if (index < 0) return;
    MenuWnd menu;
    // The chosen item comes back as a kMsgProfileCommand message, which reaches OnCommand.
    if (!menu.Create(&context_.window, QCursor::pos(), kMsgProfileCommand, {}, 30, 200)) return;
    menu.AddItem(kCmdRename, UiText(text::kRenameProfileTip));
    // Delete is offered only while more than one profile exists, matching Delete's own check.
    menu.AddItem(kCmdDelete, UiText(text::kDeleteProfileTip), List()->GetCount() > 1);
    menu.AddItem(kCmdImport, UiText(text::kImportProfileTip));
    menu.AddItem(kCmdExport, UiText(text::kExportProfileTip));
    menu.AddSeparator();
    menu.AddItem(kCmdFollow, UiText(text::kFollowApp), Follows());
    std::vector<ProfileData> profiles;
    context_.store.LoadProfiles(profiles);
    bool follows = false;
    for (const ProfileData& p : profiles)
        follows = follows || (p.profile == List()->GetItemData(index) && !p.app.empty());
    // Stop following is enabled only when the clicked row's profile has an application stored.
    menu.AddItem(kCmdStopFollowing, UiText(text::kStopFollowing), follows);
    menu.Track();
    menu.DestroyWindow();
}

// ---- following the application in front -----------------------------------------------------

void ProfileList::SetFocusWatcher(FocusWatcher* watcher) {
    watcher_ = watcher;
    // The focus signal is connected only when Follows() holds at this point.
    if (Follows())
        QObject::connect(watcher_, &FocusWatcher::FocusChanged, watcher_,
                         [this](const WindowApp& app) { OnFocus(app); });
}

ProfileList::FollowMode ProfileList::Following() const {
    // Without a watcher following is off; a watcher reporting Unavailable maps to Unavailable.
    if (!watcher_) return FollowMode::Off;
    switch (watcher_->Supported()) {
        case FocusWatcher::Support::X11: return FollowMode::X11;
        case FocusWatcher::Support::Wlr: return FollowMode::Wlr;
        case FocusWatcher::Support::KWin: return FollowMode::KWin;
        case FocusWatcher::Support::Gnome: return FollowMode::Gnome;
        case FocusWatcher::Support::GnomeExtensionOff: return FollowMode::GnomeExtensionOff;
        case FocusWatcher::Support::Unavailable: break;
    }
    return FollowMode::Unavailable;
}

const char* ProfileList::FollowingName(FollowMode following) {
    switch (following) {
        case FollowMode::Off: return "off";
        case FollowMode::Unavailable: return "unavailable";
        case FollowMode::X11: return "x11";
        case FollowMode::Wlr: return "wlr";
        case FollowMode::KWin: return "kwin";
        case FollowMode::Gnome: return "gnome";
        // Clients are told "unavailable" for both cases; only the notice text tells them apart.
        case FollowMode::GnomeExtensionOff: return "unavailable";
    }
    return "off";
}

void ProfileList::OnFocus(const WindowApp& app) {
    if (!context_.store.Opened()) return;
    std::vector<ProfileData> profiles;
    context_.store.LoadProfiles(profiles);
    std::vector<ProfileApp> apps;
    for (const ProfileData& p : profiles) apps.push_back({p.profile, p.app});
    // follow_ chooses among the stored applications; 0 or less means the profile stays as it is.
    const int profile = follow_.OnFocus({app.executable, app.wm_class, app.wm_instance}, apps);
    if (profile > 0) Follow(profile);
}

void ProfileList::Follow(int profile) {
    // Unlike Use, this changes neither the hand choice nor the store's active profile; the list is
    // updated only when it exists.
    keys_.MakeCurrent(profile);
    if (DListBox* list = List()) {
        list->SetCurData(profile);
        keys_.ShowAssignments(profile);
        ShowFollowLabel();
    }
    keys_.ApplyRemap();
    // No wait dialog: the user is in another application. Only one upload waits at a time and
    // it reads the profile when it runs, so a storm of focus changes ends on the last one's.
    context_.jobs.PushUnlessQueued(kUploadAssignmentsJob);
}

void ProfileList::OpenAppMenu() {
    // The menu needs a following mode and a selected row whose profile gets the application.
    if (!Follows() || List()->GetCurSel() < 0) return;
    picked_for_ = List()->GetItemData(List()->GetCurSel());
    picked_apps_.clear();
    for (const WindowApp& app : watcher_->RunningApps())
        picked_apps_.push_back(FocusProfiles::NameOf({app.executable, app.wm_class, app.wm_instance}));
    if (picked_apps_.empty()) {
        ShowMessageBox(&context_.window, UiText(text::kFollowApp), UiText(text::kNoOtherWindows), kMessageOneButton);
        return;
    }
    MenuWnd menu;
    if (!menu.Create(&context_.window, QCursor::pos(), kMsgProfileCommand, UiText(text::kFollowApp), 30, 240)) return;
    for (size_t i = 0; i < picked_apps_.size(); ++i)
        menu.AddItem(kCmdPickedApp + static_cast<unsigned>(i), QString::fromStdString(picked_apps_[i]));
    menu.Track();
    menu.DestroyWindow();
}

void ProfileList::SetApp(const std::string& app) {
    DListBox* list = List();
    const int index = list->GetCurSel();
    if (index >= 0) SetApp(list->GetItemData(index), app);
}

void ProfileList::SetApp(int profile, const std::string& app) {
    // A failed store write rebuilds the list through StoreFailed; otherwise only the notice
    // changes.
    if (!context_.store.SetProfileApp(profile, app)) return StoreFailed();
    ShowFollowLabel();
}

// The notice says following is unavailable, that the desktop extension is off, or which
// application the selected profile follows; empty text hides it, and the list is resized to match.
void ProfileList::ShowFollowLabel() {
    auto* label = context_.window.GetControlAs<MText>(kFollowLabel);
    DListBox* list = List();
    if (!label || !list) return;
    QString text;
    if (Following() == FollowMode::Unavailable) {
        text = UiText(text::kFollowingUnavailable);
    } else if (Following() == FollowMode::GnomeExtensionOff) {
        text = UiText(text::kFollowingUnavailable) + u' ' + UiText(text::kGnomeExtensionOff);
    } else if (list->GetCurSel() >= 0 && context_.store.Opened()) {
        std::vector<ProfileData> profiles;
        context_.store.LoadProfiles(profiles);
        for (const ProfileData& p : profiles)
            if (p.profile == list->GetItemData(list->GetCurSel()) && !p.app.empty())
                text = UiText(text::kFollowsApp).arg(QString::fromStdString(p.app));
    }
    label->SetTitle(text);
    label->SetVisible(!text.isEmpty());
    PlaceFollowLabel();
}

void ProfileList::StoreFailed() {
    ShowMessageBox(&context_.window, UiText(text::kDefaultProfileName), UiText(text::kStoreFailed), kMessageOneButton);
    // Remembered because BuildList makes the store's active profile current again.
    const int current = state_.profile;
    BuildList();
    // Stay on the profile the user was on when it still exists.
    if (List()->SetCurData(current)) {
        keys_.MakeCurrent(current);
        keys_.ShowAssignments(current);
    }
}

void ProfileList::Add() {
    DListBox* list = List();
    // The cap is counted on the list rows, not on the store.
    if (list->GetCount() >= kMaxProfiles) {
        ShowMessageBox(&context_.window, UiText(text::kDefaultProfileName), UiText(text::kTooManyProfiles),
                       kMessageOneButton);
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetItemText(i).toStdString());
    ProfileData profile;
    // The new name is made unique against the names the list shows, starting from the translated
    // default prefix.
    profile.name = MakeUniqueName(DefaultPrefix(), names);
    const int id = context_.store.AddProfile(profile);
    if (id <= 0) {
        StoreFailed();
        return;
    }
    list->SetCurSel(list->AddString(QString::fromStdString(profile.name), id));
    keys_.SetPictureEnabled(true);
    keys_.MakeCurrent(id);
    keys_.ShowAssignments(id);
    keys_.ApplyRemap();
}

void ProfileList::Delete() {
    DListBox* list = List();
    const int index = list->GetCurSel();
    // At least one profile always stays, and a row must be selected.
    if (list->GetCount() <= 1 || index < 0) return;
    if (ShowMessageBox(&context_.window, UiText(text::kDeleteProfileTitle), UiText(text::kDeleteProfileMessage),
                       kMessageConfirm) == kAnswerCancel)
        return;
    // The list may have changed while the question was open (a reload by the device worker).
    const int profile = list->GetItemData(list->GetCurSel());
    // If the selection moved while the question was open, nothing is deleted.
    if (list->GetCurSel() != index || profile <= 0) return;
    if (!context_.store.DeleteProfile(profile)) {
        StoreFailed();
        return;
    }
    list->DeleteItem(index);
    // The one before takes its place, or the new first one; it becomes the active profile
    // too, so the store never lacks one.
    const int next = index > 0 ? index - 1 : 0;
    list->SetCurSel(next);
    const int current = list->GetItemData(next);
    context_.store.SetActiveProfile(current);
    keys_.SetPictureEnabled(true);
    keys_.MakeCurrent(current);
    keys_.ShowAssignments(current);
    keys_.ApplyRemap();
    // Here the upload is waited for, unlike after a click or a followed window.
    context_.jobs.PushAndWait(kUploadAssignmentsJob);
}

void ProfileList::StartRename() {
    DListBox* list = List();
    // When no edit field opens, there is nothing to focus.
    if (!list->ShowEdit()) return;
    list->UpdateControl();
    list->setFocus();
}

void ProfileList::FinishRename() {
    DListBox* list = List();
    const int index = list->GetCurSel();
    if (index < 0) return;
    const int profile = list->GetItemData(index);
    const std::string name = list->GetItemText(index).trimmed().toStdString();
    // An empty name (after trimming) or a forbidden one is refused, and the row shows the stored
    // name again.
    if (name.empty() || IsNameForbidden(name)) {
        ShowMessageBox(&context_.window, UiText(text::kNameRejectedTitle), UiText(text::kNameRejected),
                       kMessageOneButton);
        std::string stored;
        if (context_.store.GetProfileName(profile, stored)) list->ModifyItemString(index, ShownName(stored));
        return;
    }
    if (!context_.store.RenameProfile(profile, name)) {
        StoreFailed();
        return;
    }
    // After a successful save the row shows the trimmed name as typed.
    list->ModifyItemString(index, QString::fromStdString(name));
}

void ProfileList::Select() {
    DListBox* list = List();
    const int index = list->GetCurSel();
    // With no row selected the picture is disabled and the profile stays as it was.
    if (index < 0) {
        keys_.SetPictureEnabled(false);
        return;
    }
    Use(list->GetItemData(index));
}

void ProfileList::Use(int profile) {
    // Recorded as the hand choice, so following can come back to it.
    follow_.SetHandChoice(profile);
    DListBox* list = List();
    if (list) {
        list->SetCurData(profile);
        keys_.SetPictureEnabled(true);
    }
    keys_.MakeCurrent(profile);
    // Writing the active profile lets SettleActive pick the same one after a reload or restart.
    context_.store.SetActiveProfile(profile);
    if (list) keys_.ShowAssignments(profile);
    context_.store.SetActiveProfile(profile);
    keys_.ApplyRemap();
    // The keyboard's own key slots follow too, or its remapped keys would keep the old
    // profile's meaning. A waiting upload reads the profile when it runs: one is enough.
    context_.jobs.PushUnlessQueued(kUploadAssignmentsJob);
    ShowFollowLabel();
}

// ---- files ---------------------------------------------------------------------------------

void ProfileList::Export() {
    DListBox* list = List();
    const int index = list->GetCurSel();
    const int profile = list->GetItemData(index);
    // Both a missing selection and an id of 0 or less get the same message.
    if (index < 0 || profile <= 0) {
        ShowMessageBox(&context_.window, UiText(text::kExportProfileTip), UiText(text::kSelectProfileToExport),
                       kMessageOneButton);
        return;
    }
    const QString name = list->GetItemText(index);
    // The file name offered is the shown name plus .xml.
    const QString path = AskFileToSave(&context_.window, QStringLiteral("Profile (*.xml)"), name + ".xml");
    if (path.isEmpty()) return;
    ExchangeStore exchange(context_.store);
    // The file records the shown name, as the control command's export does.
    if (!ProfileFileWriter::Save(path.toStdString(), exchange.CollectProfile(profile, name.toStdString())))
        ShowMessageBox(&context_.window, UiText(text::kExportProfileTip), UiText(text::kExportFailed),
                       kMessageOneButton);
}

void ProfileList::Import() {
    DListBox* list = List();
    if (list->GetCount() >= kMaxProfiles) {
        ShowMessageBox(&context_.window, UiText(text::kDefaultProfileName), UiText(text::kTooManyProfiles),
                       kMessageOneButton);
        return;
    }
    const QString path = AskFileToOpen(&context_.window, QStringLiteral("Custom Key (*.xml)"));
    if (path.isEmpty()) return;
    ProfileExchange file;
    // Any reader error gives the same message; the error itself is not shown.
    if (ProfileFileReader::Read(path.toStdString(), file) != ExchangeError::None) {
        ShowMessageBox(&context_.window, UiText(text::kImportProfileTip), UiText(text::kImportUnreadable),
                       kMessageOneButton);
        return;
    }
    const auto model = context_.model.Get();
    ExchangeStore exchange(context_.store);
    const ImportCheck::ProfileResult checked =
        ImportCheck::CheckProfile(file, exchange.RulesFor(ImportReport::KeyCodes(*model), ShellOpen::WebAddressUrl));
    const QString changes = ImportReport::Changes(checked.dropped, checked.adjusted, *model);
    if (checked.NothingToStore()) {
        ShowMessageBox(&context_.window, UiText(text::kImportProfileTip), UiText(text::kImportNothingUsable),
                       kMessageOneButton, changes);
        return;
    }
    // A profile is made current as it is imported: keys that start programs, open addresses,
    // type texts or switch profiles must not be able to run before the user has seen them.
    if (!checked.actions.empty()) {
        // A copy, so switch targets can be shown by the names the list gives them while the stored
        // check result stays unchanged.
        std::vector<ImportCheck::Action> shown = checked.actions;
        for (ImportCheck::Action& a : shown) {
            if (a.kind == AssignmentKind::SwitchProfile)
                a.what = ShownName(a.what).toStdString();  // as the list names it
        }
        // Anything but an explicit confirmation stops the import before anything is stored.
        if (ShowMessageBox(&context_.window, UiText(text::kImportCheckTitle), UiText(text::kImportActionsQuestion),
                           kMessageConfirm, ImportReport::Actions(shown, *model)) != kAnswerConfirm)
            return;
    }
    const ExchangeStore::ImportedProfile imported = exchange.StoreProfile(checked, path.toStdString());
    // The macro page shows the macros the file brought, the last one selected.
    if (!imported.new_macros.empty()) context_.window.PostMessage(kMsgMacrosChanged, 0, imported.new_macros.back());
    if (imported.profile <= 0) {
        StoreFailed();
        return;
    }
    // Select then goes through Use, so the imported profile becomes current, active and uploaded.
    list->SetCurSel(list->AddString(ShownName(imported.name), imported.profile));
    Select();
    // The dropped or adjusted entries are reported only after the profile is in place.
    if (!changes.isEmpty())
        ShowMessageBox(&context_.window, UiText(text::kImportProfileTip), UiText(text::kImportChanged),
                       kMessageOneButton, changes);
}

}  // namespace kv
