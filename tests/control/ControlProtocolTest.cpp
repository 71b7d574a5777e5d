// keyvanectl's pure parts: the command line, the request and reply lines, the NAME|ID rule and
// the scripts written from the command table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "control/CommandLine.h"
#include "control/CommandTable.h"
#include "control/Completions.h"
#include "control/ControlProtocol.h"
#include "control/NameLookup.h"

namespace kv::control {
namespace {

using Action = CommandLine::Action;

// One command line and its expected result. command and rest are checked only for Send, and
// error_part only for Usage, where it must appear in the error text.
struct LineCase {
    std::vector<std::string> args;
    Action action;
    std::string command;            // Send: the row's words
    std::vector<std::string> rest;  // Send: the arguments
    std::string error_part;         // Usage: part of the reason
};

TEST(CommandLineTest, CommandsArgumentsOptionsAndUsageErrors) {
    // Options may come before or after the command, "--" makes the next word an argument, and
    // "--speed=1" and "--speed 1" are both accepted. A word that only begins longer commands
    // ("profile") is unknown. Argument counts, option names, ranges of 1 to 4 and six-hex-digit
    // colours are all checked while parsing, before anything is sent.
    const std::vector<LineCase> cases = {
        {{"status"}, Action::Send, "status", {}, ""},
        {{"--json", "profiles"}, Action::Send, "profiles", {}, ""},
        {{"profiles", "--json"}, Action::Send, "profiles", {}, ""},
        {{"profile", "use", "My Game"}, Action::Send, "profile use", {"My Game"}, ""},
        {{"profile", "use", "--", "--odd-name"}, Action::Send, "profile use", {"--odd-name"}, ""},
        {{"profile", "export", "Game", "game.xml"}, Action::Send, "profile export", {"Game", "game.xml"}, ""},
        {{"light", "mode", "3", "--brightness", "4", "--speed=1", "--colour", "FF8000"},
         Action::Send,
         "light mode",
         {"3"},
         ""},
        {{"light", "modes"}, Action::Send, "light modes", {}, ""},
        {{"--help"}, Action::Help, "", {}, ""},
        {{"--completion", "fish"}, Action::Completion, "", {}, ""},
        {{}, Action::Usage, "", {}, "no command"},
        {{"frobnicate"}, Action::Usage, "", {}, "unknown command"},
        {{"profile"}, Action::Usage, "", {}, "unknown command"},
        {{"profile", "use"}, Action::Usage, "", {}, "usage: keyvanectl profile use NAME|ID"},
        {{"profile", "use", "a", "b"}, Action::Usage, "", {}, "usage:"},
        {{"status", "--brightness", "2"}, Action::Usage, "", {}, "takes no option --brightness"},
        {{"light", "mode", "3", "--brightness", "5"}, Action::Usage, "", {}, "1 to 4"},
        {{"light", "mode", "3", "--speed", "0"}, Action::Usage, "", {}, "1 to 4"},
        {{"light", "mode", "3", "--speed"}, Action::Usage, "", {}, "needs a value"},
        {{"light", "mode", "3", "--colour", "12345"}, Action::Usage, "", {}, "six hexadecimal"},
        {{"light", "mode", "3", "--colour", "GG0000"}, Action::Usage, "", {}, "six hexadecimal"},
        {{"status", "--verbose"}, Action::Usage, "", {}, "unknown option --verbose"},
        {{"status", "-x"}, Action::Usage, "", {}, "unknown option -x"},
        {{"--completion", "tcsh"}, Action::Usage, "", {}, "bash, zsh or fish"},
    };
    for (const LineCase& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const CommandLine line = CommandLine::Parse(c.args);
        // Printing line.error shows why a case ended in Usage when another action was expected.
        EXPECT_EQ(line.action, c.action) << line.error;
        if (c.action == Action::Send) {
            EXPECT_EQ(line.request.command, c.command);
            EXPECT_EQ(line.request.args, c.rest);
        }
        if (c.action == Action::Usage) {
            EXPECT_NE(line.error.find(c.error_part), std::string::npos) << line.error;
        }
    }
    // Option values are kept as typed, so the colour keeps its '#'. --json becomes the request's
    // json flag, not an entry in options.
    const CommandLine light =
        CommandLine::Parse({"light", "mode", "Wave", "--speed=1", "--colour", "#ff8000", "--json"});
    EXPECT_EQ(light.request.options, (std::map<std::string, std::string>{{"speed", "1"}, {"colour", "#ff8000"}}));
    EXPECT_TRUE(light.request.json);
}

TEST(ControlProtocolTest, RequestsSurviveTheLineAndBadLinesAreRefusedWithUsage) {
    Request request;
    request.command = "profile export";
    // Quotes, a line break, spaces and non-ASCII characters that the encoding must carry inside a
    // single line.
    request.args = {"Spiel \"1\"\nzwei", "/tmp/a b/ü.xml"};
    request.json = true;
    const std::string line = ControlProtocol::EncodeRequest(request);
    // Exactly one newline, at the very end, so the break inside the argument must have been
    // escaped.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, whatever the arguments hold";
    Reply refusal;
    const auto back = ControlProtocol::DecodeRequest(line, &refusal);
    ASSERT_TRUE(back) << refusal.error;
    EXPECT_EQ(*back, request);

    const std::string prefix = ControlProtocol::kPrefix;
    struct Bad {
        std::string line;
        std::string error_part;
    };
    // Decoding refuses a wrong version prefix, a missing line end, anything other than one JSON
    // object, wrong field types, non-text arguments, unknown commands, wrong argument counts or
    // empty arguments, out-of-range or foreign options, and oversized lines. Each refusal carries
    // kUsage.
    const std::vector<Bad> bad = {
        {"keyvane/2 {\"command\":\"status\"}\n", "version 1"},
        {prefix + "{\"command\":\"status\"}", "one line"},  // no line end
        {prefix + "[\"status\"]\n", "one line"},
        {prefix + "{\"command\":\"status\"\n", "one line"},
        {prefix + "{\"command\":7}\n", "wrong types"},
        {prefix + "{\"command\":\"status\",\"args\":\"x\"}\n", "wrong types"},
        {prefix + "{\"command\":\"profile use\",\"args\":[3]}\n", "must be texts"},
        {prefix + "{\"command\":\"rm -rf\"}\n", "unknown command"},
        {prefix + "{\"command\":\"profile use\",\"args\":[]}\n", "usage:"},
        {prefix + "{\"command\":\"profile use\",\"args\":[\"\"]}\n", "empty"},
        {prefix + "{\"command\":\"light mode\",\"args\":[\"1\"],\"options\":{\"brightness\":\"9\"}}\n", "1 to 4"},
        {prefix + "{\"command\":\"profiles\",\"options\":{\"speed\":\"2\"}}\n", "takes no option"},
        {prefix + "{\"command\":\"status\",\"pad\":\"" + std::string(ControlProtocol::kLongestRequest, 'x') + "\"}\n",
         "16 KiB"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.line.substr(0, 80));
        Reply why;
        EXPECT_FALSE(ControlProtocol::DecodeRequest(b.line, &why));
        EXPECT_EQ(why.status, kUsage);
        EXPECT_NE(why.error.find(b.error_part), std::string::npos) << why.error;
    }
}

TEST(ControlProtocolTest, RepliesCarryStatusReasonAndDataAndOversizedOnesBecomeRefusals) {
    // Fields in order: status, reason text, data object.
    Reply reply{kRefused, "no profile is named 'x'", QJsonObject{{"id", 3}}};
    const auto back = ControlProtocol::DecodeReply(ControlProtocol::EncodeReply(reply));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, kRefused);
    EXPECT_EQ(back->error, reply.error);
    EXPECT_EQ(back->data["id"].toInt(), 3);

