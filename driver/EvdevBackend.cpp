/*
 * Runs the real-keyboard backend. FindKeyboard collects the event nodes of every configured
 * keyboard and opens them; Tick retries the search every second while none is open. Each key event
 * read from the nodes gets a route and goes through EvdevGrab, and Apply carries out the steps it
 * returns in a fixed order: grab, presses, releases, ungrab. The resulting keys reach the owner's
 * hooks, and the owner's reports go out on the uhid device. The active_, present_ and
 * grab_refused_ flags together decide when a grab is asked for and what Grab reports.
 */
#include "driver/EvdevBackend.h"

#include "driver/Log.h"
#include "wire/FilterWire.h"

namespace kv::vhid {
namespace {

constexpr auto kSearchInterval = std::chrono::seconds(1);

// Where a key pressed while grabbed goes: keyboard usages to the key filter (kReport here
// means "the filter decides"), media keys and mouse buttons straight on, the rest nowhere.
EvdevGrab::Route RouteOf(uint16_t key) {
    const auto usage = EvdevUsageMap::FromKey(key);
    if (!usage) return EvdevGrab::Route::Drop();
    if (usage->kind == EvdevUsage::Kind::kKeyboard) return EvdevGrab::Route::Report();
    return EvdevGrab::Route::Pass(*usage);
}

}  // namespace

EvdevBackend::EvdevBackend(EvdevOptions options, Hooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)) {}

EvdevBackend::~EvdevBackend() { Stop(); }

bool EvdevBackend::Start(std::string* error) {
    // AttachDevice may already have given the device a descriptor, so the uhid node is opened only
    // when none is open. A missing keyboard does not fail Start: Tick keeps looking for it.
    if (!device_.IsOpen() && !device_.Open(error, options_.uhid)) return false;
    FindKeyboard();
    return true;
}

bool EvdevBackend::AttachDevice(int fd, std::string* error) { return device_.Attach(fd, error); }

void EvdevBackend::Stop() {
    // Releases go out while the device still exists; then the ungrab hands the keyboard back.
    Apply(grab_.End());
    source_.Close();
    present_ = false;
    device_.Close();
}

void EvdevBackend::FindKeyboard() {
    // This is set before the search, so a failed search waits a full interval before Tick tries
    // again.
    next_search_ = std::chrono::steady_clock::now() + kSearchInterval;
    std::vector<std::string> nodes;
    std::string missing;
    for (const KeyboardId& id : options_.keyboards) {
        std::string error;
        auto found = EvdevSource::FindNodes(id.vendor, id.product, &error, options_.input_dir);
        // The search errors of all keyboards ids that matched nothing are joined with "; ". They
        // are shown only when no node was found at all.
        if (found.empty() && !error.empty()) missing += (missing.empty() ? "" : "; ") + error;
        nodes.insert(nodes.end(), found.begin(), found.end());
    }
    std::string error;
    if (nodes.empty() || !source_.Open(nodes, &error)) {
        // The message is printed once per absence; said_missing_ is cleared when the keyboard
        // turns up.
        if (!said_missing_) Say("waiting for the keyboard: %s", nodes.empty() ? missing.c_str() : error.c_str());
        said_missing_ = true;
        return;
    }
    said_missing_ = false;
    Say("keyboard found (%zu event nodes)", nodes.size());
    KeyboardFound(source_.KeysDown());
}

void EvdevBackend::KeyboardFound(std::set<uint16_t> down) {
    present_ = true;
    grab_refused_ = false;
    source_.SetLeds(leds_);
    // The new grab state starts with the keys already down. A grab requested while any of them is
    // held waits for its release.
    grab_ = EvdevGrab(std::move(down));
    if (active_) Apply(grab_.Request());
}

void EvdevBackend::KeyEvent(uint16_t key, int value) {
    // Only a press made while grabbed needs a route. Releases follow the route stored at their
    // press, and repeats are ignored by EvdevGrab, so every other event gets the default drop
    // route.
    auto route = grab_.phase() == EvdevGrab::Phase::kGrabbed && value == 1 ? RouteOf(key) : EvdevGrab::Route();
    // The recorder swallows media keys without recording them; the route keeps the release.
    if (recording_ && route.kind == EvdevGrab::Route::Kind::kPass && route.usage.kind == EvdevUsage::Kind::kConsumer)
        route = EvdevGrab::Route::Drop();
    Apply(grab_.Key(key, value, route));
}

void EvdevBackend::KeyboardLost(const std::string& reason) {
    Say("keyboard lost (%s); looking for it again", reason.c_str());
    // The nodes are gone, and with them the grab: only the releases are left to send.
    auto steps = grab_.End();
    steps.ungrab = false;
    Apply(steps);
    source_.Close();
    present_ = false;
    // A fresh state with no keys down, so the next grab is not held back by keys the lost nodes
    // reported.
    grab_ = EvdevGrab();
    hooks_.lost();
    next_search_ = std::chrono::steady_clock::now() + kSearchInterval;
}

