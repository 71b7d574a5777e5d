/*
 * Starts a dbus-daemon on a socket in its own temp folder, using a config written there. Its
 * address comes from the daemon itself: the daemon prints it into a pipe. The constructor blocks
 * until a full line arrives or the pipe closes.
 */
#include "tests/support/PrivateBus.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "tests/support/Spawn.h"

extern char** environ;

namespace kv::test {

PrivateBus::PrivateBus(const std::string& type, const std::string& serviceDir) {
    const std::string config = dir_.path() + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n  <type>"
                          << type << "</type>\n  <listen>unix:path=" << dir_.path()
                          << "/socket</listen>\n  <auth>EXTERNAL</auth>\n"
                          << (serviceDir.empty() ? "" : "  <servicedir>" + serviceDir + "</servicedir>\n")
                          << "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
                             "</busconfig>\n";
    int fds[2];
    // If the pipe cannot be made, no daemon is started and Address stays empty.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork",
                                     "--print-address=3"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's fd 3 is the pipe's write end. dup2 clears close-on-exec on that copy, so
    // --print-address=3 writes into the pipe.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // A failed spawn is marked with -1, which also skips the read loop.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Closing the parent's write end first lets read see end of file if the daemon exits without
    // printing; the newline itself is not kept.
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(fds[0]);
}

PrivateBus::~PrivateBus() { EndProcess(pid_); }

}  // namespace kv::test
