#pragma once
// The 256 column heights (0..1) the music visualiser draws, and the steps that move them
// each frame: decay, rise to the new transform, smoothing across columns.
#include <array>
#include <span>

namespace kv {

class Spectrum {
public:
    static constexpr int kColumns = 256;
    static constexpr int kBins = 64;         // transform bins shown, four columns each
    static constexpr int kNormalised = 256;  // packed transform values scaled by Normalisation()

    // Keeps percent / 100 of every column.
    void Decay(int percent);

    // packed: the packed transform (at least its first 256 values: bins 0..127), changed in
    // place: bin 0's real part becomes bin 1's and the values are normalised. Each of bins
    // 0..63 then lifts its four columns to 0.5 * log10(1.1 m) + 0.9 m (at most 1) where that
    // is higher, m being the length of the bin's pair.
    void Raise(std::span<float> packed);

    // The moving average of half-width `width`, in place: the ends first (columns 0..w-1 and
    // 255..256-w), then columns w..254-w left to right, each mean taking the already
    // averaged neighbours below it. Column 255 - w is left as it is.
    void Smooth(int width);

    // n[i] = 0.04 + 0.5 * i / 256: higher bins are lifted, bass is held down.
    static const std::array<float, kNormalised>& Normalisation();

    std::array<float, kColumns>& Columns() { return columns_; }
    const std::array<float, kColumns>& Columns() const { return columns_; }

private:
    std::array<float, kColumns> columns_{};
};

}  // namespace kv
