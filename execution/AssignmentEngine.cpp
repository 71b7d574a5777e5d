#include "execution/AssignmentEngine.h"

#include <algorithm>

#include "device/ConsumerUsages.h"
#include "device/ShortcutTables.h"
#include "model/KeyCodes.h"
#include "store/AssignmentKind.h"

namespace kv {

namespace {
constexpr int kPressType = 2;
// Key-function codes from here on are keyboard functions of the firmware: nothing to send.
constexpr int kFirstConsumerCode = 232;
}  // namespace

AssignmentEngine::AssignmentEngine(MacroSource source, DesktopShortcuts desktop)
    : source_(std::move(source)), desktop_(std::move(desktop)) {}

int AssignmentEngine::MouseButtonBit(int value) {
    switch (value) {
        case 1: return 0;  // left
        case 3: return 1;  // right
        case 2: return 2;  // middle
        case 8: return 3;  // button 4
        case 7: return 4;  // button 5
        default: return -1;
    }
}

std::optional<EngineOutput> AssignmentEngine::HeldUsage(const KeyMacroData& row) {
    const int value = row.macro_value;
    switch (static_cast<AssignmentKind>(row.macro_type)) {
        case AssignmentKind::KeyFunction:
            if (value >= 0 && value < kFirstConsumerCode) return EngineOutput::Usage(kKeyboardPage, value, true);
            if (const int usage = ConsumerUsageOf(value)) return EngineOutput::Usage(kConsumerPage, usage, true);
            return std::nullopt;
        case AssignmentKind::MouseButton:
            if (const int bit = MouseButtonBit(value); bit >= 0) return EngineOutput::Usage(kButtonPage, bit, true);
            return std::nullopt;
        default: return std::nullopt;
    }
}

const KeyMacroData* AssignmentEngine::Find(int keyCode) const {
    const auto it = table_.find(keyCode);
    return it == table_.end() ? nullptr : &it->second;
}

AssignmentEngine::Outputs AssignmentEngine::SetTable(KeyMap table) {
    Outputs out = Cancel();
    table_ = std::move(table);
    return out;
}

AssignmentEngine::Outputs AssignmentEngine::Cancel() {
    // Whatever was queued or playing belongs to the old generation and never plays.
    ++generation_;
    pending_.clear();
    current_.reset();
    held_.clear();
    // A release lost meanwhile (the service went, the table changed) must not make the next
    // press look like a repeat.
    down_.clear();
    return {EngineOutput::ReleaseAll()};
}

AssignmentEngine::Outputs AssignmentEngine::OnKey(int keyCode, bool pressed, TimePoint) {
    // Only a key that was up can be pressed: a repeat of a held key starts nothing again.
    const bool fresh = pressed ? down_.insert(keyCode).second : (down_.erase(keyCode), false);
    Outputs out;
    if (!pressed) {
        // The release lets go what the press held, whatever the table says now.
        if (const auto it = held_.find(keyCode); it != held_.end()) {
            EngineOutput release = it->second;
            release.pressed = false;
            out.push_back(release);
            held_.erase(it);
        }
        return out;
    }
    const KeyMacroData* row = Find(keyCode);
    if (!row) return out;
    if (!fresh) return out;
    switch (static_cast<AssignmentKind>(row->macro_type)) {
        case AssignmentKind::KeyFunction:
        case AssignmentKind::MouseButton:
            if (const auto usage = HeldUsage(*row)) {
                held_[keyCode] = *usage;
                out.push_back(*usage);
            }
            break;
        case AssignmentKind::WindowsFunction:
            if (ChordSteps(row->macro_value).empty()) break;
            if (desktop_ && desktop_(row->macro_value))
                out.push_back(EngineOutput::Action(EngineOutput::Type::kDesktopShortcut, row->macro_value));
            else
                Queue(false, row->macro_value);
            break;
        case AssignmentKind::Macro: Queue(true, row->macro_value); break;
        case AssignmentKind::LaunchProgram:
        case AssignmentKind::OpenWebsite:
        case AssignmentKind::TypeText:
        case AssignmentKind::SwitchProfile:
            out.push_back(EngineOutput::Action(EngineOutput::Type::kStoredAction, row->macro_value));
            break;
        default: break;  // disabled and the rest: the key is held back and nothing replaces it
    }
    return out;
}

void AssignmentEngine::QueueChord(int value) {
    if (!ChordSteps(value).empty()) Queue(false, value);
}

void AssignmentEngine::Queue(bool macro, int value) {
    if (pending_.size() >= kMaxPending) {
        ++dropped_;
        return;
    }
    pending_.push_back({macro, value, generation_});
}

std::vector<AssignmentEngine::Step> AssignmentEngine::ChordSteps(int value) {
    std::vector<Step> steps;
    for (const ShortcutEvent& e : ShortcutTables::Events(value))
        steps.push_back({kKeyboardPage, e.key_code, e.press, kShortcutStep});
    if (!steps.empty()) steps.back().after = std::chrono::milliseconds(0);
    return steps;
}

std::vector<AssignmentEngine::Step> AssignmentEngine::MacroSteps(const MacroScript& macro) {
    std::vector<Step> steps;
    steps.reserve(macro.events.size());
    for (const MacroRecord& e : macro.events) {
        const int code = VkToKeyCode(e.value);
        const int consumer = ConsumerUsageOf(code);
        steps.push_back({consumer ? kConsumerPage : kKeyboardPage, consumer ? consumer : code, e.type == kPressType,
                         std::max(std::chrono::milliseconds(e.delay_time), kMinimumDelay)});
    }
    return steps;
}

bool AssignmentEngine::StartNext(TimePoint now, Outputs& out) {
    while (!pending_.empty()) {
        const Play play = pending_.front();
        pending_.pop_front();
        if (play.generation != generation_) continue;
        Playing p;
        p.generation = play.generation;
        p.macro = play.macro;
        p.due = now;
        if (play.macro) {
            const std::optional<MacroScript> script = source_ ? source_(play.value) : std::nullopt;
            if (!script || script->events.empty()) continue;  // gone, or nothing to play
            p.steps = MacroSteps(*script);
            p.rounds = std::max(script->play_times, 1);
            p.floor = kMinimumDelay;
            // A macro starts from nothing held.
            out.push_back(EngineOutput::ReleaseAll());
        } else {
            p.steps = ChordSteps(play.value);
        }
        current_ = std::move(p);
        return true;
    }
    return false;
}

AssignmentEngine::Outputs AssignmentEngine::Advance(TimePoint now) {
    Outputs out;
    while (true) {
        // The release before a macro goes out on its own, so the first event's delay counts
        // from its own write.
        if (!current_ && (!StartNext(now, out) || !out.empty())) break;
        Playing& p = *current_;
        if (p.generation != generation_) {
            current_.reset();
            continue;
        }
        if (now < p.due) break;
        if (p.index == p.steps.size()) {
            // A round ends with everything released, so nothing stays down between rounds; the
            // release goes out on its own too.
            out.push_back(EngineOutput::ReleaseAll());
            p.index = 0;
            if (++p.round >= p.rounds) current_.reset();
            break;
        }
        // A round's pauses count from its first event's own write, not from when the
        // releases before it were due.
        if (p.index == 0) p.due = now;
        const Step& step = p.steps[p.index++];
        out.push_back(EngineOutput::Usage(step.page, step.usage, step.press));
        // Each step is due a fixed time after the one before, so the pauses do not drift.
        p.due = std::max(p.due + step.after, now + p.floor);
        if (!p.macro) p.gap = step.after;
        if (p.floor.count() > 0) break;  // one timed step per call; Delivered moves the floor
    }
    return out;
}

void AssignmentEngine::Delivered(TimePoint now) {
    // A chord's steps are a few keys held for a moment: each pause counts from the step's own
    // write. A macro keeps its recorded timing and only guarantees the floor.
    if (current_ && current_->index > 0)
        current_->due = std::max(current_->due, now + (current_->macro ? current_->floor : current_->gap));
}

std::optional<AssignmentEngine::TimePoint> AssignmentEngine::NextDue() const {
    if (current_) return current_->due;
    if (!pending_.empty()) return TimePoint::min();
    return std::nullopt;
}

}  // namespace kv
