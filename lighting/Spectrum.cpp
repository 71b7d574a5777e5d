#include "lighting/Spectrum.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kv {

const std::array<float, Spectrum::kNormalised>& Spectrum::Normalisation() {
    static const auto factors = [] {
        std::array<float, kNormalised> n{};
        for (int i = 0; i < kNormalised; ++i) n[i] = static_cast<float>(0.04 + 0.5 * i / 256);
        return n;
    }();
    return factors;
}

void Spectrum::Decay(int percent) {
    const float keep = static_cast<float>(percent) / 100;
    for (float& c : columns_) c *= keep;
}

void Spectrum::Raise(std::span<float> packed) {
    assert(packed.size() >= kNormalised);
    packed[0] = packed[2];
    const auto& n = Normalisation();
    for (int i = 0; i < kNormalised; ++i) packed[i] *= n[i];
    for (int k = 0; k < kBins; ++k) {
        // Bin 0's pair is its real part and, in the imaginary place, bin 256's real part.
        const float m = std::hypot(packed[2 * k], packed[2 * k + 1]);
        float& column = columns_[4 * k];
        // m == 0 gives log10(0) = -inf, which never rises above a column; a NaN from a NaN
        // sample fails the comparison too, so only finite values reach the picture.
        const float v = std::min(0.5f * std::log10(1.1f * m) + 0.9f * m, 1.0f);
        if (v > column) column = v;
        if (column < 0) column = 0;
        columns_[4 * k + 1] = columns_[4 * k + 2] = columns_[4 * k + 3] = column;
    }
}

void Spectrum::Smooth(int width) {
    const int w = std::clamp(width, 0, kColumns / 2 - 1);
    auto mean = [this](int first, int last) {
        float sum = 0;
        for (int i = first; i <= last; ++i) sum += columns_[i];
        return sum / static_cast<float>(last - first + 1);
    };
    for (int i = 0; i < w; ++i) {
        columns_[i] = mean(0, i + w);
        columns_[kColumns - 1 - i] = mean(kColumns - 1 - i - w, kColumns - 1);
    }
    // The middle pass stops at 255 - w - 1, as it always has: column 255 - w keeps the value
    // it had, unsmoothed.
    for (int i = w; i < kColumns - 1 - w; ++i) columns_[i] = mean(i - w, i + w);
}

}  // namespace kv
