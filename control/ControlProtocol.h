#pragma once
// The request/reply protocol of the control channel: one request line from keyvanectl, one
// reply line from the program, each "keyvane/1 " and a JSON object, each length-checked.
// Pure: no sockets, no clocks.
#include <QJsonObject>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::control {

// keyvanectl's exit codes, and the status a reply carries (0..2).
enum Status : int { kDone = 0, kRefused = 1, kUsage = 2, kNoProgram = 3 };

struct Request {
    std::string command;  // the table row's words: "profile use"
    std::vector<std::string> args;
    std::map<std::string, std::string> options;  // "brightness" -> "3"
    bool json = false;                           // the caller wants the reply as JSON
    bool operator==(const Request&) const = default;
};

struct Reply {
    int status = kDone;
    std::string error;  // why it was refused, for the user
    QJsonObject data;

    // Refused, with the reason the user reads.
    void Refuse(std::string why) {
        status = kRefused;
        error = std::move(why);
    }
};

class ControlProtocol {
public:
    static constexpr const char* kPrefix = "keyvane/1 ";
    // Longest request line and longest reply line, line end included.
    static constexpr size_t kLongestRequest = 16 * 1024;
    static constexpr size_t kLongestReply = 4 * 1024 * 1024;

    // Whether a line that came in is meant for this protocol (any version).
    static bool IsControlLine(const std::string& line);

    static std::string EncodeRequest(const Request& request);
    // The request of a line, checked against the command table (words, arguments, options and
    // their values); on failure, the reply that says why.
    static std::optional<Request> DecodeRequest(const std::string& line, Reply* refusal);

    static std::string EncodeReply(const Reply& reply);
    static std::optional<Reply> DecodeReply(const std::string& line);

    // A request checked against the table; empty when it is sound, else why not.
    static std::string Check(const Request& request);
    // An option's value checked: brightness and speed 1..4, colour six hex digits.
    static std::string CheckOption(const std::string& name, const std::string& value);
    // "RRGGBB" (or "#RRGGBB") as the program's 0x00BBGGRR.
    static std::optional<uint32_t> ParseColour(const std::string& text);
};

}  // namespace kv::control
