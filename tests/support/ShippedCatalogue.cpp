/*
 * Reads the shipped configuration through the same ReadFull path as the program. It uses a sink
 * that passes each supported device on to the keyboard and drops every other callback.
 */
#include "tests/support/ShippedCatalogue.h"

#include "app/ICatalogueSink.h"
#include "tests/support/KbsimProcess.h"

namespace kv::test {

namespace {
struct KeyboardSink : ICatalogueSink {
    explicit KeyboardSink(HidKeyboard& k) : keyboard(k) {}
    HidKeyboard& keyboard;
    void AddDevice(const std::string&, int, int, int, bool) override {}
    void AddSupportedDevice(int vid, int pid, const std::string& name, int type, int mode,
                            const std::string& iface) override {
        keyboard.AddSupportedDevice(vid, pid, name, type, mode, iface);
    }
    void SetVersionLabel(const std::string&) override {}
    void SetNoticeLabel(const std::string&) override {}
    void SelectKeyboardModel(int) override {}
    void RegisterDeviceNotifications() override {}
};
}  // namespace

bool ReadShippedCatalogue(SoftwareConfig& config, HidKeyboard& keyboard) {
    KeyboardSink sink(keyboard);
    config.ReadFull(KbsimProcess::ShippedConfig(), sink);
    // An empty mode list counts as failure.
    return !config.ModeList().empty();
}

}  // namespace kv::test
