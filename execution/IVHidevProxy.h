#pragma once
// Writes one report of a virtual device channel.
#include <cstdint>
#include <span>

namespace kv {

class IVHidevProxy {
public:
    virtual ~IVHidevProxy() = default;
    virtual bool WriteReport(std::span<const uint8_t> data, uint8_t reportId) = 0;
};

}  // namespace kv
