/*
 * Runs the lighting page: it fills the mode list from the profile store, shows the controls and
 * keyboard picture that the chosen mode's capability bits call for, writes each user edit back
 * into the mode's stored row, and queues the device jobs that send it. Connect registers the
 * worker and device handlers, Build creates the controls and makes the page the device's picture,
 * and the first Layout builds the list. ShowMode sets mode_ and bits_, which gate everything
 * OnControl does, and Publish shares mode, bits and custom set through the device board. Control
 * requests for status, listing and choosing a mode go through the same paths a user's clicks take.
 */
#include "lighting/LightingPage.h"
#include "ui/PageMessages.h"

#include <QJsonArray>
#include <algorithm>
#include <cctype>
#include <vector>

#include "control/ControlProtocol.h"
#include "control/NameLookup.h"

#include "device/JobSnapshot.h"
#include "device/JobTable.h"
#include "device/PageBridge.h"
#include "lighting/AreaColours.h"
#include "lighting/CapabilityTable.h"
#include "lighting/LightControls.h"
#include "lighting/ModeList.h"
#include "lighting/ModeView.h"
#include "model/CurrentModel.h"
#include "model/IModelView.h"
#include "model/TextNumbers.h"
#include "store/KeyLightData.h"
#include "store/ProfileStore.h"
#include "toolkit/CColorButton.h"
#include "toolkit/DListBox.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MDialog.h"
#include "toolkit/MSlider.h"
#include "toolkit/MText.h"
#include "ui/IJobQueue.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

using namespace lightctl;

namespace {
// Job numbers as the job table and queue know them: 5 is the profile-apply job handled in Connect,
// and 8 uploads the painted key colours.
constexpr int kApplyProfileJob = 5;
constexpr int kUploadKeyColoursJob = 8;
constexpr int kPaintedSet = 128;  // colour set 0; sets 1 and 2 of the legacy family follow it
}  // namespace

LightingPage::LightingPage(PageContext context)
    : context_(std::move(context)), panel_(context_.window), editor_(context_.window), music_(context_) {}

// Clears the picture target that Build set, so the device is not left holding a destroyed page.
LightingPage::~LightingPage() { context_.device.SetPicture(nullptr); }

void LightingPage::Connect() {
    // Job 5 runs on the device worker after a connection or a profile change: the list is
    // built again on the UI thread, for the link the job saw.
    context_.job_table.Register(kApplyProfileJob, [this](const JobSnapshot& job) {
        // A job without a model, or for a model whose page flags lack the lighting picture, leaves
        // the list as it is.
        if (!job.model || !(job.model->page_flags & kLightPagePicture)) return;
        // Only the connection mode is copied into the posted task, which runs after this callback
        // has returned.
        const int connection = job.connection_mode;
        context_.device.Post([this, connection] {
            // Set before BuildModeList because the list items are filtered by it.
            connection_mode_ = connection;
            BuildModeList();
        });
    });
    // After the keyboard's defaults were restored (job 10) the store holds new rows.
    context_.device.AddReloadHandler([this] { BuildModeList(); });
    // The notice text is kept even before the page is built; ShowLiveNotice decides whether it is
    // shown.
    context_.device.SetLiveNoticeHandler([this](const std::string& text) {
        live_notice_ = text;
        ShowLiveNotice();
    });
}

void LightingPage::Build(MControl& container) {
    panel_.Build(container);
    // From here on the device colours this page through the picture setters at the end of the
    // file.
    context_.device.SetPicture(this);
    // BuildModeList, ShowLiveNotice, OnWindowMessage and UseMode all check this before touching
    // the controls.
    built_ = true;
}

void LightingPage::Layout(const Rect& page) {
    panel_.Layout(page);
    // The first layout comes once the picture has its keys: painted colours need them.
    if (!listed_) {
        // Set first, so only the first layout builds the list; later layouts only arrange the
        // panel.
        listed_ = true;
        BuildModeList();
    }
}

