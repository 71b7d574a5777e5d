/*
 * Wraps a SimKeyboard and the SimServer that serves it from a folder for the length of a test.
 * Construction starts the server, plugs the keyboard and runs the server loop on its own thread.
 * Destruction stops the server and then joins that thread.
 */
#pragma once
// One simulated keyboard served on its own thread, in this process; `prepare` runs before it
// is plugged.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "tools/kbsim/SimKeyboard.h"
#include "tools/kbsim/SimServer.h"

namespace kv::test {

struct ServedKeyboard {
    explicit ServedKeyboard(const std::string& folder, const std::string& name = "kb0", uint16_t pid = 0x0907,
                            const std::function<void(SimKeyboard&)>& prepare = nullptr)
        : keyboard(name, FirmwareIdentity{201, 0, 0x1EA7, pid, 0x0105}), server(folder, keyboard) {
        if (prepare) prepare(keyboard);
        std::string error;
        started = server.Start(&error);
        EXPECT_TRUE(started) << error;
        // When start fails, the test is marked failed and no thread is made, but the destructor
        // still calls Stop.
        if (!started) return;
        server.Plug();
        thread = std::thread([this] { server.Run(); });
    }
    ~ServedKeyboard() {
        // Stop comes before join, since Run on the thread only returns once the server is stopped.
        server.Stop();
        if (thread.joinable()) thread.join();
    }
    ServedKeyboard(const ServedKeyboard&) = delete;
    ServedKeyboard& operator=(const ServedKeyboard&) = delete;

    // Declared before server, so it is built first and is still alive while server is destroyed.
    SimKeyboard keyboard;
    SimServer server;
    std::thread thread;
    bool started = false;
};

}  // namespace kv::test
