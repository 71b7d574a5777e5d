/*
 * Holds the command and option rows as static tables and answers lookups on them. Find looks up by
 * exact command text, Match by the longest leading run of whole words, and there are helpers for
 * usage text and the distinct first words. Each row keeps its command words as one space-separated
 * string, split on demand. The order of kCommands is the order in which help, the man page and the
 * completions list the commands.
 */
#include "control/CommandTable.h"

#include <algorithm>
#include <sstream>

namespace kv::control {

namespace {

// clang-format off
const std::vector<CommandSpec> kCommands = {
    {"status", {}, kNoOptions, true, Target::Window, false,
     "the keyboard, its connection, firmware and model, the active profile and lighting mode"},
    {"profiles", {}, kNoOptions, true, Target::Keys, false,
     "the profiles, with the application each one follows"},
    {"profile use", {{"NAME|ID", ArgKind::Profile}}, kNoOptions, false, Target::Keys, false,
     "make a profile the active one, as a click on the profile list does"},
    {"profile export", {{"NAME|ID", ArgKind::Profile}, {"FILE", ArgKind::File}}, kNoOptions, false, Target::Keys, false,
     "write a profile with its macros to an exchange file"},
    {"profile import", {{"FILE", ArgKind::File}}, kNoOptions, false, Target::Keys, false,
     "add the profile of an exchange file and make it the active one"},
    {"macros", {}, kNoOptions, true, Target::Macros, false,
     "the macros"},
    {"macro export", {{"NAME|ID", ArgKind::Macro}, {"FILE", ArgKind::File}}, kNoOptions, false, Target::Macros, false,
     "write a macro to an exchange file"},
    {"macro import", {{"FILE", ArgKind::File}}, kNoOptions, false, Target::Macros, false,
     "add the macro of an exchange file"},
    {"light modes", {}, kNoOptions, true, Target::Lighting, true,
     "the lighting modes of the keyboard and what each one can set"},
    {"light mode", {{"NAME|N", ArgKind::LightMode}}, kBrightness | kSpeed | kColour, false, Target::Lighting, true,
     "choose a lighting mode, and set its brightness, speed or colour"},
};

// Each row's option bit is tested against a command's options mask, and this order is the order
// options appear in usage lines, help, man page and completions.
const std::vector<OptionSpec> kOptions = {
    {kBrightness, "--brightness", "1-4", "the mode's brightness"},
    {kSpeed, "--speed", "1-4", "the mode's speed"},
    {kColour, "--colour", "RRGGBB", "the mode's colour, red, green and blue in hexadecimal"},
};
// clang-format on

std::vector<std::string> SplitWords(const std::string& text) {
    // Splits on any whitespace and drops empty pieces, so "profile use" gives two words.
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

std::span<const CommandSpec> CommandTable::Commands() { return kCommands; }
std::span<const OptionSpec> CommandTable::Options() { return kOptions; }

// Compares the whole text, so only the table's exact spelling, with single spaces, matches a row.
const CommandSpec* CommandTable::Find(const std::string& words) {
    for (const CommandSpec& c : kCommands)
        if (words == c.words) return &c;
    return nullptr;
}

// Each row is split and compared word for word with the start of words. A row is only tried if it
// is longer than the best so far, so the longest match wins, and among equal lengths the earlier
// row. For "light modes" the row "light mode" fails on the second word while "light modes" matches
// with 2. An empty words gives null and 0.
const CommandSpec* CommandTable::Match(const std::vector<std::string>& words, size_t* used) {
    const CommandSpec* best = nullptr;
    size_t bestUsed = 0;
    for (const CommandSpec& c : kCommands) {
        const std::vector<std::string> own = SplitWords(c.words);
        if (own.size() > words.size() || own.size() <= bestUsed) continue;
        if (std::equal(own.begin(), own.end(), words.begin())) {
            best = &c;
            bestUsed = own.size();
        }
    }
    // used may be null; when nothing matches it receives 0.
    if (used) *used = bestUsed;
    return best;
}

std::string CommandTable::Usage(const CommandSpec& command) {
    std::string text = command.words;
    for (const ArgSpec& a : command.args) text += std::string(" ") + a.name;
    // Options follow kOptions order, giving "light mode NAME|N [--brightness 1-4] [--speed 1-4]
    // [--colour RRGGBB]".
    for (const OptionSpec& o : kOptions)
        if (command.options & o.option) text += std::string(" [") + o.name + " " + o.value + "]";
    return text;
}

std::vector<std::string> CommandTable::FirstWords() {
    std::vector<std::string> first;
    for (const CommandSpec& c : kCommands) {
        // front() needs each row's words to be non-empty, which holds for every row of kCommands.
        const std::string w = SplitWords(c.words).front();
        // Keeping only the first appearance makes the result follow table order, so "profile" is
        // listed once.
        if (std::find(first.begin(), first.end(), w) == first.end()) first.push_back(w);
    }
    return first;
}

}  // namespace kv::control
