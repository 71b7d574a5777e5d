#pragma once
// Which profile the application in front calls for, and whether a focus change switches the
// profile carried out. Pure: the window system's watcher feeds it, the profile list acts on
// its answer, and the device worker's queue keeps at most one upload waiting, which reads the
// profile when it runs: however many changes come, the last one wins.
#include <string>
#include <vector>

namespace kv {

// The application of a focused window: its executable's file name (from _NET_WM_PID) and its
// WM_CLASS class and instance, any of which may be empty.
struct FocusedApp {
    std::string executable;
    std::string wm_class;
    std::string wm_instance;
    bool operator==(const FocusedApp&) const = default;
};

// A profile and the application stored with it (empty: it follows none).
struct ProfileApp {
    int profile = 0;
    std::string app;
};

class FocusProfiles {
public:
    // The first profile, in list order, whose application is the focused one: the executable's
    // name exactly, else the window class or instance in any letter case. 0: none.
    static int ProfileFor(const FocusedApp& focused, const std::vector<ProfileApp>& profiles);
    // What a user picks and sees for an application: its executable, else its window class.
    static std::string NameOf(const FocusedApp& app);

    // The profile chosen by hand (the list, keyvanectl); it comes back whenever the focus goes
    // to an application without a profile.
    void SetHandChoice(int profile) { hand_ = carried_ = profile; }
    // A focus change: the profile to switch to, 0 when the one carried out stays.
    int OnFocus(const FocusedApp& focused, const std::vector<ProfileApp>& profiles);
    int Carried() const { return carried_; }
    int HandChoice() const { return hand_; }

private:
    int hand_ = 0;
    int carried_ = 0;
};

}  // namespace kv
