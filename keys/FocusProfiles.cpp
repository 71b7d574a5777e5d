/*
 * Matches the application in front to a profile and remembers which profile is being carried out,
 * so that OnFocus reports a switch only when the wanted profile changes.
 */
#include "keys/FocusProfiles.h"

#include <algorithm>
#include <cctype>

namespace kv {

namespace {

bool SameLetters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

int FocusProfiles::ProfileFor(const FocusedApp& focused, const std::vector<ProfileApp>& profiles) {
    // An exact executable match in any profile wins over a class match in an earlier profile, and
    // empty application names never match.
    if (!focused.executable.empty())
        for (const ProfileApp& p : profiles)
            if (!p.app.empty() && p.app == focused.executable) return p.profile;
    for (const ProfileApp& p : profiles) {
        if (p.app.empty()) continue;
        if ((!focused.wm_class.empty() && SameLetters(p.app, focused.wm_class)) ||
            (!focused.wm_instance.empty() && SameLetters(p.app, focused.wm_instance)))
            return p.profile;
    }
    return 0;
}

std::string FocusProfiles::NameOf(const FocusedApp& app) {
    if (!app.executable.empty()) return app.executable;
    return app.wm_class.empty() ? app.wm_instance : app.wm_class;
}

int FocusProfiles::OnFocus(const FocusedApp& focused, const std::vector<ProfileApp>& profiles) {
    int wanted = ProfileFor(focused, profiles);
    if (wanted == 0) wanted = hand_;
    // Example: with hand choice 2 and carried 2, focusing an app of profile 5 returns 5. Focusing
    // an app without a profile then wants 2 again and returns 2.
    if (wanted == 0 || wanted == carried_) return 0;
    carried_ = wanted;
    return wanted;
}

}  // namespace kv