void LightingPage::ApplyTexts() {
    panel_.ApplyTexts();
    // The modes are named by language texts.
    auto* list = context_.window.GetControlAs<DListBox>(kModeList);
    std::vector<LightData> rows;
    // With the store closed, rows stay empty and every item keeps its old text.
    if (context_.store.Opened()) context_.store.LoadLightData(kProfile, rows);
    // Items are matched to rows by the mode number kept as item data.
    for (int i = 0; i < list->GetCount(); ++i) {
        for (const LightData& row : rows)
            if (row.mode == list->GetItemData(i)) list->ModifyItemString(i, UiText(ParseDecimalDigits(row.name)));
    }
}

KeyboardCtrl* LightingPage::Picture() const { return context_.window.GetControlAs<KeyboardCtrl>(kPicture); }

int LightingPage::DeviceType() const { return context_.model.DeviceType(); }

// ---- the mode list -----------------------------------------------------------------------

void LightingPage::PublishStoredMode() {
    if (!context_.store.Opened()) return;
    LightData row;
    const int mode = context_.store.GetActiveLightMode(kProfile);
    // Mode numbers below 1 are not modes, so nothing is published for them or for a mode without a
    // stored row.
    if (mode < 1 || !context_.store.GetLightData(kProfile, mode, row)) return;
    mode_ = mode;
    bits_ = static_cast<uint32_t>(row.config_func);
    Publish();
    music_.PublishStored();
}

void LightingPage::BuildModeList() {
    // Not built yet: the chosen mode still is the keyboard's lighting (a music or screen mode
    // follows from the start); Build shows the list later.
    if (!built_) return PublishStoredMode();
    auto* list = context_.window.GetControlAs<DListBox>(kModeList);
    // Cleared before the store check, so a closed store leaves an empty list.
    list->DeleteAllItems();
    if (!context_.store.Opened()) return;
    // A profile with no modes is seeded with the model's default rows, and the model's default
    // mode is made active.
    if (context_.store.CountLightModes(kProfile) < 1) {
        const auto model = context_.model.Get();
        for (const LightData& row : ModeList::DefaultRows(*model)) context_.store.AddLightData(row);
        context_.store.SetActiveLightMode(kProfile, model->default_mode);
    }
    std::vector<LightData> rows;
    context_.store.LoadLightData(kProfile, rows);
    // The items depend on the connection mode and the device type, so the list can hold fewer
    // modes than the store.
    const std::vector<ModeListItem> items = ModeList::Items(rows, connection_mode_, DeviceType());
    for (const ModeListItem& item : items) list->AddString(UiText(item.text_id), item.mode);
    // When the active mode is not among the items, no row is selected and ShowMode reads whatever
    // the list reports as current.
    const std::optional<size_t> active = ModeList::Selected(items, context_.store.GetActiveLightMode(kProfile));
    if (active) list->SetCurSel(static_cast<int>(*active));
    ShowMode();
    music_.Load();
}

void LightingPage::ShowMode() {
    // The mode is taken from the list's selection, and the store's active mode then follows it.
    const int mode = context_.window.GetControlAs<DListBox>(kModeList)->GetCurData();
    LightData row;
    if (mode == 0 || !context_.store.GetLightData(kProfile, mode, row)) {
        // A mode without a stored row shows nothing and stores nothing.
        HideModeControls();
        return;
    }
    mode_ = mode;
    bits_ = static_cast<uint32_t>(row.config_func);
    // Choosing a mode in the list makes it the profile's active mode at once.
    context_.store.SetActiveLightMode(kProfile, mode);
    ShowModeRow(row);
    Publish();
}

