#pragma once
// The profile column of the keys page: the list of the user's profiles (66) with the add,
// delete, rename, import and export buttons, the default profiles of a fresh store, default
// names shown in the current language, and selecting the profile the page shows.
#include <string>
#include <vector>

#include "keys/FocusProfiles.h"
#include "toolkit/Types.h"
#include "ui/PageContext.h"

namespace kv {

class DListBox;
class FocusWatcher;
class KeyAssignments;
struct WindowApp;
class MControl;
struct KeyPageState;
struct ProfileData;

class ProfileList {
public:
    enum Id {
        kColumn = 59,
        kAdd = 60,
        kDelete = 61,
        kRename = 62,
        kImport = 63,
        kExport = 64,
        kListArea = 65,
        kList = 66,
        kFollowLabel = 43  // under the list: the application the profile follows, or why none can be
    };
    // Profile commands (message 0x0722, command in lParam); the list's own menu sends them too.
    enum Command {
        kCmdDelete = 605,
        kCmdRename = 606,
        kCmdImport = 607,
        kCmdExport = 608,
        kCmdFollow = 611,
        kCmdStopFollowing = 612,
        kCmdPickedApp = 700  // 700 + n: the n-th application of the last pick menu
    };
    static constexpr unsigned kMsgProfileCommand = 0x0722;
    static constexpr int kMaxProfiles = 200;
    static constexpr int kDefaultProfiles = 3;

    ProfileList(PageContext& context, KeyPageState& state, KeyAssignments& keys);

    void Build(MControl& container);
    void Layout(const Rect& page);
    void ApplyTexts();

    // Makes the store's active profile (three default profiles in an empty one) the one
    // carried out; returns it, 0 when there is none. Needs no controls.
    int SettleActive();
    // Settles the active profile, fills the list from the store and shows that profile.
    void BuildList();
    // Fills the list from the store and shows the profile carried out; writes nothing.
    void ShowList();
    int OnControl(unsigned id, unsigned event, unsigned param);
    void OnCommand(int command);

    // The profile chosen by hand (a click on the list, keyvanectl): made the active one in the
    // store, selected and shown when the list is built, handed to the key filter and uploaded
    // to the keyboard's own key slots. Needs no controls.
    void Use(int profile);
    // Whether the page's controls exist.
    bool Built() const { return List() != nullptr; }

    // Profiles follow the application in front as this watcher reports it (null: they do not).
    void SetFocusWatcher(FocusWatcher* watcher);
    enum class FollowMode { Off, Unavailable, GnomeExtensionOff, X11, Wlr, KWin, Gnome };
    // Off: no watcher; Unavailable: a desktop that does not say which window is in front.
    FollowMode Following() const;
    bool Follows() const {
        const FollowMode mode = Following();
        return mode != FollowMode::Off && mode != FollowMode::Unavailable && mode != FollowMode::GnomeExtensionOff;
    }
    // The automation and keyvanectl's word for it: "off", "unavailable", "x11", "wlr".
    static const char* FollowingName(FollowMode following);
    // The application a focused window belongs to: its profile is carried out, or the one
    // chosen by hand when it has none. The store's active profile stays the hand choice.
    void OnFocus(const WindowApp& app);

private:
    int SettleActive(std::vector<ProfileData>& profiles);
    DListBox* List() const;
    std::string DefaultPrefix() const;
    QString ShownName(const std::string& stored) const;
    void Add();
    void Delete();
    void StartRename();
    void FinishRename();
    void Import();
    void Export();
    void Select();
    void OpenMenu(int index);
    // A change the store refused: say so and show what is stored.
    void StoreFailed();
    // Carries out a profile the focus called for, as Use does but leaving the hand choice.
    void Follow(int profile);
    void OpenAppMenu();
    // The selected profile follows `app` (none when empty).
    void SetApp(const std::string& app);
    void SetApp(int profile, const std::string& app);
    void ShowFollowLabel();
    void PlaceFollowLabel();

    PageContext& context_;
    KeyPageState& state_;
    KeyAssignments& keys_;
    FocusWatcher* watcher_ = nullptr;
    FocusProfiles follow_;
    Rect column_{0, 0, 0, 0};               // the list's column, as last laid out
    std::vector<std::string> picked_apps_;  // the applications the pick menu offered
    // The profile the pick menu was opened on: following may move the list's selection to
    // another profile while the menu is open.
    int picked_for_ = 0;
};

}  // namespace kv
