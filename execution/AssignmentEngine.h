#pragma once
// What the program does when the key filter reports a key of the current table: the key
// events, the key map and a clock go in; usage reports, "release everything" and actions for
// the window come out. Shortcut chords and macros play one after the other on a timeline
// that the caller advances. No sockets, no sleeping, no store: the caller writes the reports,
// performs the actions and hands in the macros it reads.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/KeyMacroData.h"
#include "store/MacroRecord.h"

namespace kv {

struct EngineOutput {
    enum class Type {
        kUsage,            // page, usage, pressed
        kReleaseAll,       // every channel of the virtual device back to nothing held
        kStoredAction,     // value: the key's other data (program, web address, text, profile)
        kDesktopShortcut,  // value: a built-in shortcut the desktop performs itself
    };
    Type type = Type::kUsage;
    int page = 0;
    int usage = 0;
    bool pressed = false;
    int value = 0;

    static EngineOutput Usage(int page, int usage, bool pressed) { return {Type::kUsage, page, usage, pressed, 0}; }
    static EngineOutput ReleaseAll() { return {Type::kReleaseAll, 0, 0, false, 0}; }
    static EngineOutput Action(Type type, int value) { return {type, 0, 0, false, value}; }
    bool operator==(const EngineOutput&) const = default;
};

// A macro as stored: its rounds and its events in order.
struct MacroScript {
    int play_times = 1;
    std::vector<MacroRecord> events;
};

class AssignmentEngine {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Outputs = std::vector<EngineOutput>;
    using KeyMap = std::map<int, KeyMacroData>;
    // The macro of an id, read when its play starts; nothing when it is gone.
    using MacroSource = std::function<std::optional<MacroScript>(int macroId)>;
    // Whether the desktop performs built-in shortcut `value` itself (else its chord plays).
    using DesktopShortcuts = std::function<bool(int value)>;

    static constexpr int kKeyboardPage = 7;
    static constexpr int kButtonPage = 5;
    static constexpr int kConsumerPage = 12;
    // Plays waiting behind the one that plays; presses beyond them are dropped, so a flood
    // of presses cannot hold the player for hours.
    static constexpr size_t kMaxPending = 8;
    static constexpr std::chrono::milliseconds kShortcutStep{10};
    static constexpr std::chrono::milliseconds kMinimumDelay{5};

    explicit AssignmentEngine(MacroSource source, DesktopShortcuts desktop = {});

    // A new key map (another profile or layer): what plays or waits is cancelled and
    // everything released; keys still down give nothing when they come up.
    Outputs SetTable(KeyMap table);
    Outputs OnKey(int keyCode, bool pressed, TimePoint now);
    // The timeline's reports due by `now`.
    Outputs Advance(TimePoint now);
    // The reports of the last Advance are out: a macro's 5 ms floor, and a chord's whole pause,
    // count from here, so a slow write does not shorten the time a key is held.
    void Delivered(TimePoint now);
    // Ends what plays and everything that waits, releases everything.
    Outputs Cancel();
    // Queues the chord of built-in shortcut `value` (the desktop could not perform it).
    void QueueChord(int value);

    // When Advance has something to do next; nothing while the timeline is empty.
    std::optional<TimePoint> NextDue() const;
    bool Busy() const { return current_.has_value() || !pending_.empty(); }
    uint64_t Generation() const { return generation_; }
    // Presses dropped because too many plays were waiting.
    uint64_t Dropped() const { return dropped_; }
    const KeyMacroData* Find(int keyCode) const;

    // The keyboard chord of built-in shortcut `value` as timeline steps (empty when none).
    struct Step {
        int page = 0;
        int usage = 0;
        bool press = false;
        std::chrono::milliseconds after{0};  // wait after this step
    };
    static std::vector<Step> ChordSteps(int value);
    static std::vector<Step> MacroSteps(const MacroScript& macro);
    // The mouse button bit of a stored mouse value, -1 for values without one.
    static int MouseButtonBit(int value);

private:
    struct Play {
        bool macro = false;
        int value = 0;
        uint64_t generation = 0;
    };
    struct Playing {
        uint64_t generation = 0;
        bool macro = false;
        std::vector<Step> steps;
        int rounds = 1;
        int round = 0;
        size_t index = 0;
        TimePoint due;
        std::chrono::milliseconds floor{0};
        std::chrono::milliseconds gap{0};  // a chord's pause after the step last written
    };
    void Queue(bool macro, int value);
    bool StartNext(TimePoint now, Outputs& out);
    // The usage a held key function or mouse button presses, if any.
    static std::optional<EngineOutput> HeldUsage(const KeyMacroData& row);

    MacroSource source_;
    DesktopShortcuts desktop_;
    KeyMap table_;
    std::map<int, EngineOutput> held_;  // key code -> the usage its press holds down
    std::set<int> down_;                // keys down now (a repeat press is not a new press)
    std::deque<Play> pending_;
    std::optional<Playing> current_;
    uint64_t generation_ = 1;
    uint64_t dropped_ = 0;
};

}  // namespace kv