void LightingPage::HideModeControls() {
    // Mode controls may be missing from a layout and are checked; the three panel controls below
    // are used without a check and must exist.
    for (int id : CapabilityTable::ModeControls())
        if (MControl* control = context_.window.GetControl(id)) control->SetVisible(false);
    for (int id : {LightingPanel::kDefaultColoursLabel, LightingPanel::kPaintHint, LightingPanel::kLiveNotice})
        context_.window.GetControl(id)->SetVisible(false);
    // mode_ 0 makes OnControl ignore every mode control until a mode is shown again.
    mode_ = 0;
    bits_ = 0;
    painting_ = music_active_ = screen_active_ = false;
    Picture()->SetKeyboardCtrlMode(KeyboardCtrl::kModePreview);
    Publish();
}

void LightingPage::ShowModeRow(const LightData& row) {
    MDialog& w = context_.window;
    // ModeView works out, from the row and the device type, which controls show, the slider
    // positions, the checked ids, the colours and the picture mode.
    const ModeView view = ModeView::Of(row, DeviceType());
    for (int id : CapabilityTable::ModeControls())
        if (MControl* control = w.GetControl(id)) control->SetVisible(view.shown.count(id) != 0);
    // Id 126 lies in the editor's range; the default colours label shows exactly when it does.
    w.GetControl(LightingPanel::kDefaultColoursLabel)->SetVisible(view.shown.count(126) != 0);
    w.GetControl(LightingPanel::kPaintHint)->SetVisible(view.painting);

    w.GetControlAs<MSlider>(kBrightnessSlider)->SetPos(view.brightness);
    w.GetControlAs<MSlider>(kSpeedSlider)->SetPos(view.speed);
    // Checking a member of a group unchecks the others; the multicolour check has no group.
    for (int id : view.checked) w.GetControl(id)->SetCheck(true);
    // Set both ways, as the check would otherwise keep the previous mode's state.
    w.GetControl(kMulticolourCheck)->SetCheck(view.checked.count(kMulticolourCheck) != 0);
    w.GetControlAs<CColorButton>(kSingleColourButton)->SetColor(static_cast<std::uint32_t>(view.single_colour));
    // Show is silent, so filling the editor does not come back through OnControl as an edit.
    editor_.Show(view.editor_colour);

    painting_ = view.painting;
    music_active_ = view.music_active;
    screen_active_ = view.screen_active;
    KeyboardCtrl* picture = Picture();
    picture->SetKeyboardCtrlMode(static_cast<int>(view.picture));
    picture->SetLightSpeed(view.preview.speed);
    picture->SetLightModeColor(view.preview.colorful ? 1 : 0, static_cast<std::uint32_t>(view.preview.colour));
    // A painting mode enables brightness and the set combo, shows the stored painted set 0 and
    // hands the picture the editor's colour.
    if (painting_) {
        w.GetControl(kBrightnessSlider)->SetEnabled(true);
        w.GetControl(kCustomSetCombo)->SetEnabled(true);
        PaintStoredKeys(kPaintedSet);
        picture->SetCustomColor(static_cast<std::uint32_t>(view.editor_colour));
    }
    ShowLiveNotice();
    // Arranging and redrawing come last, after every visibility and colour change above.
    panel_.Arrange();
    picture->UpdateControl();
}

void LightingPage::ShowLiveNotice() {
    if (!built_) return;
    auto* notice = context_.window.GetControlAs<MText>(LightingPanel::kLiveNotice);
    const bool music = (bits_ & kMusic) != 0, screen = (bits_ & kScreen) != 0;
    // Only music and screen modes show a notice, and only while there is notice text; any other
    // mode hides it.
    const bool shown = (music || screen) && !live_notice_.empty();
    if (shown)
        notice->SetTitle(UiText(music ? text::kMusicUnavailable : text::kScreenUnavailable) + "\n" +
                         QString::fromStdString(live_notice_));
    notice->SetVisible(shown);
}

