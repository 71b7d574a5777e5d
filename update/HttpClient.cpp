/*
 * Runs each request in a separate helper process. Run spawns the helper with its stdout on a pipe
 * and polls that pipe, so a cancel is seen within about 100 ms. Each piece it reads goes to a
 * callback, and the helper's exit status is mapped to a result. FetchText collects the output as
 * the body. FetchToFile turns the helper's "step value" lines into DownloadProgress calls and
 * removes partial files when the helper did not finish.
 */
#include "update/HttpClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "update/DownloadProgress.h"

extern char** environ;

namespace kv {

namespace {

constexpr int kPollMs = 100;  // how soon a cancel ends the helper

// An open pipe end, closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

std::string Seconds(std::chrono::seconds s) { return std::to_string(s.count()); }

}  // namespace

HttpClient::HttpClient(Limits limits, const std::atomic<bool>* cancel) : limits_(limits), cancel_(cancel) {}

std::string HttpClient::HelperPath() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The helper is looked for beside the running executable, else in libexec next to its folder.
    // For example, /opt/x/bin gives /opt/x/libexec/keyvane/keyvane-fetch.
    const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    const fs::path beside = dir / "keyvane-fetch";
    if (fs::is_regular_file(beside, ec)) return beside.string();
    return (dir / ".." / "libexec" / "keyvane" / "keyvane-fetch").lexically_normal().string();
}

HttpClient::Result HttpClient::Run(std::vector<std::string> args,
                                   const std::function<bool(std::string_view)>& out) const {
    const std::string helper = HelperPath();
    // The shared timeouts go first, then the request's own arguments. argv points into all, which
    // must outlive posix_spawn.
    std::vector<std::string> all{helper, "--connect", Seconds(limits_.connect), "--stall", Seconds(limits_.stall)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return kFailed;
    Fd read(ends[0]);
    Fd write(ends[1]);
    SpawnActions spawn;
    // The helper's stdin is /dev/null and its stdout is the pipe; stderr, descriptor 2, is kept.
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, write.fd, 1);
    // Nothing of the program's own (its store, sockets, devices) goes with it.
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
    pid_t pid = -1;
    if (posix_spawn(&pid, helper.c_str(), &spawn.actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "keyvane: the download helper %s could not be started\n", helper.c_str());
        return kFailed;
    }
    ::close(write.fd);
    write.fd = -1;

    bool ended = false;  // by us: cancelled, or refused by `out`
    char buffer[16384];
    for (;;) {
        if (cancel_ && cancel_->load()) {
            ended = true;
            break;
        }
        pollfd p{read.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        // A poll error other than an interrupt ends the loop. A timeout or an interrupt comes back
        // round to check the cancel flag.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::read(read.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!out(std::string_view(buffer, static_cast<size_t>(n)))) {
            ended = true;
            break;
        }
    }
    // Only a helper ended by us is killed. Otherwise waitpid waits for it to exit by itself,
    // retrying when interrupted.
    if (ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended || !WIFEXITED(status)) return kFailed;
    // Exit 3 means no internet and 2 means the arguments were refused. 127 is reported as a start
    // failure. A death by signal or any other status is a plain failure.
    switch (WEXITSTATUS(status)) {
        case 0: return kDone;
        case 3: return kNoInternet;
        case 2:
            std::fprintf(stderr, "keyvane: the download helper %s refused its arguments\n", helper.c_str());
            return kFailed;
        case 127: break;
        default: return kFailed;
    }
    std::fprintf(stderr, "keyvane: the download helper %s could not be started\n", helper.c_str());
    return kFailed;
}

HttpClient::Result HttpClient::FetchText(const std::string& address, std::string& text) const {
    text.clear();
    std::string body;
    const Result result =
        Run({"--total", Seconds(limits_.text_total), "--max", std::to_string(limits_.max_text_bytes), "text", address},
            [&](std::string_view piece) {
                body.append(piece);
                // Returning false once the body passes the limit kills the helper, so an oversize
                // text fails.
                return body.size() <= limits_.max_text_bytes;
            });
    if (result == kDone) text = std::move(body);
    return result;
}

HttpClient::Result HttpClient::FetchToFile(const std::string& address, const std::string& file,
                                           DownloadProgress& progress) const {
    progress.Begin();
    bool answered = false;
    std::string line;
    const Result result =
        Run({"--max", std::to_string(limits_.max_file_bytes), "file", address, file}, [&](std::string_view piece) {
            for (const char c : piece) {
                if (c != '\n') {
                    line += c;
                    if (line.size() > 64) return false;  // not the helper's talk
                    continue;
                }
                // Each line is a step word, a space and a number: "received 4096" gives
                // Received(4096). A line without a space gets 0.
                const size_t space = line.find(' ');
                const std::string step = line.substr(0, space);
                const uint64_t value =
                    space == std::string::npos ? 0 : std::strtoull(line.c_str() + space + 1, nullptr, 10);
                if (step == "connected") {
                    progress.Connected();
                } else if (step == "answered" && !answered) {
                    answered = true;
                    progress.Answered();
                    progress.FileCreated(value);
                } else if (step == "received") {
                    progress.Received(value);
                }
                line.clear();
            }
            return true;
        });
    if (result != kDone) {
        // A helper ended part way leaves its temporary file behind.
        ::unlink((file + ".part").c_str());
        ::unlink(file.c_str());
        return result;
    }
    progress.Done();
    return kDone;
}

}  // namespace kv
