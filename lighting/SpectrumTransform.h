#pragma once
// The music visualiser's Fourier transform: 512 real samples, the first half under a Hann
// window, to FFTW's result repacked as re, im pairs and divided by 512.
#include <array>
#include <memory>
#include <mutex>
#include <span>

namespace kv {

class SpectrumTransform {
public:
    static constexpr int kSize = 512;
    static constexpr int kWindowed = 256;

    // Plans the transform once; planning is serialised on PlannerMutex().
    SpectrumTransform();
    ~SpectrumTransform();
    SpectrumTransform(const SpectrumTransform&) = delete;
    SpectrumTransform& operator=(const SpectrumTransform&) = delete;

    // packed[2k], packed[2k + 1] = re, im of X[k] / 512 for k = 1..255; packed[0] = re X[0],
    // packed[1] = re X[256]. Safe to call from one thread per instance.
    void Run(std::span<const float, kSize> samples, std::span<float, kSize> packed);

    // The Hann coefficients for the first 256 samples: (1 - cos(2 pi i / 256)) / 2.
    static const std::array<float, kWindowed>& Window();

    // FFTW's planner is not thread-safe; anything else in the process that plans or destroys
    // FFTW plans must hold this mutex too.
    static std::mutex& PlannerMutex();

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

}  // namespace kv
