#pragma once
// A private PulseAudio server for the sound capture tests and benchmarks: its own socket,
// runtime folder and home in a temp folder, and null sinks to play into, so nothing of the
// desktop's sound is touched. Tones are played by the server itself (module-sine).
#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {

class PulseServer {
public:
    // The null sinks it starts with; the first is the default output.
    explicit PulseServer(std::vector<std::string> sinks = {"kv_a", "kv_b"});
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and waits until it answers; false when it did not within 10 s. After
    // Kill it starts again on the same socket, with the same sinks and no tones.
    bool Start();
    // Ends it with `signal`; SIGKILL leaves it no time to say goodbye to its clients.
    void Kill(int signal = SIGKILL);
    pid_t Pid() const { return pid_; }

    // "unix:<socket>", what PULSE_SERVER takes.
    std::string Address() const;
    // The runtime folder and home it runs with; a client of it may use them too.
    std::string RuntimeDir() const;
    std::string Home() const;

    // pactl against this server.
    ToolResult Pactl(const std::vector<std::string>& args) const;
    // A sine tone of `hz` played into `sink` (amplitude 0.5); false when it could not start.
    bool PlayTone(const std::string& sink, int hz) const;
    bool SetDefaultSink(const std::string& sink) const;
    // Commands for the server's own command line, one a line, carried out one after the other
    // without waiting for anything in between.
    ToolResult Pacmd(const std::string& commands) const;
    // Ends a recording stream as the server's own command line does (pactl cannot).
    bool KillSourceOutput(int index) const;
    // The indexes of the recording streams connected now.
    std::vector<int> SourceOutputs() const;

private:
    TempDir dir_;
    std::vector<std::string> sinks_;
    pid_t pid_ = -1;
};

}  // namespace kv::test
