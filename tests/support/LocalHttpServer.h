#pragma once
// An HTTP server on 127.0.0.1 for the update tests (cpp-httplib on a thread of its own): files
// served whole with a Content-Length, or in chunks without one, or a server that answers and
// then stops sending. Records the headers of each request.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kv::test {

class LocalHttpServer {
public:
    enum class Mode { WithLength, Chunked, Stall };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string Base() const;
    void Serve(const std::string& path, std::string body, Mode mode = Mode::WithLength);
    // Headers of the last request of a path ("" when none came).
    std::string Header(const std::string& path, const std::string& name) const;
    int Requests(const std::string& path) const;

private:
    struct Route {
        std::string body;
        Mode mode;
    };
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, std::map<std::string, std::string>> headers_;
    std::map<std::string, int> counts_;
};

// A ZIP archive built in memory (minizip's writer): entries with their Unix mode.
class ZipMaker {
public:
    struct Entry {
        std::string name;
        std::string data;
        unsigned mode = 0100644;  // 0120777 makes a link whose target is `data`
    };
    static std::string Make(const std::vector<Entry>& entries);
};

// The maker's side of the signatures, with Debian's minisign: a key pair without a password
// in a folder, and detached signatures (prehashed, or the legacy form).
class MinisignKey {
public:
    explicit MinisignKey(const std::string& folder);
    bool Ok() const { return !public_key_.empty(); }
    // The base64 line of the public key, as config.xml holds it.
    const std::string& PublicKey() const { return public_key_; }
    // The .minisig text for these bytes; empty on failure.
    std::string Sign(const std::string& bytes, bool legacy = false) const;

private:
    std::string folder_;
    std::string public_key_;
};

}  // namespace kv::test
