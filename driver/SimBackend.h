#pragma once
// The simulator backend: keys from the keyboard simulator, the virtual device a simulator
// interface whose input reports live in the report log only.
#include <string>

#include "driver/SimKeySource.h"
#include "driver/SimVirtualDevice.h"
#include "driver/VhidBackend.h"

namespace kv::vhid {

class SimBackend : public VhidBackend {
public:
    SimBackend(std::string folder, std::string keyboard, Hooks hooks);

    void Prepare() override { keys_.ConnectNow(1000); }
    bool Start(std::string* error) override { return device_.Start(error); }
    void Stop() override { device_.Stop(); }
    void Tick() override { keys_.Tick(); }
    void AddKeysTo(PollSet& set) override { keys_.AddTo(set); }
    void AddDeviceTo(PollSet& set) override { device_.AddTo(set); }
    int TimeoutMs() const override { return keys_.TimeoutMs(); }
    void Write(const InputReport&) override {}
    GrabState Grab() const override;
    bool SourcePresent() const override { return keys_.Connected(); }
    std::string Describe() const override;

private:
    std::string folder_;
    std::string keyboard_;
    SimKeySource keys_;
    SimVirtualDevice device_;
};

}  // namespace kv::vhid
