#pragma once
// The --show window: the keyboard drawn with its current light, its state in words, a plug
// switch, and keys that can be pressed with the mouse. The server runs on its own thread.
#include <string>

namespace kv {

class SimServer;
class SimKeyboard;

// Runs the window until it is closed or the server stops (quit, SIGINT/SIGTERM on
// signal_fd); returns the exit code. layout_path may be empty (a plain grid is drawn).
int RunShowWindow(int argc, char** argv, SimServer& server, SimKeyboard& keyboard, int signal_fd,
                  const std::string& layout_path);

}  // namespace kv
