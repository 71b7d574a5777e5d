#include "lighting/SampleWindow.h"

#include <algorithm>

namespace kv {

void SampleWindow::Feed(std::span<const float> values, int frames, int amplitude) {
    if (frames <= 0) return;
    // The group count follows the frame count, not the channel count, so a mono packet of
    // fewer than 4 * groups values would be read past its end: only whole groups it holds.
    const size_t groups = std::min(static_cast<size_t>((frames - 1) / 4 + 1), values.size() / 4);
    // Every group shifts the window two places; groups that would be shifted out again
    // within this packet are skipped, and the window moves once.
    const size_t kept = std::min(groups, size_t{kSize / 2});
    const size_t shift = 2 * kept;
    std::copy(values_.begin() + shift, values_.end(), values_.begin());
    float* out = values_.data() + kSize - shift;
    const float gain = 0.25f * 2 * static_cast<float>(amplitude);
    for (size_t g = groups - kept; g < groups; ++g) {
        const float* four = values.data() + 4 * g;
        const float v = (four[0] + four[1] + four[2] + four[3]) * gain;
        *out++ = v;
        *out++ = v;
    }
}

}  // namespace kv