void LightingPage::PaintStoredKeys(int lightId) {
    KeyboardCtrl* picture = Picture();
    std::vector<KeyLightData> rows;
    context_.store.LoadKeyLights(lightId, rows);
    // Keys without a stored colour are dark, not left as another set painted them.
    for (const KeyboardKey& key : picture->GetKeyItems()) picture->SetKeyColor(key.code, 0);
    // Stored colours go on after the reset, so each key in the set overrides the dark default.
    for (const KeyLightData& row : rows) picture->SetKeyColor(row.key_code, static_cast<std::uint32_t>(row.key_rgb));
}

LResult LightingPage::OnWindowMessage(unsigned message, WParam, LParam) {
    // Only the first-custom-set message is handled, and every message returns 0.
    if (message != kMsgFirstCustomSet) return 0;
    // Not built yet: the list starts on its first set anyway.
    if (auto* sets = context_.window.GetControlAs<MComboBox>(kCustomSetCombo); built_ && sets) {
        // Returning to the first set is published so other parts see custom_set 0.
        sets->SetCurSel(0);
        Publish();
    }
    return 0;
}

void LightingPage::Publish() {
    const int mode = mode_;
    const uint32_t bits = bits_;
    const auto* sets = context_.window.GetControlAs<MComboBox>(kCustomSetCombo);
    const int set = sets ? sets->GetCurSel() : 0;
    context_.device.Board().Publish([&](Selections& s) {
        s.lighting_profile = kProfile;
        s.light_mode = mode;
        s.light_mode_flags = bits;
        // A combo with no selection (-1) publishes set 0.
        s.custom_set = set < 0 ? 0 : set;
    });
}

void LightingPage::ShowPreview(const LightData& row) {
    // No preview while painting: the picture shows the painted set instead.
    if (painting_) return;
    const ModeView view = ModeView::Of(row, DeviceType());
    Picture()->SetLightModeColor(view.preview.colorful ? 1 : 0, static_cast<std::uint32_t>(view.preview.colour));
}

// ---- changes -------------------------------------------------------------------------------

int LightingPage::OnControl(unsigned id, unsigned event, unsigned param, LParam) {
    const int control = static_cast<int>(id);
    // The list is handled before the mode check because it has to work while no mode is shown.
    if (control == kModeList) {
        if (event == ev::kClick) OnModeSelected();
        return 1;
    }
    // Music settings go to music_ before the mode check, so they answer even with no mode shown.
    if (MusicSettings::Owns(control)) return music_.OnControl(control, event) ? 1 : 0;
    // With mode_ 0 every control below is left unhandled.
    if (mode_ == 0) return 0;
    if (control == kPicture) {
        // Clicks on the picture are stored only while painting; otherwise they are claimed and
        // dropped.
        if (event == ev::kClick && painting_) OnKeysPainted();
        return 1;
    }
    if (ColourEditor::IsInput(control)) {
        // Edits, palette moves and default-colour clicks all go through the editor; other events
        // on its inputs are claimed and ignored.
        if (event == ev::kEditChange || event == ev::kPaletteChange || event == ev::kClick) OnColourEdited(control);
        return 1;
    }
    if (control == kBrightnessSlider || control == kSpeedSlider) {
        // The slider's position is the new value; speed also drives the picture's animation at
        // once.
        const int position = context_.window.GetControlAs<MSlider>(control)->GetPos();
        Change(control == kBrightnessSlider ? LightChange::Brightness : LightChange::Speed, position);
        if (control == kSpeedSlider) Picture()->SetLightSpeed(position);
        return 1;
    }
    // Every control below acts on clicks only.
    if (event != ev::kClick) return 0;
    if (control >= kLeftRadio && control <= kBottomRadio) {
        Change(LightChange::Direction, control);
    } else if (control >= kPresetRow1First && control < kCustomSetCombo && control != kPresetRow2Label &&
               control != kPresetRow3Label) {
        Change(LightChange::Preset, control);
    } else if (control == kMulticolourCheck) {
        Change(LightChange::Multicolour, static_cast<int>(param));
    } else if (AreaColours::FromButton(control)) {
        Change(LightChange::Area, control);
    } else if (control == kCustomSetCombo) {
        // param is taken as the chosen set's index.
        OnCustomSet(static_cast<int>(param));
    } else if (control == kApplyButton) {
        // "Apply" sends the painted keys again, as a user who presses it expects.
        if (painting_) context_.jobs.PushAndWait(kUploadKeyColoursJob);
    } else {
        return 0;
    }
    return 1;
}

