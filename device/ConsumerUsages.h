#pragma once
// The consumer-page usages (0x0C) of the media and browser function codes 232..249; 0 for
// any other code.
namespace kv {

constexpr int ConsumerUsageOf(int code) {
    constexpr int kUsages[] = {0x183, 0xEA,  0xE9,  0xE2,  0xB7,  0xB6,  0xCD,  0xB5,  0x18A,
                               0x223, 0x192, 0x224, 0x225, 0x226, 0x227, 0x221, 0x22A, 0x194};
    return code >= 232 && code <= 249 ? kUsages[code - 232] : 0;
}

}  // namespace kv