    Reply huge;
    // Data larger than kLongestReply is not sent as is. EncodeReply replaces it with a short line,
    // under 1000 bytes, that decodes as a refusal.
    huge.data["text"] = QString(static_cast<int>(ControlProtocol::kLongestReply), 'x');
    const std::string line = ControlProtocol::EncodeReply(huge);
    EXPECT_LT(line.size(), 1000u);
    EXPECT_EQ(ControlProtocol::DecodeReply(line)->status, kRefused);

    // Refused cases: a line without the prefix, a status of 7, and an object with no status at
    // all.
    for (const std::string& bad : {std::string("ok\n"), std::string(ControlProtocol::kPrefix) + "{\"status\":7}\n",
                                   std::string(ControlProtocol::kPrefix) + "{}\n"})
        EXPECT_FALSE(ControlProtocol::DecodeReply(bad)) << bad;
}

TEST(ControlProtocolTest, ColoursAreReadAsRedGreenBlueAndStoredRedLow) {
    // Text is read as red, green, blue and stored with red in the low byte, so FF8000 gives
    // 0x0080FF. A leading '#' is allowed, and anything other than exactly six hex digits is
    // refused.
    EXPECT_EQ(ControlProtocol::ParseColour("FF8000"), 0x0080FFu);
    EXPECT_EQ(ControlProtocol::ParseColour("#0000ff"), 0xFF0000u);
    EXPECT_EQ(ControlProtocol::ParseColour("00FF00"), 0x00FF00u);
    for (const char* bad : {"", "#", "FFF", "FF80001", "FF80 0", "-F8000"})
        EXPECT_FALSE(ControlProtocol::ParseColour(bad)) << bad;
}

TEST(NameLookupTest, NamesFirstThenNumbersAndSharedNamesAreRefused) {
    // Item 4 is named "3", and items 2 and 3 share "Game", to test which rule wins.
    const std::vector<NamedItem> items = {
        {1, {"Profile 1", "Perfil 1"}}, {2, {"Game"}}, {3, {"Game"}}, {4, {"3"}}, {12, {"Work"}}};
    struct Case {
        std::string text;
        int id;
        std::string error_part;
    };
    // Names are matched first, exactly and case-sensitively. Only then is the whole text read as
    // an id, so "3" finds item 4, not item 3, and "1x" finds nothing. A name shared by several
    // items is refused with the count, and the messages use the kind word passed in.
    const std::vector<Case> cases = {
        {"Profile 1", 1, ""},
        {"Perfil 1", 1, ""},
        {"Work", 12, ""},
        {"12", 12, ""},
        {"3", 4, ""},  // a name wins over a number
        {"2", 2, ""},
        {"Game", 0, "2 profiles are named 'Game'"},
        {"work", 0, "no profile"},
        {"99", 0, "no profile is named or numbered '99'"},
        {"1x", 0, "no profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Lookup found = Lookup::Find(items, c.text, "profile");
        EXPECT_EQ(found.id, c.id);
        // For found items error_part is empty, which find always locates, so only the id is really
        // checked.
        EXPECT_NE(found.error.find(c.error_part), std::string::npos) << found.error;
    }
}

// The scripts are written from the table: each must be valid for its shell and name every command.
TEST(CompletionsTest, ScriptsAreValidForTheirShellsAndNameEveryCommand) {
    struct Script {
        const char* shell;
        std::string text;
        const char* check;  // the shell's syntax check, "%s" the file
    };
    const std::vector<Script> scripts = {
        {"bash", Completions::Bash(), "bash -n %s"},
        {"zsh", Completions::Zsh(), "zsh -n %s"},
        {"fish", Completions::Fish(), "fish --no-execute %s"},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.shell);
        for (const CommandSpec& c : CommandTable::Commands()) {
            const std::string words = c.words;
            // Only each command's last word is sought, e.g. "use" for "profile use". For one-word
            // commands rfind gives npos, and adding 1 wraps to 0, which keeps the whole word.
            const std::string last = words.substr(words.rfind(' ') + 1);
            EXPECT_NE(s.text.find(last), std::string::npos) << last;
        }
        const std::string path = ::testing::TempDir() + "keyvanectl-completion." + s.shell;
        std::ofstream(path) << s.text;
        const std::string shellName = s.shell;
        // A shell that is not installed skips only its syntax check; the name checks above have
        // already run.
        if (std::system(("command -v " + shellName + " >/dev/null").c_str()) != 0) continue;  // shell not installed
        char command[512];
        // The file path takes the place of %s in the check template.
        std::snprintf(command, sizeof(command), s.check, path.c_str());
        EXPECT_EQ(std::system(command), 0) << s.text;
    }
    const std::string man = Completions::ManPage("1.2.3");
    // The manual page must name each command in full and have an exit status section.
    for (const CommandSpec& c : CommandTable::Commands()) EXPECT_NE(man.find(c.words), std::string::npos) << c.words;
    EXPECT_NE(man.find(".SH EXIT STATUS"), std::string::npos);
}

// What bash offers after the words typed so far (the last word is the one being completed).
std::string BashOffers(const std::string& script, const std::string& words, int current) {
    // Runs the generated completion function in a child bash, with COMP_WORDS and COMP_CWORD set
    // as bash itself would, and returns COMPREPLY joined by spaces plus echo's newline. It returns
    // empty if the pipe cannot be opened, and output longer than the buffer arrives over several
    // reads that the loop joins.
    const std::string path = ::testing::TempDir() + "keyvanectl-offers.bash";
    std::ofstream(path) << script;
    const std::string command = "bash -c 'source " + path + "; COMP_WORDS=(" + words +
                                "); COMP_CWORD=" + std::to_string(current) + "; _keyvanectl; echo \"${COMPREPLY[*]}\"'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST(CompletionsTest, BashOffersTheNextWordOfEachCommand) {
    const std::string script = Completions::Bash();
    struct Case {
        std::string words;
        int current;
        std::string offers;
    };
    // Words use bash array syntax, where "" is the empty word being completed. The cases show
    // prefix filtering ("pro" gives profiles and profile), subcommands, option names and the
    // values 1 to 4 after --speed.
    const std::vector<Case> cases = {
        {"keyvanectl \"\"", 1, "status profiles profile macros macro light --json --help --version\n"},
        {"keyvanectl pro", 1, "profiles profile\n"},
        {"keyvanectl profile \"\"", 2, "use export import\n"},
        {"keyvanectl light mode 3 --b", 4, "--brightness\n"},
        {"keyvanectl light mode 3 --speed \"\"", 5, "1 2 3 4\n"},
        {"keyvanectl --json status --", 3, "--json\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(BashOffers(script, c.words, c.current), c.offers);
    }
}

}  // namespace
}  // namespace kv::control