void LightingPage::OnModeSelected() {
    ShowMode();
    // ShowMode may have found no stored row (mode_ 0), and then nothing is queued.
    if (mode_ == 0) return;
    Queue(SettingChanges::ModeSelected(bits_));
}

void LightingPage::Change(LightChange change, int value) {
    LightData row;
    // A mode without a stored row ignores the change.
    if (!context_.store.GetLightData(kProfile, mode_, row)) return;
    // When SettingChanges::Store returns false, the row is neither written nor anything queued.
    if (!SettingChanges::Store(row, {change, value}, DeviceType())) return;
    context_.store.UpdateLightData(kProfile, mode_, row);
    if (change == LightChange::Multicolour && !row.colorful) {
        // Unchecked by the user: the mode is plain red again, and the editor says so.
        context_.window.GetControlAs<CColorButton>(kSingleColourButton)
            ->SetColor(static_cast<std::uint32_t>(row.color_value));
        editor_.Show(row.color_value);
    }
    ShowPreview(row);
    // The job queued depends on the change, on painting and on whether the job queue is already
    // empty.
    Queue(SettingChanges::After(change, painting_, context_.jobs.QueueEmpty()));
}

void LightingPage::OnColourEdited(int id) {
    // Edited returns the new colour and brings the editor's other parts in line with it.
    const int colour = editor_.Edited(id);
    // Picking a colour ends multicolour.
    context_.window.GetControl(kMulticolourCheck)->SetCheck(false);
    context_.window.GetControlAs<CColorButton>(kSingleColourButton)->SetColor(static_cast<std::uint32_t>(colour));
    if (painting_) Picture()->SetCustomColor(static_cast<std::uint32_t>(colour));
    Change(LightChange::ColourEdited, colour);
}

void LightingPage::OnKeysPainted() {
    // The whole picture is colour set 0: one row per key.
    std::vector<KeyLightData> rows;
    // Every key on the picture gets a row, dark keys included, with the colour the picture now
    // shows.
    for (const KeyboardKey& key : Picture()->GetKeyItems()) {
        KeyLightData row;
        row.profile = kProfile;
        row.light_id = kPaintedSet;
        row.key_code = key.code;
        row.key_rgb = static_cast<int>(key.color);
        rows.push_back(row);
    }
    // The stored key lights are cleared before the new rows are saved, so keys from an earlier
    // save do not linger.
    context_.store.ClearKeyLights();
    context_.store.SaveKeyLights(rows);
    Queue(SettingChanges::After(LightChange::KeyPainted, painting_, context_.jobs.QueueEmpty()));
}

void LightingPage::OnCustomSet(int index) {
    Publish();
    // Only the legacy family keeps sets the user switches between; it shows the chosen one.
    if (DeviceType() >= 200) return;
    // The mode preview is set to 0 with colour 0 so only the painted set shows.
    Picture()->SetLightModeColor(0, 0);
    // Set n is read from light id 128 + n: the combo's third entry (index 2) reads id 130.
    PaintStoredKeys(kPaintedSet + index);
    context_.device.SelectCustomColourSet();
}

void LightingPage::Queue(const ChangeAction& action) {
    // Job 0 means the change needs nothing sent.
    if (action.job == 0) return;
    // The mode report is requested before the job is pushed.
    if (action.clear_legacy_flag) context_.device.RequestModeReport();
    if (action.wait_dialog)
        context_.jobs.PushAndWait(action.job);
    else if (action.unless_queued)
        context_.jobs.PushUnlessQueued(action.job);
    else
        context_.jobs.Push(action.job);
}

