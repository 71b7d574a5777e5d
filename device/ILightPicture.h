#pragma once
// The lighting page's keyboard picture as the command sets colour it. Called on the UI
// thread only: the command sets reach it through PageBridge, which posts.
#include <cstdint>
#include <span>

#include "device/LegacyReports.h"

namespace kv {

class ILightPicture {
public:
    virtual ~ILightPicture() = default;
    virtual void SetAllKeysColour(uint32_t colour) = 0;
    virtual void SetKeyColour(int key_code, uint32_t colour) = 0;
    virtual void SetLightModeColor(int mode, int colour) = 0;
    // Many keys at once, drawn together.
    virtual void SetKeyColours(std::span<const KeyColour> colours) {
        for (const KeyColour& c : colours) SetKeyColour(c.key_code, c.colour);
    }
};

}  // namespace kv
