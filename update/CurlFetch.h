#pragma once
// The update server's two kinds of request over libcurl (http and https), as the download
// helper carries them out: a short text, and a file. Every request names the program's user
// agent, asks for a fresh answer past any cache, follows the proxy the environment names
// (http_proxy, https_proxy, no_proxy, as Linux programs do) and gives up on a server that does
// not answer or stops sending. Blocking. Only the helper links libcurl and the TLS libraries,
// so the program itself never maps them.
#include <cstdint>
#include <functional>
#include <string>

#include "update/HttpClient.h"

namespace kv {

class CurlFetch {
public:
    // What a file transfer tells as it goes.
    struct Steps {
        std::function<void()> connected;
        // The answer's headers are in; length is the announced size, 0 when none was given.
        std::function<void(uint64_t length)> answered;
        std::function<void(uint64_t bytes)> received;
    };

    explicit CurlFetch(HttpLimits limits) : limits_(limits) {}

    HttpClient::Result FetchText(const std::string& address, std::string& text) const;
    // Writes to "<file>.part" and renames it to file only when complete; on failure neither is
    // left.
    HttpClient::Result FetchToFile(const std::string& address, const std::string& file, const Steps& steps) const;

private:
    HttpLimits limits_;
};

}  // namespace kv
