#include "driver/EvdevGrab.h"

#include <utility>

namespace kv::vhid {

EvdevGrab::EvdevGrab(std::set<uint16_t> down) : down_(std::move(down)) {}

EvdevGrab::Steps EvdevGrab::Request() {
    Steps steps;
    if (phase_ != Phase::kFree) return steps;
    if (down_.empty()) {
        phase_ = Phase::kGrabbed;
        steps.grab = true;
    } else {
        phase_ = Phase::kWaiting;
    }
    return steps;
}

EvdevGrab::Steps EvdevGrab::Key(uint16_t key, int value, const Route& route) {
    Steps steps;
    if (value != 0 && value != 1) return steps;
    const bool pressed = value == 1;
    if (phase_ != Phase::kGrabbed) {
        // The desktop sees these keys itself; only their state matters here.
        if (pressed) {
            down_.insert(key);
        } else {
            down_.erase(key);
            if (phase_ == Phase::kWaiting && down_.empty()) {
                phase_ = Phase::kGrabbed;
                steps.grab = true;
            }
        }
        return steps;
    }
    if (pressed) {
        down_.insert(key);
        // A second press without a release (events lost) keeps the first route.
        if (!routes_.emplace(key, route).second) return steps;
        if (route.kind == Route::Kind::kPass) {
            if (pass_holds_[route.usage]++ == 0) steps.pass_press.push_back(route.usage);
        } else if (route.kind == Route::Kind::kReport) {
            steps.report_press.push_back(key);
        }
        return steps;
    }
    down_.erase(key);
    auto it = routes_.find(key);
    if (it == routes_.end()) return steps;
    const Route held = it->second;
    routes_.erase(it);
    if (held.kind == Route::Kind::kPass) {
        // Two keys may pass the same usage: it stays down until both are up.
        auto hold = pass_holds_.find(held.usage);
        if (hold != pass_holds_.end() && --hold->second == 0) {
            pass_holds_.erase(hold);
            steps.pass_release.push_back(held.usage);
        }
    } else if (held.kind == Route::Kind::kReport) {
        steps.report_release.push_back(key);
    }
    return steps;
}

void EvdevGrab::GrabFailed() {
    if (phase_ == Phase::kGrabbed && routes_.empty()) phase_ = Phase::kFree;
}

EvdevGrab::Steps EvdevGrab::End() {
    if (phase_ == Phase::kWaiting) phase_ = Phase::kFree;
    if (phase_ != Phase::kGrabbed) return {};
    Steps steps = ReleaseAll();
    steps.ungrab = true;
    phase_ = Phase::kFree;
    return steps;
}

EvdevGrab::Steps EvdevGrab::ReleaseAll() {
    Steps steps;
    for (const auto& [usage, count] : pass_holds_) steps.pass_release.push_back(usage);
    for (const auto& [key, route] : routes_)
        if (route.kind == Route::Kind::kReport) steps.report_release.push_back(key);
    pass_holds_.clear();
    routes_.clear();
    // The keys stay in down_: the desktop gets their releases from now on, and a new grab
    // waits for them.
    return steps;
}

}  // namespace kv::vhid
