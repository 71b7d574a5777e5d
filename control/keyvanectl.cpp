// keyvanectl: drives the running Keyvane from a terminal through its private control socket.
// It never opens the store or the keyboard itself: with no program running it says so.
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "app/SoftwareConfig.h"
#include "control/CommandLine.h"
#include "control/CommandTable.h"
#include "control/Completions.h"
#include "control/ControlProtocol.h"
#include "control/ReplyText.h"
#include "model/DataFolder.h"
#include "platform/SingleInstance.h"

namespace {

using kv::control::CommandLine;
using kv::control::ControlProtocol;

constexpr int kAnswerWaitMs = 60000;  // an import of a large file may take a while

// Reads the configured software name from the data folder's config, so the instance is looked for
// under that name; with no name there it falls back to "Keyvane".
std::string SoftwareName() {
    const std::string programDir = kv::DataFolder::Find();
    if (auto name = kv::SoftwareConfig::ReadSoftwareName(kv::ConfigPath(programDir))) return *name;
    return "Keyvane";  // the program's own default
}

// A file named relative to the terminal's folder, as the program (started elsewhere) must see it.
std::string Absolute(const std::string& path) {
    // Empty and absolute paths pass through, and if the working directory cannot be read the
    // relative path is sent as it is. Example: "a.json" typed in /tmp becomes "/tmp/a.json".
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof(cwd))) return path;
    return std::string(cwd) + "/" + path;
}

void Print(const std::string& text, FILE* to = stdout) { std::fwrite(text.data(), 1, text.size(), to); }

// Sends the request; prints the answer; the exit code.
int Send(kv::control::Request request, bool namesOnly) {
    // Only arguments the command table marks as files are rewritten; arguments past the spec's
    // list, or those of an unknown command, are left alone.
    if (const auto* spec = kv::control::CommandTable::Find(request.command))
        for (size_t i = 0; i < spec->args.size() && i < request.args.size(); ++i)
            if (spec->args[i].kind == kv::control::ArgKind::File) request.args[i] = Absolute(request.args[i]);
    const kv::SingleInstance instance(QString::fromStdString(SoftwareName()));
    const kv::SingleInstance::Answer answer =
        instance.Ask(ControlProtocol::EncodeRequest(request), kAnswerWaitMs, ControlProtocol::kLongestReply);
    // An unreachable instance exits 3; names-only mode stays silent so its output is just an empty
    // list.
    if (!answer.reached) {
        if (!namesOnly) Print("keyvanectl: Keyvane is not running\n", stderr);
        return kv::control::kNoProgram;
    }
    const auto reply = ControlProtocol::DecodeReply(answer.reply);
    if (!reply) {
        Print("keyvanectl: Keyvane gave no answer this version understands\n", stderr);
        return kv::control::kRefused;
    }
    // Names mode prints one name per line from whichever of the three arrays the reply holds,
    // whatever its status, and exits with that status.
    if (namesOnly) {
        for (const char* list : {"profiles", "macros", "modes"})
            for (const QJsonValue& v : reply->data[list].toArray())
                Print(v.toObject()["name"].toString().toStdString() + "\n");
        return reply->status;
    }
    if (reply->status != kv::control::kDone) {
        if (request.json) {
            // A refusal under --json goes to stdout as a compact status-and-error object and also
            // to stderr as text; the exit code is the reply's status.
            QJsonObject object{{"status", reply->status}, {"error", QString::fromStdString(reply->error)}};
            Print(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n");
        }
        Print("keyvanectl: " + reply->error + "\n", stderr);
        return reply->status;
    }
    // Successful JSON is printed indented; Qt's indented output already ends in a newline, unlike
    // the compact form above.
    if (request.json)
        Print(QJsonDocument(reply->data).toJson(QJsonDocument::Indented).toStdString());
    else
        Print(kv::control::ReplyText::Render(request.command, reply->data));
    return kv::control::kDone;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
        case CommandLine::Action::Help: Print(CommandLine::HelpText()); return 0;
        case CommandLine::Action::Version: Print(std::string("keyvanectl ") + KEYVANE_VERSION + "\n"); return 0;
        case CommandLine::Action::Man: Print(kv::control::Completions::ManPage(KEYVANE_VERSION)); return 0;
        case CommandLine::Action::Completion:
            // Any shell name other than bash or zsh gets the fish script.
            Print(line.shell == "bash"  ? kv::control::Completions::Bash()
                  : line.shell == "zsh" ? kv::control::Completions::Zsh()
                                        : kv::control::Completions::Fish());
            return 0;
        case CommandLine::Action::Names: {
            kv::control::Request request;
            // The list kind travels in line.shell: anything but profiles or macros asks for the
            // light modes, always as JSON so the names can be taken from the data.
            request.command = line.shell == "profiles" ? "profiles" : line.shell == "macros" ? "macros" : "light modes";
            request.json = true;
            return Send(request, true);
        }
        case CommandLine::Action::Usage:
            // A parse error exits 2 without contacting the program.
            Print("keyvanectl: " + line.error + " (see keyvanectl --help)\n", stderr);
            return kv::control::kUsage;
        case CommandLine::Action::Send: break;
    }
    return Send(line.request, false);
}
