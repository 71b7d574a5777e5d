#pragma once
// The Qt side of the widget tests: one application per test process with the generated skins,
// and waiting inside the event loop.
#include <functional>

namespace kv::test {

// The QApplication of the test process, made on first use.
void EnsureApp();
// Runs the event loop until pred holds or the time is up; pred's last answer.
bool SpinUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

}  // namespace kv::test
