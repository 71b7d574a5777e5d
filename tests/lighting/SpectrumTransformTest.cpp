/*
 * Checks SpectrumTransform against plain double-precision references: its window against a stored
 * table, and Run's packed output against a direct DFT of the same windowed 512 samples.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "lighting/SpectrumTransform.h"
#include "tests/lighting/ExpectedTables.h"

namespace kv {
namespace {

TEST(SpectrumTransform, HannWindowMatchesTheIndependentTable) {
    const auto& window = SpectrumTransform::Window();
    for (const auto& row : test::ExpectedTables::Committed().Rows("window")) {
        EXPECT_NEAR(window[static_cast<int>(row[0])], row[1], 1e-7) << row[0];
    }
}

// Against a plain DFT in double precision of the same windowed samples: every packed place
// holds the bin and part it should, scaled by 1 / 512.
TEST(SpectrumTransform, PackedLayoutMatchesAPlainDft) {
    // A fixed seed makes the samples the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-50.0f, 50.0f);
    std::array<float, 512> samples{};
    for (float& s : samples) s = sample(random);
    // At i = 3 the reference window is (1 - cos(2π·3/256)) / 2, about 0.0013, so the 400 spike
    // adds about 0.54 if windowed and 400 if not.
    samples[3] += 400.0f;  // something a window mistake would show

    std::array<double, 512> windowed{};
    for (int i = 0; i < 512; ++i) {
        // Hann rises and falls over the first 256 samples only; samples 256 to 511 keep weight 1.
        const double w = i < 256 ? (1 - std::cos(2 * std::numbers::pi * i / 256)) / 2 : 1.0;
        windowed[i] = samples[i] * w;
    }
    auto dft = [&](int k) {
        std::complex<double> sum = 0;
        for (int n = 0; n < 512; ++n) sum += windowed[n] * std::polar(1.0, -2 * std::numbers::pi * k * n / 512);
        return sum / 512.0;
    };

    SpectrumTransform transform;
    std::array<float, 512> packed{};
    transform.Run(samples, packed);
    constexpr double kTolerance = 1e-4;
    // Places 0 and 1 hold the real parts of bins 0 and 256, which carry no imaginary part for real
    // input; bins 1 to 255 follow as real, imaginary pairs.
    EXPECT_NEAR(packed[0], dft(0).real(), kTolerance);
    EXPECT_NEAR(packed[1], dft(256).real(), kTolerance);
    for (int k = 1; k < 256; ++k) {
        const auto x = dft(k);
        ASSERT_NEAR(packed[2 * k], x.real(), kTolerance) << "bin " << k;
        ASSERT_NEAR(packed[2 * k + 1], x.imag(), kTolerance) << "bin " << k;
    }
}

}  // namespace
}  // namespace kv
