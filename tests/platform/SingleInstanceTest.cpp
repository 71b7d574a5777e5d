/*
 * Tests that two kv::SingleInstance objects with the same software name and folder yield one
 * primary, and that a second instance's Raise and Quit requests reach the primary's signals. They
 * also check that a lock and socket left by a SIGKILLed process do not block the next start, that
 * a folder is chosen from HOME and the XDG variables, and that without one the instance runs
 * alone. Send blocks, so the tests run it on another thread while Pump turns this thread's event
 * loop, which lets the primary answer. Holder runs single_instance_holder as a separate process
 * and reads its stdout.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <future>
#include <string>

#include "platform/SingleInstance.h"
#include "tests/platform/CoreApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using kv::test::ScopedEnv;
using kv::test::TempDir;

// Each test calls this first, so a QCoreApplication exists before any SingleInstance is built or
// any events are processed.
QCoreApplication& App() { return kv::test::CoreApp(); }

// Runs the event loop until the future is ready (the request is answered by this thread).
template <typename T>
T Pump(std::future<T>& f) {
    // Waits in 5 ms slices and processes events between them, because Send on the other thread is
    // answered here. After 5000 ms the loop stops and f.get() waits for Send to return on its own.
    QElapsedTimer t;
    t.start();
    while (f.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    return f.get();
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    // Returns 07777 when lstat fails, a value outside the 0777 range, so a missing path never
    // matches a real permission; the last test uses this to show that a file is absent.
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

// Another process holding the single instance, which the test can kill.
class Holder {
public:
    // If pipe fails, both pid_ and out_ stay -1. A child whose exec fails exits with 127, and
    // FirstLine then sees end-of-file instead of a line.
    Holder(const std::string& name, const std::string& dir) {
        const std::string program = std::string(KEYVANE_BIN_DIR) + "/single_instance_holder";
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(program.c_str(), program.c_str(), name.c_str(), dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent closes its write end and keeps only the read end, so a read sees end-of-file
        // once the child dies.
        out_ = fds[0];
    }
    ~Holder() {
        // Kills and reaps the child before closing the pipe.
        Kill();
        if (out_ >= 0) ::close(out_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // The first line the child printed; empty when it printed none within a generous deadline.
    std::string FirstLine() {
        std::string text;
        char c;
        // Reads one byte at a time and stops at the newline, on a 20 s poll timeout, at
        // end-of-file or on a read error.
        pollfd p{out_, POLLIN, 0};
        while (::poll(&p, 1, 20000) > 0 && ::read(out_, &c, 1) == 1 && c != '\n') text += c;
        return text;
    }
    // SIGKILL, as a crash or an out-of-memory kill ends it: nothing is cleaned up.
    void Kill() {
        // The check on pid_ covers a failed or never-started fork. Setting pid_ to -1 afterwards
        // makes the destructor's second Kill do nothing.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

}  // namespace

TEST(SingleInstance, SecondStartFindsTheFirstAndAsksItToRaiseOrQuit) {
    App();
    TempDir dir("kv-instance");
    const QString folder = QString::fromStdString(dir.path());
    kv::SingleInstance first("Keyvane", folder);
    ASSERT_TRUE(first.TryBecomePrimary());
    int raised = 0, quits = 0;
    QObject::connect(&first, &kv::SingleInstance::RaiseRequested, [&] { ++raised; });
    QObject::connect(&first, &kv::SingleInstance::QuitRequested, [&] { ++quits; });

    kv::SingleInstance second("Keyvane", folder);
    EXPECT_FALSE(second.TryBecomePrimary());
    // Runs Send on another thread because the primary only answers while this thread processes
    // events; a direct call would wait with the loop stopped.
    auto raise = std::async(std::launch::async, [&] { return second.Send(kv::SingleInstance::Request::Raise); });
    EXPECT_TRUE(Pump(raise));
    auto quit = std::async(std::launch::async, [&] { return second.Send(kv::SingleInstance::Request::Quit); });
    EXPECT_TRUE(Pump(quit));
    // Delivers any signal emission still queued before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(quits, 1);

    // Another software name is another program.
    kv::SingleInstance other("Other", folder);
    EXPECT_TRUE(other.TryBecomePrimary());
}

TEST(SingleInstance, NobodyListeningMeansTheRequestFails) {
    App();
    TempDir dir("kv-instance");
    kv::SingleInstance lone("Keyvane", QString::fromStdString(dir.path()));
    // No instance ever became primary here, so the request fails within its 200 ms timeout.
    EXPECT_FALSE(lone.Send(kv::SingleInstance::Request::Quit, 200));
}

TEST(SingleInstance, LockAndSocketOfAKilledInstanceDoNotStopTheNextStart) {
    App();
    TempDir dir("kv-instance");
    const QString folder = QString::fromStdString(dir.path());
    const std::string lock = dir.path() + "/Keyvane.lock";
    const std::string socket = dir.path() + "/Keyvane.sock";
    // Each round starts over what the killed holder of the round before left behind.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A holder is created and destroyed in each round; it is already killed by then, so its
        // destructor only closes the pipe.
        Holder holder("Keyvane", dir.path());
        ASSERT_EQ(holder.FirstLine(), "primary");

        kv::SingleInstance probe("Keyvane", folder);
        EXPECT_FALSE(probe.TryBecomePrimary());
        EXPECT_TRUE(probe.Send(kv::SingleInstance::Request::Raise)) << "the holder answers";

        holder.Kill();
        EXPECT_EQ(::access(lock.c_str(), F_OK), 0) << "a kill leaves the lock file";
        EXPECT_EQ(::access(socket.c_str(), F_OK), 0) << "a kill leaves the socket file";
        // The socket file still exists, but with its owner dead the request fails within 500 ms.
        EXPECT_FALSE(probe.Send(kv::SingleInstance::Request::Raise, 500)) << "nobody answers a dead instance";
    }
    kv::SingleInstance next("Keyvane", folder);
    EXPECT_TRUE(next.TryBecomePrimary());
    kv::SingleInstance later("Keyvane", folder);
    EXPECT_FALSE(later.TryBecomePrimary());
    auto raise = std::async(std::launch::async, [&] { return later.Send(kv::SingleInstance::Request::Raise); });
    EXPECT_TRUE(Pump(raise));
}

TEST(SingleInstance, MeetsOnlyInAFolderOfTheUsersOwn) {
    App();
    TempDir home("kv-home");
    TempDir shared("kv-shared");
    ::chmod(shared.path().c_str(), 01777);  // like /tmp
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    const QString ownFolder = QString::fromStdString(home.path() + "/.cache/Keyvane-runtime");
    // Two cases: XDG_RUNTIME_DIR unset, and set to a world-writable sticky folder. Both must lead
    // to the same folder under HOME/.cache with mode 0700.
    for (const std::optional<std::string>& runtime : {std::optional<std::string>(), std::optional(shared.path())}) {
        SCOPED_TRACE(runtime ? "XDG_RUNTIME_DIR shared" : "XDG_RUNTIME_DIR unset");
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
        kv::SingleInstance first("Keyvane");
        EXPECT_EQ(first.Base(), ownFolder + "/Keyvane");
        ASSERT_TRUE(first.TryBecomePrimary());
        EXPECT_EQ(ModeOf(ownFolder), 0700u);
        EXPECT_EQ(ModeOf(ownFolder + "/Keyvane.sock") & 077, 0u) << "the socket is for the owner only";
        kv::SingleInstance second("Keyvane");
        EXPECT_FALSE(second.TryBecomePrimary());
    }
    // 07777 means lstat failed, so no lock file was made in the shared folder.
    EXPECT_EQ(ModeOf(QString::fromStdString(shared.path() + "/Keyvane.lock")), 07777u)
        << "nothing in the shared folder";
}

TEST(SingleInstance, WithNoPrivateFolderRunsAloneAndReachesNobody) {
    App();
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    kv::SingleInstance lone("Keyvane");
    EXPECT_TRUE(lone.Base().isEmpty());
    // With HOME and both XDG variables unset, Base is empty. The instance still reports itself
    // primary, but a Send reaches nobody.
    EXPECT_TRUE(lone.TryBecomePrimary());
    EXPECT_FALSE(lone.Send(kv::SingleInstance::Request::Raise, 200));
}
