#include "update/CurlFetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace kv {

namespace {

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Holds one transfer's state, shared between the Fetch call and OnData through the WRITEDATA
// pointer. With text set, the data is collected in memory; otherwise it is written to fd.
struct Transfer {
    uint64_t max_bytes = 0;
    uint64_t received = 0;
    bool too_large = false;
    bool write_failed = false;
    std::string* text = nullptr;
    int fd = -1;
    const CurlFetch::Steps* steps = nullptr;
    CURL* curl = nullptr;
    bool told_length = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Returning less than was offered makes libcurl abort with a write error, so the limit ends
    // the transfer. With a limit of 100 and 90 received, a 20-byte chunk is refused.
    if (t.received + n > t.max_bytes) {
        t.too_large = true;
        return 0;
    }
    if (t.steps && !t.told_length) {
        // The answer's headers are in: the server answered, the length is known.
        t.told_length = true;
        curl_off_t length = -1;
        curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // A missing or unknown length, which libcurl gives as -1, is reported as 0.
        t.steps->answered(length > 0 ? static_cast<uint64_t>(length) : 0);
    }
    if (t.text) {
        t.text->append(data, n);
    } else {
        // write may take fewer bytes than asked, so this loops until the whole chunk is on disk.
        for (size_t off = 0; off < n;) {
            const ssize_t w = ::write(t.fd, data + off, n - off);
            if (w <= 0) {
                t.write_failed = true;
                return 0;
            }
            off += static_cast<size_t>(w);
        }
    }
    t.received += n;
    if (t.steps) t.steps->received(t.received);
    return n;
}

// The settings every request shares; headers must outlive the transfer.
Curl Prepare(const std::string& address, const HttpLimits& limits, Transfer& t, HeaderList& headers) {
    InitCurl();
    Curl curl(curl_easy_init());
    if (!curl) return curl;
    CURL* c = curl.get();
    t.curl = c;
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, HttpClient::kUserAgent);
    // A fresh answer every time, from the server, past any cache on the way.
    headers.reset(curl_slist_append(nullptr, "Accept: */*"));
    curl_slist_append(headers.get(), "Cache-Control: no-cache");
    curl_slist_append(headers.get(), "Pragma: no-cache");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    // FAILONERROR turns an HTTP status of 400 or more into a failed perform, so an error page is
    // never taken as the body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
    // A rate under 1 byte per second for the stall time aborts the transfer, which ends it when
    // the server stops sending.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // This lets libcurl refuse up front a body whose announced size is over the limit; OnData
    // still checks the bytes actually received.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_bytes));
    return curl;
}

}  // namespace

HttpClient::Result CurlFetch::FetchText(const std::string& address, std::string& text) const {
    text.clear();
    Transfer t;
    t.max_bytes = limits_.max_text_bytes;
    std::string body;
    t.text = &body;
    HeaderList headers;
    Curl curl = Prepare(address, limits_, t, headers);
    if (!curl) return HttpClient::kNoInternet;
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(limits_.text_total.count()));
    if (curl_easy_perform(curl.get()) != CURLE_OK) return HttpClient::kFailed;
    text = std::move(body);
    return HttpClient::kDone;
}

HttpClient::Result CurlFetch::FetchToFile(const std::string& address, const std::string& file,
                                          const Steps& steps) const {
    Transfer t;
    t.max_bytes = limits_.max_file_bytes;
    t.steps = &steps;
    HeaderList headers;
    Curl curl = Prepare(address, limits_, t, headers);
    if (!curl) return HttpClient::kNoInternet;
    steps.connected();
    const std::string part = file + ".part";
    ::unlink(file.c_str());
    ::unlink(part.c_str());
    t.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (t.fd < 0) return HttpClient::kFailed;
    const CURLcode rc = curl_easy_perform(curl.get());
    const bool closed = ::close(t.fd) == 0;
    if (rc != CURLE_OK || !closed || t.write_failed) {
        ::unlink(part.c_str());
        return HttpClient::kFailed;
    }
    // With an empty body OnData never ran, so answered is told here to keep the order of the
    // steps.
    if (!t.told_length) steps.answered(0);  // an empty answer
    if (::rename(part.c_str(), file.c_str()) != 0) {
        ::unlink(part.c_str());
        return HttpClient::kFailed;
    }
    return HttpClient::kDone;
}

}  // namespace kv
