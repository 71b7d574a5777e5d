#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "lighting/Spectrum.h"
#include "tests/lighting/ExpectedTables.h"

namespace kv {
namespace {

void Load(Spectrum& spectrum, const std::vector<double>& values) {
    ASSERT_EQ(values.size(), 256u);
    std::transform(values.begin(), values.end(), spectrum.Columns().begin(),
                   [](double v) { return static_cast<float>(v); });
}

void ExpectColumns(const Spectrum& spectrum, const std::vector<double>& expected, double tolerance) {
    ASSERT_EQ(expected.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(spectrum.Columns()[i], expected[i], tolerance) << "column " << i;
}

TEST(Spectrum, NormalisationMatchesTheIndependentTable) {
    const auto& n = Spectrum::Normalisation();
    for (const auto& row : test::ExpectedTables::Committed().Rows("normalisation")) {
        EXPECT_NEAR(n[static_cast<int>(row[0])], row[1], 1e-7) << row[0];
    }
}

// A jagged known spectrum with two full columns, one of them at the right edge.
TEST(Spectrum, MovingAverageMatchesTheIndependentTable) {
    const auto& tables = test::ExpectedTables::Committed();
    Spectrum spectrum;
    Load(spectrum, tables.Row("smooth_in"));
    spectrum.Smooth(8);
    ExpectColumns(spectrum, tables.Row("smooth_out"), 1e-6);
}

// Bin 0 takes bin 1's real part and pairs it with bin 256's, a loud bin stops at 1, a silent
// or quiet one leaves its decayed columns, and the four columns of a bin agree.
TEST(Spectrum, ColumnsRiseAsTheIndependentTableSays) {
    const auto& tables = test::ExpectedTables::Committed();
    Spectrum spectrum;
    Load(spectrum, tables.Row("raise_before"));
    const auto packedIn = tables.Row("raise_packed");
    std::vector<float> packed(packedIn.begin(), packedIn.end());
    spectrum.Raise(packed);
    ExpectColumns(spectrum, tables.Row("raise_after"), 1e-6);
}

TEST(Spectrum, SilenceAndBrokenSamplesNeverLiftAColumn) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float re, im;
        float column;  // the height of bin 1's columns after the raise, from 0.25
    };
    const Case cases[] = {
        {"silence: log10(0) is -inf", 0, 0, 0.25f},
        {"NaN", kNaN, 0, 0.25f},
        {"NaN beside infinity", kNaN, kInf, 1.0f},
        {"infinity", kInf, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spectrum spectrum;
        spectrum.Columns().fill(0.25f);
        std::vector<float> packed(256, 0.0f);
        packed[2] = c.re;
        packed[3] = c.im;
        spectrum.Raise(packed);
        for (int x = 4; x < 8; ++x) EXPECT_EQ(spectrum.Columns()[x], c.column) << x;
        spectrum.Smooth(8);
        for (float v : spectrum.Columns()) ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1) << v;
    }
}

}  // namespace
}  // namespace kv
