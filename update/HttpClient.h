#pragma once
// The update server's two kinds of request over libcurl (http and https): a short text, and a
// file. Every request names the program's user agent, asks for a fresh answer past any cache,
// follows the proxy the environment names (http_proxy, https_proxy, no_proxy, as Linux
// programs do) and gives up on a server that does not answer or stops sending. Blocking; run
// it off the UI thread and off the device worker.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

class DownloadProgress;

// Bounds of every request.
struct HttpLimits {
    std::chrono::seconds connect{15};
    // Fewer than 1 byte a second for this long ends the transfer.
    std::chrono::seconds stall{30};
    std::chrono::seconds text_total{30};
    uint64_t max_text_bytes = 4096;
    uint64_t max_file_bytes = 512ull * 1024 * 1024;
};

class HttpClient {
public:
    // 1 done, 0 no connection could be set up at all, -1 failure (refused, an error status,
    // too large, stalled, cancelled, a file that could not be written).
    enum Result { kFailed = -1, kNoInternet = 0, kDone = 1 };

    using Limits = HttpLimits;

    static constexpr const char* kUserAgent = "IIC2.0/PC 5.5.0000";

    // cancel, when given, ends a transfer soon after it turns true.
    explicit HttpClient(Limits limits = {}, const std::atomic<bool>* cancel = nullptr);

    Result FetchText(const std::string& address, std::string& text) const;
    // Writes to "<file>.part" and renames it to file only when complete; on failure neither is
    // left. The progress is told the steps of the download.
    Result FetchToFile(const std::string& address, const std::string& file, DownloadProgress& progress) const;

private:
    Limits limits_;
    const std::atomic<bool>* cancel_;
};

}  // namespace kv
