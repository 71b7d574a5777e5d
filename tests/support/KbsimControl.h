#pragma once
// A direct client of keyvane-kbsim's control socket: one request line, the "ok"/"error" line,
// then the body. Much cheaper than running the command line tool when a test sends hundreds.
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/Spawn.h"

namespace kv::test {

class KbsimControl {
public:
    KbsimControl(std::string folder, std::string name = "kb0");

    // code 0 and the body on "ok", 1 and the error text on "error ...", -1 when no reply came.
    ToolResult Send(const std::string& line) const;
    bool Plug() const { return Send("plug").code == 0; }
    bool Unplug() const { return Send("unplug").code == 0; }
    // Sequence number of the last report the keyboard logged.
    std::optional<uint64_t> LastLogSeq() const;

private:
    std::string folder_;
    std::string name_;
};

}  // namespace kv::test
