// keyvane-fetch: the program's download helper. It carries out one request to the update
// server and ends, so libcurl and the TLS libraries live only as long as a transfer, in a
// process of their own, and never in the program's memory.
//
//   keyvane-fetch [--connect S] [--stall S] [--total S] [--max BYTES] text ADDRESS
//       writes the answer's body to stdout
//   keyvane-fetch [--connect S] [--stall S] [--max BYTES] file ADDRESS FILE
//       writes FILE (through FILE.part) and tells its steps on stdout, one per line:
//       "connected", "answered <length>", "received <bytes>"
//
// Exit status: 0 done, 1 failed, 3 no connection could be set up at all, 2 usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "update/CurlFetch.h"

namespace {

constexpr int kUsage = 2;

int ExitFor(kv::HttpClient::Result result) {
    switch (result) {
        case kv::HttpClient::kDone: return 0;
        case kv::HttpClient::kNoInternet: return 3;
        case kv::HttpClient::kFailed: break;
    }
    return 1;
}

bool Number(const char* text, unsigned long long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

bool WriteAll(const char* data, size_t size) { return std::fwrite(data, 1, size, stdout) == size; }

}  // namespace

int main(int argc, char** argv) {
    kv::HttpLimits limits;
    int i = 1;
    for (; i + 1 < argc && std::string_view(argv[i]).starts_with("--"); i += 2) {
        const std::string_view option = argv[i];
        unsigned long long value = 0;
        if (!Number(argv[i + 1], value)) return kUsage;
        if (option == "--connect")
            limits.connect = std::chrono::seconds(value);
        else if (option == "--stall")
            limits.stall = std::chrono::seconds(value);
        else if (option == "--total")
            limits.text_total = std::chrono::seconds(value);
        else if (option == "--max")
            limits.max_text_bytes = limits.max_file_bytes = value;
        else
            return kUsage;
    }
    const int left = argc - i;
    if (left < 2) return kUsage;
    const std::string_view kind = argv[i];
    const std::string address = argv[i + 1];
    const kv::CurlFetch fetch(limits);
    if (kind == "text" && left == 2) {
        std::string text;
        const kv::HttpClient::Result result = fetch.FetchText(address, text);
        if (result == kv::HttpClient::kDone && (!WriteAll(text.data(), text.size()) || std::fflush(stdout) != 0))
            return 1;
        return ExitFor(result);
    }
    if (kind == "file" && left == 3) {
        // The reader follows the steps as they come.
        auto tell = [](const std::string& line) {
            WriteAll(line.data(), line.size());
            std::fflush(stdout);
        };
        kv::CurlFetch::Steps steps;
        steps.connected = [&] { tell("connected\n"); };
        steps.answered = [&](uint64_t length) { tell("answered " + std::to_string(length) + "\n"); };
        steps.received = [&](uint64_t bytes) { tell("received " + std::to_string(bytes) + "\n"); };
        return ExitFor(fetch.FetchToFile(address, argv[i + 2], steps));
    }
    return kUsage;
}
