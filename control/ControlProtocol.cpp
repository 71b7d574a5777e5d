/*
 * Encodes and decodes the line-based control protocol between keyvanectl and the running program,
 * and validates requests against CommandTable. Each message is kPrefix, one compact JSON object
 * and a line end. Body strips and checks that frame against a length limit; DecodeRequest then
 * checks field types, and DecodeReply checks the status range. Check is shared by the command-line
 * parser and DecodeRequest, so a request meets the same rules whichever way it arrives.
 */
#include "control/ControlProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "control/CommandTable.h"

namespace kv::control {

namespace {

// Compact output escapes line ends inside strings, which keeps each message on one line.
std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The JSON object after the prefix of a complete line; nullopt when there is none.
std::optional<QJsonObject> Body(const std::string& line, size_t longest) {
    const std::string prefix = ControlProtocol::kPrefix;
    // longest bounds the whole line, prefix and line end included. The line must start with the
    // prefix and end with '\n'; an empty body then fails as JSON below.
    if (line.size() > longest || line.size() < prefix.size() + 1 || line.compare(0, prefix.size(), prefix) != 0 ||
        line.back() != '\n')
        return std::nullopt;
    const std::string body = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // One line: a raw line end inside would be a second request.
    if (body.find('\n') != std::string::npos) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// Table names carry the dashes and request keys do not, so the key "speed" finds "--speed".
const OptionSpec* OptionNamed(const std::string& name) {
    for (const OptionSpec& o : CommandTable::Options())
        if (std::string(o.name) == "--" + name) return &o;
    return nullptr;
}

bool InRange(const std::string& text, int low, int high) {
    // At most two digits keeps stoi well inside int. Only digits pass, so "04" reads as 4 while
    // "+4", " 4" and "" are refused.
    if (text.empty() || text.size() > 2) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int value = std::stoi(text);
    return value >= low && value <= high;
}

}  // namespace

// Only the leading text is tested; DecodeRequest and DecodeReply check the frame and the JSON.
bool ControlProtocol::IsControlLine(const std::string& line) { return line.rfind("keyvane/", 0) == 0; }

// Option keys go out without dashes, as Check and OptionNamed expect on the receiving side.
std::string ControlProtocol::EncodeRequest(const Request& request) {
    QJsonObject object;
    object["command"] = QString::fromStdString(request.command);
    QJsonArray args;
    for (const std::string& a : request.args) args.append(QString::fromStdString(a));
    object["args"] = args;
    QJsonObject options;
    for (const auto& [name, value] : request.options)
        options[QString::fromStdString(name)] = QString::fromStdString(value);
    object["options"] = options;
    object["json"] = request.json;
    return kPrefix + Json(object) + "\n";
}

// refusal may be null. When given, it receives kUsage and the reason with empty data, ready to
// pass to EncodeReply.
std::optional<Request> ControlProtocol::DecodeRequest(const std::string& line, Reply* refusal) {
    auto refuse = [refusal](int status, std::string why) -> std::optional<Request> {
        if (refusal) *refusal = Reply{status, std::move(why), {}};
        return std::nullopt;
    };
    // The prefix is tested before the framing, so a client speaking another version gets this
    // reason rather than a framing error.
    if (line.rfind(kPrefix, 0) != 0) return refuse(kUsage, "this program speaks version 1 of the control protocol");
    const std::optional<QJsonObject> body = Body(line, kLongestRequest);
    if (!body) return refuse(kUsage, "the request is not one line of JSON within 16 KiB");
    Request request;
    const QJsonValue command = body->value("command"), args = body->value("args"), options = body->value("options");
    // args, options and json may be absent. Absent args or options read as empty and absent json
    // as false, but a present field of another type refuses the whole request.
    if (!command.isString() || !(args.isArray() || args.isUndefined()) ||
        !(options.isObject() || options.isUndefined()) ||
        !(body->value("json").isBool() || body->value("json").isUndefined()))
        return refuse(kUsage, "the request's fields have the wrong types");
    request.command = command.toString().toStdString();
    for (const QJsonValue& a : args.toArray()) {
        if (!a.isString()) return refuse(kUsage, "the request's arguments must be texts");
        request.args.push_back(a.toString().toStdString());
    }
    const QJsonObject optionObject = options.toObject();
    for (auto it = optionObject.begin(); it != optionObject.end(); ++it) {
        if (!it.value().isString()) return refuse(kUsage, "the request's options must be texts");
        request.options[it.key().toStdString()] = it.value().toString().toStdString();
    }
    request.json = body->value("json").toBool();
    // The command text must match a row exactly, since Find compares the joined words; "profile
    // use" with two spaces is refused.
    if (const std::string why = Check(request); !why.empty()) return refuse(kUsage, why);
    return request;
}

std::string ControlProtocol::Check(const Request& request) {
    const CommandSpec* spec = CommandTable::Find(request.command);
    if (!spec) return "unknown command '" + request.command + "'";
    // The argument count must equal the row's; a wrong count is answered with the usage line.
    if (request.args.size() != spec->args.size()) return "usage: keyvanectl " + CommandTable::Usage(*spec);
    for (const std::string& a : request.args) {
        if (a.empty()) return "an argument is empty";
        if (a.find('\0') != std::string::npos) return "an argument holds a NUL character";
    }
    // Each option must name a known option, be allowed by the command's mask, and carry a value
    // that CheckOption accepts.
    for (const auto& [name, value] : request.options) {
        const OptionSpec* option = OptionNamed(name);
        if (!option || !(spec->options & option->option)) return "'" + request.command + "' takes no option --" + name;
        if (const std::string why = CheckOption(name, value); !why.empty()) return why;
    }
    return {};
}

std::string ControlProtocol::CheckOption(const std::string& name, const std::string& value) {
    // Any name other than the three gets a reason, so an empty result always means the name and
    // value are valid.
    if (name == "brightness" || name == "speed")
        return InRange(value, 1, 4) ? std::string() : "--" + name + " takes a number from 1 to 4";
    if (name == "colour") return ParseColour(value) ? std::string() : "--colour takes six hexadecimal digits, RRGGBB";
    return "unknown option --" + name;
}

std::optional<uint32_t> ControlProtocol::ParseColour(const std::string& text) {
    // A leading '#' is dropped, and digits of either case are accepted, so "#FF8000" and "ff8000"
    // are equal.
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (digits.size() != 6) return std::nullopt;
    uint32_t rgb = 0;
    for (char c : digits) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return std::nullopt;
        // For "ff8000", rgb builds up to 0xFF8000, and the swap below returns 0x0080FF, with red
        // in the low byte and blue in the high.
        rgb = rgb << 4 | static_cast<uint32_t>(v);
    }
    // Stored colours keep red in the low byte.
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

std::string ControlProtocol::EncodeReply(const Reply& reply) {
    QJsonObject object;
    object["status"] = reply.status;
    if (!reply.error.empty()) object["error"] = QString::fromStdString(reply.error);
    object["data"] = reply.data;
    std::string line = kPrefix + Json(object) + "\n";
    // A reply over kLongestReply is replaced by a short refusal without data, so the client gets a
    // refusal instead of an over-long line.
    if (line.size() > kLongestReply) {
        object = QJsonObject{{"status", kRefused}, {"error", "the answer is too long to send"}};
        line = kPrefix + Json(object) + "\n";
    }
    return line;
}

std::optional<Reply> ControlProtocol::DecodeReply(const std::string& line) {
    const std::optional<QJsonObject> body = Body(line, kLongestReply);
    if (!body) return std::nullopt;
    const QJsonValue status = body->value("status");
    // The status must be a JSON number within kDone through kUsage; otherwise the whole line
    // counts as undecodable.
    if (!status.isDouble()) return std::nullopt;
    Reply reply;
    reply.status = status.toInt(-1);
    if (reply.status < kDone || reply.status > kUsage) return std::nullopt;
    // A missing error gives empty text, and missing or non-object data gives an empty object.
    reply.error = body->value("error").toString().toStdString();
    reply.data = body->value("data").toObject();
    return reply;
}

}  // namespace kv::control