// ---- the picture as the command sets colour it ---------------------------------------------

void LightingPage::SetAllKeysColour(uint32_t colour) {
    KeyboardCtrl* picture = Picture();
    // Each setter redraws once, after all its keys are set, rather than once per key.
    for (const KeyboardKey& key : picture->GetKeyItems()) picture->SetKeyColor(key.code, colour);
    picture->UpdateControl();
}

void LightingPage::SetKeyColour(int key_code, uint32_t colour) {
    Picture()->SetKeyColor(key_code, colour);
    Picture()->UpdateControl();
}

void LightingPage::SetKeyColours(std::span<const KeyColour> colours) {
    KeyboardCtrl* picture = Picture();
    for (const KeyColour& c : colours) picture->SetKeyColor(c.key_code, c.colour);
    picture->UpdateControl();
}

void LightingPage::SetLightModeColor(int mode, int colour) {
    // Unlike the key setters, this one does not redraw the picture itself.
    Picture()->SetLightModeColor(mode, static_cast<std::uint32_t>(colour));
}

// ---- keyvanectl ------------------------------------------------------------------------------

namespace {

// Names match in any letter case, accents included ("RESPIRAÇÃO" finds "Respiração").
std::string Lower(const std::string& text) { return QString::fromStdString(text).toCaseFolded().toStdString(); }

// The setting names a control client is told a mode offers; either colour bit gives "colour".
QJsonArray SettingsOf(uint32_t bits) {
    QJsonArray settings;
    if (bits & kBrightness) settings.append("brightness");
    if (bits & kSpeed) settings.append("speed");
    if (bits & (kColourEditor | kSingleColour)) settings.append("colour");
    if (bits & kMusic) settings.append("music");
    if (bits & kScreen) settings.append("screen");
    if (bits & kPainting) settings.append("painted keys");
    return settings;
}

QString RgbText(int colour) {  // 0x00BBGGRR -> "RRGGBB"
    const auto c = static_cast<uint32_t>(colour);
    // For example, 0x00336699 gives "996633".
    return QString::asprintf("%02X%02X%02X", c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
}

}  // namespace

bool LightingPage::OnControlRequest(const control::Request& request, control::Reply& reply) {
    if (request.command == "status") {
        QJsonObject light;
        LightData row;
        // A closed store reports mode 0 and no name.
        const int mode = context_.store.Opened() ? context_.store.GetActiveLightMode(kProfile) : 0;
        light["mode"] = mode;
        if (mode > 0 && context_.store.GetLightData(kProfile, mode, row))
            light["name"] = UiText(ParseDecimalDigits(row.name));
        reply.data["lighting"] = light;
        return true;
    }
    // Other commands are left to another handler; these two are always answered, and refused while
    // the store is closed.
    if (request.command != "light modes" && request.command != "light mode") return false;
    if (!context_.store.Opened()) {
        reply.status = control::kRefused;
        reply.error = "the keyboard model's store is not open";
    } else if (request.command == "light modes") {
        ListModes(reply);
    } else {
        UseMode(request, reply);
    }
    return true;
}

void LightingPage::ListModes(control::Reply& reply) {
    std::vector<LightData> rows;
    context_.store.LoadLightData(kProfile, rows);
    const int active = context_.store.GetActiveLightMode(kProfile);
    QJsonArray modes;
    // Modes come in the list's order and filtering, each with its stored settings; rows the list
    // leaves out are not reported.
    for (const ModeListItem& item : ModeList::Items(rows, connection_mode_, DeviceType())) {
        for (const LightData& row : rows) {
            if (row.mode != item.mode) continue;
            QJsonObject mode;
            mode["mode"] = row.mode;
            mode["name"] = UiText(item.text_id);
            mode["active"] = row.mode == active;
            mode["settings"] = SettingsOf(static_cast<uint32_t>(row.config_func));
            mode["brightness"] = row.brightness;
            mode["speed"] = row.speed;
            mode["colour"] = RgbText(row.color_value);
            modes.append(mode);
        }
    }
    reply.data["modes"] = modes;
}

void LightingPage::UseMode(const control::Request& request, control::Reply& reply) {
    auto refuse = [&reply](std::string why) {
        reply.status = control::kRefused;
        reply.error = std::move(why);
    };
    // Choosing a mode works through the page's controls, so they must already be built.
    if (!built_) return refuse("the keyboard model has no lighting page");
    std::vector<LightData> rows;
    context_.store.LoadLightData(kProfile, rows);
    // Names as the list shows them, in any letter case.
    std::vector<control::NamedItem> items;
    for (const ModeListItem& item : ModeList::Items(rows, connection_mode_, DeviceType()))
        items.push_back({item.mode, {Lower(UiText(item.text_id).toStdString())}});
    const control::Lookup found = control::Lookup::Find(items, Lower(request.args[0]), "lighting mode");
    // Lookup reports no match as id 0 and carries the error text to refuse with.
    if (found.id == 0) return refuse(found.error);
    LightData row;
    if (!context_.store.GetLightData(kProfile, found.id, row))
        return refuse("the lighting mode has no stored settings");
    const uint32_t bits = static_cast<uint32_t>(row.config_func);
    const QString name = UiText(ParseDecimalDigits(row.name));
    // Everything is checked before anything changes.
    const auto option = [&request](const char* key) {
        const auto it = request.options.find(key);
        return it == request.options.end() ? std::string() : it->second;
    };
    const std::string brightness = option("brightness"), speed = option("speed"), colour = option("colour");
    if (!brightness.empty() && !(bits & kBrightness)) return refuse(name.toStdString() + " has no brightness");
    if (!speed.empty() && !(bits & kSpeed)) return refuse(name.toStdString() + " has no speed");
    if (!colour.empty() && !(bits & (kColourEditor | kSingleColour)))
        return refuse(name.toStdString() + " has no colour to set");

    // The list's own way: show the mode and queue what choosing it queues.
    auto* list = context_.window.GetControlAs<DListBox>(kModeList);
    // SetCurData fails when the mode is filtered out of the list, and nothing has changed by then.
    if (!list->SetCurData(found.id)) return refuse("the lighting mode is not in the list");
    // Shows the row and queues the same job a click on the list would.
    OnModeSelected();
    if (!brightness.empty()) {
        // The slider is moved first so the page shows the value that Change stores.
        context_.window.GetControlAs<MSlider>(kBrightnessSlider)->SetPos(std::stoi(brightness));
        Change(LightChange::Brightness, std::stoi(brightness));
    }
    if (!speed.empty()) {
        context_.window.GetControlAs<MSlider>(kSpeedSlider)->SetPos(std::stoi(speed));
        Change(LightChange::Speed, std::stoi(speed));
        Picture()->SetLightSpeed(std::stoi(speed));
    }
    if (!colour.empty()) {
        // A requested colour takes OnColourEdited's steps, but sets the editor with Show because
        // the value does not come from an edit.
        const int value = static_cast<int>(*control::ControlProtocol::ParseColour(colour));
        context_.window.GetControl(kMulticolourCheck)->SetCheck(false);
        context_.window.GetControlAs<CColorButton>(kSingleColourButton)->SetColor(static_cast<std::uint32_t>(value));
        editor_.Show(value);
        if (painting_) Picture()->SetCustomColor(static_cast<std::uint32_t>(value));
        Change(LightChange::ColourEdited, value);
    }
    // Read again so the reply carries the values as stored after every change above.
    context_.store.GetLightData(kProfile, found.id, row);
    reply.data["mode"] = found.id;
    reply.data["name"] = name;
    reply.data["brightness"] = row.brightness;
    reply.data["speed"] = row.speed;
    reply.data["colour"] = RgbText(row.color_value);
    reply.data["message"] = "lighting mode " + name + " chosen";
}

}  // namespace kv
