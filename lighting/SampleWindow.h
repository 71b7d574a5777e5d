#pragma once
// The last 512 values of the captured sound, downmixed the way the music visualiser always
// has: each group of four consecutive floats becomes one value, appended twice.
#include <array>
#include <span>

namespace kv {

class SampleWindow {
public:
    static constexpr int kSize = 512;

    // values: one captured packet as the sound server delivers it (interleaved floats);
    // frames: the packet's frame count. Takes ((frames - 1) div 4) + 1 groups of four values
    // from the packet's start, whatever the channel count, each appended as
    // (sum of the four) * 0.25 * 2 * amplitude, twice.
    void Feed(std::span<const float> values, int frames, int amplitude);

    const std::array<float, kSize>& Values() const { return values_; }

private:
    std::array<float, kSize> values_{};
};

}  // namespace kv
