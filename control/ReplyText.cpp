/*
 * Turns a reply's JSON data into terminal text, choosing a layout by the command words. Listings
 * become padded columns, status becomes labelled lines, and any other command prints its message
 * field. Missing or odd-typed fields show as "-" through S, so a partial reply still renders.
 */
#include "control/ReplyText.h"

#include <QJsonArray>
#include <sstream>

namespace kv::control {

namespace {

// Numbers are shown as integers and booleans as yes/no; null, missing fields, arrays and objects
// all become "-".
std::string S(const QJsonValue& v) {
    if (v.isString()) return v.toString().toStdString();
    if (v.isDouble()) return std::to_string(v.toInt());
    if (v.isBool()) return v.toBool() ? "yes" : "no";
    return "-";
}

// Pads but never cuts: Pad("ID", 6) gives "ID    ", while a 30-character name overruns its 28
// columns and shifts the rest of that row.
std::string Pad(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string StatusText(const QJsonObject& d) {
    std::ostringstream s;
    s << "keyboard:   " << S(d["keyboard"]) << "\n";
    s << "connection: " << S(d["connection"]) << "\n";
    s << "firmware:   " << S(d["firmware"]) << "\n";
    s << "model:      " << S(d["model"]) << " (" << S(d["device_type"]) << ")\n";
    const QJsonObject profile = d["profile"].toObject();
    s << "profile:    " << S(profile["name"]) << " (" << S(profile["id"]) << ")";
    // The application is named only when it is a non-empty string, so a profile with no
    // application ends at its id.
    if (profile["app"].isString() && !profile["app"].toString().isEmpty()) s << ", following " << S(profile["app"]);
    s << "\n";
    const QJsonObject light = d["lighting"].toObject();
    s << "lighting:   " << S(light["name"]) << " (" << S(light["mode"]) << ")\n";
    return s.str();
}

std::string Profiles(const QJsonObject& d) {
    std::ostringstream s;
    s << "   " << Pad("ID", 6) << Pad("NAME", 28) << "APPLICATION\n";
    for (const QJsonValue& v : d["profiles"].toArray()) {
        const QJsonObject p = v.toObject();
        s << (p["current"].toBool() ? " * " : "   ") << Pad(S(p["id"]), 6) << Pad(S(p["name"]), 28) << S(p["app"])
          << "\n";
    }
    if (d["following"].toString() == "unavailable")
        s << "Following the application in front is not available on this desktop.\n";
    return s.str();
}

std::string Macros(const QJsonObject& d) {
    std::ostringstream s;
    s << Pad("ID", 6) << Pad("NAME", 28) << "EVENTS\n";
    for (const QJsonValue& v : d["macros"].toArray()) {
        const QJsonObject m = v.toObject();
        s << Pad(S(m["id"]), 6) << Pad(S(m["name"]), 28) << S(m["events"]) << "\n";
    }
    return s.str();
}

std::string Modes(const QJsonObject& d) {
    std::ostringstream s;
    s << "   " << Pad("N", 4) << Pad("NAME", 24) << "SETTINGS\n";
    for (const QJsonValue& v : d["modes"].toArray()) {
        const QJsonObject m = v.toObject();
        std::string settings;
        for (const QJsonValue& setting : m["settings"].toArray())
            settings += (settings.empty() ? "" : ", ") + S(setting);
        s << (m["active"].toBool() ? " * " : "   ") << Pad(S(m["mode"]), 4) << Pad(S(m["name"]), 24) << settings
          << "\n";
    }
    return s.str();
}

}  // namespace

std::string ReplyText::Render(const std::string& command, const QJsonObject& data) {
    if (command == "status") return StatusText(data);
    if (command == "profiles") return Profiles(data);
    if (command == "macros") return Macros(data);
    if (command == "light modes") return Modes(data);
    // A reply without a message prints nothing; a message that is literally "-" is swallowed the
    // same way.
    const std::string message = S(data["message"]);
    return message == "-" ? std::string() : message + "\n";
}

}  // namespace kv::control
