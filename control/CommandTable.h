#pragma once
// Every keyvanectl command as one row of data: the words that name it, its arguments, the
// options it takes, which part of the program answers it and its help text. The command line
// parser, the program's dispatch, the man page and the shell completions all read this table.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::control {

// Which part of the running program answers a command.
enum class Target : uint8_t { Window, Keys, Macros, Lighting };

// What a shell can complete an argument with.
enum class ArgKind : uint8_t { None, Profile, Macro, File, LightMode };

// Options beside --json (which every command takes).
enum Option : uint8_t { kNoOptions = 0, kBrightness = 1, kSpeed = 2, kColour = 4 };

struct ArgSpec {
    const char* name;  // as the usage line shows it
    ArgKind kind;
};

struct CommandSpec {
    const char* words;  // "profile use"
    std::vector<ArgSpec> args;
    uint8_t options;
    bool reading;  // changes nothing: what --json is for
    Target target;
    bool build_page;  // the page's controls must exist to carry it out
    const char* summary;
};

struct OptionSpec {
    Option option;
    const char* name;   // "--brightness"
    const char* value;  // "1-4"
    const char* summary;
};

class CommandTable {
public:
    static std::span<const CommandSpec> Commands();
    static std::span<const OptionSpec> Options();
    // The row named by the words, null when none is.
    static const CommandSpec* Find(const std::string& words);
    // The longest row whose words begin `words`; how many of them it used in *used.
    static const CommandSpec* Match(const std::vector<std::string>& words, size_t* used);
    // "profile use NAME|ID" for usage lines.
    static std::string Usage(const CommandSpec& command);
    // The first words of the commands, each once, in table order ("status", "profile", ...).
    static std::vector<std::string> FirstWords();
};

}  // namespace kv::control
