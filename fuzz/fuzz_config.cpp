// Feeds arbitrary bytes to the configuration reader (start-up name read and full read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/SoftwareConfig.h"

namespace {

// Counts what the full read passes on to the catalogue, and aborts when a version label or model
// selection breaks the checks below.
class CountingSink : public kv::ICatalogueSink {
public:
    size_t devices = 0;
    size_t supported = 0;
    int selections = 0;
    int registrations = 0;
    void AddDevice(const std::string&, int, int, int, bool) override { ++devices; }
    void AddSupportedDevice(int, int, const std::string&, int, int, const std::string&) override { ++supported; }
    void SetVersionLabel(const std::string& text) override {
        // rfind at position 0 is a prefix test: the label must start with "Ver: ".
        if (text.rfind("Ver: ", 0) != 0) std::abort();
    }
    void SetNoticeLabel(const std::string&) override {}
    void SelectKeyboardModel(int type) override {
        // Only model type 201 may be selected; any other type aborts so that the fuzzer reports
        // the input.
        if (type != 201) std::abort();
        ++selections;
    }
    void RegisterDeviceNotifications() override { ++registrations; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)kv::SoftwareConfig::ParseSoftwareName(bytes);

    kv::SoftwareConfig config;
    CountingSink sink;
    // The same bytes are read twice, once for the name alone and once in full with the counting
    // sink.
    config.ParseFull(bytes, sink);
    // Every list entry was handed on, and the selection and registration always happen once.
    if (sink.devices != config.KeyboardList().size() || sink.supported != config.ModeList().size()) std::abort();
    if (sink.selections != 1 || sink.registrations != 1) std::abort();
    for (const kv::CatalogueEntry& e : config.ModeList()) {
        // Whatever the bytes say, mode entries must keep non-negative ids and mode, and
        // spare_index must stay -1.
        if (e.vendor_id < 0 || e.product_id < 0 || e.mode < 0 || e.spare_index != -1) std::abort();
    }
    return 0;
}
