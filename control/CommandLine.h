#pragma once
// keyvanectl's command line: the command words and arguments the table names, --json, the
// options of the command, and the tool's own --help, --version, --completion SHELL, --man.
// Pure: making file arguments absolute is left to the caller.
#include <string>
#include <vector>

#include "control/ControlProtocol.h"

namespace kv::control {

struct CommandLine {
    enum class Action { Send, Help, Version, Completion, Man, Names, Usage };
    Action action = Action::Usage;
    Request request;
    std::string shell;  // of --completion; the kind of the hidden --names
    std::string error;  // Usage: why

    static CommandLine Parse(const std::vector<std::string>& args);
    static std::string HelpText();
};

}  // namespace kv::control
