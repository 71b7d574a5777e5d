#pragma once
// The screen mode's sampler as the live step drives it (ScreenLight says what each call does).
// Built into the live module (see LiveModule).
#include <cstdint>
#include <string>

namespace kv {

class IScreenEngine {
public:
    virtual ~IScreenEngine() = default;

    virtual void Start(int columns, int rows) = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool Active() const = 0;
    virtual void RequestSample() = 0;
    virtual uint64_t Samples() const = 0;
    // Cell (column x, row y), 0x00BBGGRR.
    virtual uint32_t Cell(int x, int y) const = 0;
    virtual bool Available() const = 0;
    virtual std::string Unavailable() const = 0;
};

}  // namespace kv
