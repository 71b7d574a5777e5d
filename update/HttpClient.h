#pragma once
// The update server's two kinds of request (http and https): a short text, and a file. Each
// runs in the download helper, keyvane-fetch (see CurlFetch for what a request sends), so the
// program never loads libcurl and the TLS libraries: they would stay in its memory for the
// rest of the session after one version check. Blocking; run it off the UI thread and off the
// device worker.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

    // The helper beside this executable, or in ../libexec/keyvane/ where the package puts it.
    static std::string HelperPath();

    Result FetchText(const std::string& address, std::string& text) const;
    // Writes to "<file>.part" and renames it to file only when complete; on failure neither is
    // left. The progress is told the steps of the download.
    Result FetchToFile(const std::string& address, const std::string& file, DownloadProgress& progress) const;

private:
    // Runs the helper with args after the limits; every piece of its output goes to `out`.
    // False from `out` ends the helper.
    Result Run(std::vector<std::string> args, const std::function<bool(std::string_view)>& out) const;

    Limits limits_;
    const std::atomic<bool>* cancel_;
};

}  // namespace kv
