/*
 * Turns the tool's argument list into one CommandLine: an action and, for Send, a Request ready
 * for ControlProtocol. Arguments are read left to right. --help, -h, --version, --man,
 * --completion and --names end parsing at once. Other words and the brightness, speed and colour
 * options are gathered, then matched against CommandTable and checked by ControlProtocol::Check
 * after the loop. Any failure yields a Usage action carrying the reason, and HelpText builds the
 * help screen from the same table.
 */
#include "control/CommandLine.h"

#include "control/CommandTable.h"

namespace kv::control {

namespace {

// Every refusal in Parse goes through here, so a Usage result carries its reason in error.
CommandLine Usage(std::string why) {
    CommandLine line;
    line.action = CommandLine::Action::Usage;
    line.error = std::move(why);
    return line;
}

}  // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args) {
    CommandLine line;
    std::vector<std::string> words;
    std::map<std::string, std::string> options;
    bool json = false, endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // These become positional words: anything not starting with "--", a lone "-", and every
        // argument after "--". Single-dash forms other than -h are refused, so "-x" is a usage
        // error rather than a command word.
        if (endOfOptions || a.size() < 2 || a.rfind("--", 0) != 0) {
            if (!endOfOptions && a.size() > 1 && a[0] == '-' && a != "-h") return Usage("unknown option " + a);
            if (a == "-h") {
                line.action = Action::Help;
                return line;
            }
            words.push_back(a);
            continue;
        }
        if (a == "--") {
            endOfOptions = true;
            continue;
        }
        if (a == "--help") {
            line.action = Action::Help;
            return line;
        }
        if (a == "--version") {
            line.action = Action::Version;
            return line;
        }
        if (a == "--man") {
            line.action = Action::Man;
            return line;
        }
        if (a == "--json") {
            json = true;
            continue;
        }
        // A "--name=value" form splits at the first '=', so "--colour=#ff8000" gives colour and
        // "#ff8000". Without '=', the five value-taking options consume the next argument whatever
        // it is, even one starting with "--".
        std::string name = a.substr(2), value;
        const size_t equals = name.find('=');
        const bool inline_value = equals != std::string::npos;
        if (inline_value) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (name == "completion" || name == "names" || name == "brightness" || name == "speed" ||
                   name == "colour") {
            if (i + 1 >= args.size()) return Usage("--" + name + " needs a value");
            value = args[++i];
        }
        if (name == "completion" || name == "names") {
            if (name == "completion" && value != "bash" && value != "zsh" && value != "fish")
                return Usage("--completion takes bash, zsh or fish");
            line.action = name == "completion" ? Action::Completion : Action::Names;
            line.shell = value;
            return line;
        }
        // Here the value is checked by option name alone; whether this command accepts the option
        // is checked by Check below. So "status --speed 2" passes here and fails there. A repeated
        // option keeps its last value.
        if (name != "brightness" && name != "speed" && name != "colour") return Usage("unknown option --" + name);
        if (const std::string why = ControlProtocol::CheckOption(name, value); !why.empty()) return Usage(why);
        options[name] = value;
    }
    if (words.empty()) return Usage("no command given");
    size_t used = 0;
    // For "light mode 3 --speed 2" the words are light, mode, 3. Match picks the row "light mode"
    // with used 2, leaving "3" as the one argument.
    const CommandSpec* spec = CommandTable::Match(words, &used);
    if (!spec) return Usage("unknown command '" + words.front() + "'");
    line.request.command = spec->words;
    line.request.args.assign(words.begin() + static_cast<long>(used), words.end());
    line.request.options = options;
    line.request.json = json;
    if (const std::string why = ControlProtocol::Check(line.request); !why.empty()) return Usage(why);
    line.action = Action::Send;
    return line;
}

std::string CommandLine::HelpText() {
    std::string text =
        "Usage: keyvanectl [--json] COMMAND [ARGUMENTS] [OPTIONS]\n"
        "Drives the running Keyvane: every change goes through the program as a click does.\n\nCommands:\n";
    for (const CommandSpec& c : CommandTable::Commands()) {
        std::string usage = "  " + CommandTable::Usage(c);
        // Usage text is padded to 42 columns so the summaries line up; a longer usage is not cut,
        // just followed by two spaces.
        if (usage.size() < 42) usage.resize(42, ' ');
        text += usage + "  " + c.summary + "\n";
    }
    text +=
        "\nOptions:\n"
        "  --json               the answer as one JSON object\n"
        "  --completion SHELL   print the completion script of bash, zsh or fish\n"
        "  --man                print the manual page\n"
        "  --help, --version\n"
        "\nExit codes: 0 done, 1 refused (the reason is printed), 2 usage, 3 Keyvane is not running.\n";
    return text;
}

}  // namespace kv::control
