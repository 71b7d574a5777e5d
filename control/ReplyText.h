#pragma once
// A reply as the person at the terminal reads it (without --json): tables for the listings,
// the status as "field: value" lines, the result line of a change.
#include <string>

#include "control/ControlProtocol.h"

namespace kv::control {

class ReplyText {
public:
    static std::string Render(const std::string& command, const QJsonObject& data);
};

}  // namespace kv::control