void EvdevBackend::ReadKeys() {
    if (!present_) return;
    std::string error;
    if (!source_.Poll(
            0, [this](uint16_t key, int value) { KeyEvent(key, value); }, &error))
        KeyboardLost(error);
}

bool EvdevBackend::DeviceReadable() {
    std::string error;
    const bool ok = device_.Poll(
        0, [this](std::span<const uint8_t> report) { hooks_.output(kHidrawClient, report); }, &error,
        [this](bool open) {
            if (open)
                hooks_.client_connected(kHidrawClient);
            else
                hooks_.client_closed(kHidrawClient);
        },
        [this](uint8_t leds) { SetLeds(leds); });
    if (!ok) {
        Say("virtual device: %s", error.c_str());
        // After this, AddDeviceTo no longer adds the device's descriptor, because it checks
        // IsOpen.
        device_.Close();
    }
    return ok;
}

void EvdevBackend::Apply(const EvdevGrab::Steps& steps) {
    // If the grab fails, nothing is pressed or released, because those keys are still seen by the
    // desktop. GrabFailed returns the state to free, and grab_refused_ makes Grab report kBusy.
    if (steps.grab && present_) {
        std::string error;
        if (!source_.SetGrab(true, &error)) {
            Say("%s; keys are not held back", error.c_str());
            grab_.GrabFailed();
            grab_refused_ = true;
            return;
        }
        grab_refused_ = false;
    }
    // Presses go out before releases, and pass-through releases go last. The ungrab comes after
    // all of them, so the desktop never sees a key the virtual device still holds.
    for (const EvdevUsage& u : steps.pass_press)
        hooks_.pass(u.kind == EvdevUsage::Kind::kConsumer ? kConsumer : kMouse, u.usage, true);
    for (uint16_t key : steps.report_press)
        if (auto usage = EvdevUsageMap::KeyToKeyboardUsage(key)) hooks_.key(*usage, true);
    for (uint16_t key : steps.report_release)
        if (auto usage = EvdevUsageMap::KeyToKeyboardUsage(key)) hooks_.key(*usage, false);
    for (const EvdevUsage& u : steps.pass_release)
        hooks_.pass(u.kind == EvdevUsage::Kind::kConsumer ? kConsumer : kMouse, u.usage, false);
    if (steps.ungrab && present_) {
        std::string error;
        if (!source_.SetGrab(false, &error)) Say("%s", error.c_str());
    }
}

void EvdevBackend::Tick() {
    if (!present_ && std::chrono::steady_clock::now() >= next_search_) FindKeyboard();
}

void EvdevBackend::AddKeysTo(PollSet& set) {
    for (int fd : source_.Fds()) set.Add(fd, POLLIN, [this](short) { ReadKeys(); });
}

void EvdevBackend::AddDeviceTo(PollSet& set) {
    if (device_.IsOpen()) set.Add(device_.fd(), POLLIN, [this](short) { DeviceReadable(); });
}

int EvdevBackend::TimeoutMs() const {
    if (present_) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(next_search_ - std::chrono::steady_clock::now()).count();
    // duration_cast truncates, so one millisecond is added. For example, 999.6 ms left gives 999 +
    // 1 = 1000, and poll wakes no earlier than next_search_.
    return left < 0 ? 0 : static_cast<int>(left) + 1;
}

void EvdevBackend::Write(const InputReport& report) {
    std::string error;
    // The error is logged only once per failing run and logged again after a write has succeeded.
    if (device_.IsOpen() && device_.WriteInput(report.report_id, report.payload, &error)) {
        said_write_error_ = false;
    } else if (!said_write_error_) {
        Say("virtual device: %s", error.empty() ? "not open" : error.c_str());
        said_write_error_ = true;
    }
}

void EvdevBackend::SetLeds(uint8_t bits) {
    leds_ = bits;
    if (present_) source_.SetLeds(bits);
}

GrabState EvdevBackend::Grab() const {
    if (!present_) return GrabState::kNoKeyboard;
    // A refused grab is checked before the phase, because GrabFailed can leave the phase kGrabbed
    // while routed keys are still held.
    if (grab_refused_) return GrabState::kBusy;
    switch (grab_.phase()) {
        case EvdevGrab::Phase::kGrabbed: return GrabState::kGrabbed;
        case EvdevGrab::Phase::kWaiting: return GrabState::kWaiting;
        default: return GrabState::kBusy;
    }
}

void EvdevBackend::TableActive(bool active) {
    // A table applied again tries a refused grab once more.
    if (active == active_ && !(active && grab_refused_)) return;
    active_ = active;
    if (!active) grab_refused_ = false;
    // With no keyboard, only active_ is recorded; KeyboardFound requests the grab when the
    // keyboard appears.
    if (!present_) return;
    Apply(active ? grab_.Request() : grab_.End());
}

std::string EvdevBackend::Describe() const {
    std::string text = "evdev, keyboards";
    // For example, "evdev, keyboards <name> <name>, /dev/uhid".
    for (const KeyboardId& id : options_.keyboards) text += " " + KeyboardCatalogue::Name(id);
    return text + ", " + options_.uhid;
}

}  // namespace kv::vhid
