#pragma once
// The program's side of keyvanectl: a request line in, a reply line out, on the UI thread.
// The command table says which page takes a command; the page carries it out through its own
// paths (the same store calls, jobs and key filter applies as its controls), so the window
// only routes. The status is gathered here from the window and the pages.
#include <string>

namespace kv {

class KeyboardDlg;

namespace control {
struct Reply;
struct Request;
}  // namespace control

class ControlCommands {
public:
    explicit ControlCommands(KeyboardDlg& window) : window_(window) {}

    std::string Handle(const std::string& line);

private:
    void Answer(const control::Request& request, control::Reply& reply);
    void Status(const control::Request& request, control::Reply& reply);

    KeyboardDlg& window_;
};

}  // namespace kv
