/*
 * Serves test files over HTTP on a loopback port from a server thread, and builds ZIP archives and
 * minisign signatures for the update tests. Routes, per-path request headers and counts live in
 * maps under one mutex: Serve writes them on the test thread, and the handler uses them on the
 * server thread. The destructor sets stopping_ before stopping the server, so a stalled response
 * ends and the thread can be joined.
 */
#include "tests/support/LocalHttpServer.h"

#include <httplib.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/Spawn.h"

namespace kv::test {

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {
    // A single catch-all GET handler records headers and counts before looking up the route, so
    // requests to unserved paths are counted too and get 404.
    server_->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        Route route;
        {
            std::lock_guard lock(mutex_);
            auto& h = headers_[req.path];
            h.clear();
            for (const auto& [k, v] : req.headers) h[k] = v;
            ++counts_[req.path];
            auto it = routes_.find(req.path);
            if (it == routes_.end()) {
                res.status = 404;
                return;
            }
            // The route is copied out so the body is sent without holding the lock.
            route = it->second;
        }
        if (route.mode == Mode::WithLength) {
            res.set_content(route.body, "application/octet-stream");
            return;
        }
        // The body is shared because the provider keeps being called after the handler returns.
        auto body = std::make_shared<std::string>(route.body);
        const bool stall = route.mode == Mode::Stall;
        res.set_chunked_content_provider("application/octet-stream",
                                         [this, body, stall](size_t offset, httplib::DataSink& sink) {
                                             if (stall) {
                                                 // Only the first call writes "PK", the opening bytes
                                                 // of a ZIP file. Returning false once stopping_ is
                                                 // set ends the response.
                                                 if (offset == 0) sink.write("PK", 2);
                                                 // Sends nothing more until the server stops.
                                                 while (!stopping_)
                                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                 return false;
                                             }
                                             // The body goes out in 4000-byte pieces: 10000 bytes
                                             // are sent as 4000, 4000 and 2000, with done() at
                                             // offset 8000.
                                             const size_t piece = std::min<size_t>(4000, body->size() - offset);
                                             if (piece) sink.write(body->data() + offset, piece);
                                             if (offset + piece >= body->size()) sink.done();
                                             return true;
                                         });
    });
    // Port picked from the free ones on the loopback address.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // The constructor waits until the server runs, so requests made right after it returns find a
    // listener.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LocalHttpServer::~LocalHttpServer() {
    stopping_ = true;
    server_->stop();
    thread_.join();
}

std::string LocalHttpServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void LocalHttpServer::Serve(const std::string& path, std::string body, Mode mode) {
    std::lock_guard lock(mutex_);
    // Keys carry a leading '/' to match req.path. Serving a path again replaces the earlier route.
    routes_["/" + path] = Route{std::move(body), mode};
}

// The handler clears a path's headers on each request, so these belong to the last request. Names
// match exactly as sent, since the copy is a plain std::map.
std::string LocalHttpServer::Header(const std::string& path, const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = headers_.find("/" + path);
    if (it == headers_.end()) return {};
    auto h = it->second.find(name);
    return h == it->second.end() ? std::string() : h->second;
}

int LocalHttpServer::Requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find("/" + path);
    return it == counts_.end() ? 0 : it->second;
}

std::string ZipMaker::Make(const std::vector<Entry>& entries) {
    // mkstemp reserves a unique file, which is closed so minizip can create the archive at that
    // name.
    char name[] = "/tmp/kv-zip-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return {};
    ::close(fd);
    zipFile zip = zipOpen64(name, APPEND_STATUS_CREATE);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        // The Unix mode sits in the high 16 bits, so 0100644 becomes 0100644 << 16.
        info.external_fa = static_cast<uLong>(e.mode) << 16;
        // Made on Unix (3), so the mode in the external attributes counts.
        zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                (3 << 8) | 20, 0, 0);
        zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    // The archive is read back and the file unlinked. An empty string means mkstemp failed.
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ::unlink(name);
    return bytes.str();
}

MinisignKey::MinisignKey(const std::string& folder) : folder_(folder) {
    // -W makes a key without a password and -f overwrites any existing key pair.
    const ToolResult made =
        RunTool({"/usr/bin/minisign", "-G", "-W", "-f", "-p", folder_ + "/key.pub", "-s", folder_ + "/key.sec"});
    if (made.code != 0) {
        std::fprintf(stderr, "minisign -G failed: %s\n", made.out.c_str());
        return;
    }
    std::ifstream in(folder_ + "/key.pub");
    std::string line;
    // The public key is the last non-empty line not starting with "untrusted comment:". It stays
    // empty when generation failed, so Ok() is false.
    while (std::getline(in, line))
        if (!line.empty() && line.rfind("untrusted comment:", 0) != 0) public_key_ = line;
}

std::string MinisignKey::Sign(const std::string& bytes, bool legacy) const {
    const std::string file = folder_ + "/to-sign";
    // The same file name is overwritten on each call, and the signature lands beside it.
    std::ofstream(file, std::ios::binary) << bytes;
    std::vector<std::string> args = {"/usr/bin/minisign", "-S", "-s", folder_ + "/key.sec", "-m", file, "-x",
                                     file + ".minisig"};
    // -l asks for the legacy signature form. The result is empty when signing fails.
    if (legacy) args.push_back("-l");
    if (RunTool(args).code != 0) return {};
    std::ifstream in(file + ".minisig", std::ios::binary);
    std::stringstream sig;
    sig << in.rdbuf();
    return sig.str();
}

}  // namespace kv::test
