#pragma once
// Whether a driver service answers on a control socket, and if not, why.
#include <string>

namespace kv::vhid {

class ServiceProbe {
public:
    enum Result {
        kAnswers,  // a harmless request got status 0
        kMissing,  // no socket, or nothing listens on it
        kDenied,   // the socket is there but not ours to use
        kRefused,  // the service closed the connection: it serves another user or session
        kSilent,   // connected, but no proper answer within a second
    };
    static Result Probe(const std::string& socket_path);
};

}  // namespace kv::vhid
