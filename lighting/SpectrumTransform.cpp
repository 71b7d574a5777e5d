#include "lighting/SpectrumTransform.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace kv {

struct SpectrumTransform::Plan {
    // FFTW's SIMD paths want aligned arrays; the plan is made for these and run on them.
    alignas(64) float in[kSize];
    alignas(64) fftwf_complex out[kSize / 2 + 1];
    fftwf_plan plan = nullptr;
};

std::mutex& SpectrumTransform::PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

const std::array<float, SpectrumTransform::kWindowed>& SpectrumTransform::Window() {
    static const auto window = [] {
        std::array<float, kWindowed> w{};
        for (int i = 0; i < kWindowed; ++i) {
            w[i] = static_cast<float>((1 - std::cos(2 * std::numbers::pi * i / kWindowed)) / 2);
        }
        return w;
    }();
    return window;
}

SpectrumTransform::SpectrumTransform() : plan_(std::make_unique<Plan>()) {
    std::lock_guard lock(PlannerMutex());
    // FFTW_ESTIMATE: no trial runs, so constructing is quick and every run of the program
    // takes the same algorithm (and the same rounding).
    plan_->plan = fftwf_plan_dft_r2c_1d(kSize, plan_->in, plan_->out, FFTW_ESTIMATE);
    if (!plan_->plan) throw std::runtime_error("FFTW could not plan a 512-point real transform");
}

SpectrumTransform::~SpectrumTransform() {
    if (!plan_) return;
    std::lock_guard lock(PlannerMutex());
    fftwf_destroy_plan(plan_->plan);
}

void SpectrumTransform::Run(std::span<const float, kSize> samples, std::span<float, kSize> packed) {
    const auto& window = Window();
    for (int i = 0; i < kWindowed; ++i) plan_->in[i] = samples[i] * window[i];
    for (int i = kWindowed; i < kSize; ++i) plan_->in[i] = samples[i];
    fftwf_execute(plan_->plan);
    constexpr float kScale = 1.0f / kSize;
    const fftwf_complex* out = plan_->out;
    // The imaginary parts of X[0] and X[256] are zero for real input, so X[256]'s real part
    // takes X[0]'s imaginary place and 512 reals fill 512 places.
    packed[0] = out[0][0] * kScale;
    packed[1] = out[kSize / 2][0] * kScale;
    for (int k = 1; k < kSize / 2; ++k) {
        packed[2 * k] = out[k][0] * kScale;
        packed[2 * k + 1] = out[k][1] * kScale;
    }
}

}  // namespace kv
