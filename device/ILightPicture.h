#pragma once
// The lighting page's keyboard picture as the command sets colour it. Called on the UI
// thread only: the command sets reach it through PageBridge, which posts.
#include <cstdint>

namespace kv {

class ILightPicture {
public:
    virtual ~ILightPicture() = default;
    virtual void SetAllKeysColour(uint32_t colour) = 0;
    virtual void SetKeyColour(int key_code, uint32_t colour) = 0;
    virtual void SetLightModeColor(int mode, int colour) = 0;
};

}  // namespace kv
