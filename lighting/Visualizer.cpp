/*
 * Turns audio into the music visualiser's picture. Feed and Apply take settings_mutex_ only
 * briefly. Frame moves the spectrum one step, builds both layers at the current angle, and draws
 * into an image taken from the pool. It then swaps that image in under image_mutex_, so Image
 * hands readers a shared pointer to a whole finished picture.
 */
#include "lighting/Visualizer.h"

#include <algorithm>
#include <utility>

namespace kv {

// Image never returns null: a black picture stands until the first Frame.
Visualizer::Visualizer() {
    auto black = pool_.Take();
    black->pixels.fill(0);
    image_ = std::move(black);
}

void Visualizer::Feed(std::span<const float> values, int frames) {
    int amplitude;
    {
        std::lock_guard lock(settings_mutex_);
        amplitude = settings_.amplitude;
    }
    samples_.Feed(values, frames, amplitude);
}

void Visualizer::Apply(const MusicLayerData& layer) {
    std::lock_guard lock(settings_mutex_);
    settings_.amplitude = layer.fore_amplitude;
    settings_.foreground_mode = layer.foremode;
    settings_.background_mode = layer.backmode;
    settings_.background_brightness = layer.backb_right;
}

std::shared_ptr<const VisualizerImage> Visualizer::Image() const {
    std::lock_guard lock(image_mutex_);
    return image_;
}

void Visualizer::Frame() {
    Settings settings;
    {
        std::lock_guard lock(settings_mutex_);
        // A single copy per frame means both layers and the drawing use the same settings.
        settings = settings_;
    }
    // Decay comes before Raise, so each column keeps the higher of its decayed height and the new
    // one.
    spectrum_.Decay(kDecayPercent);
    transform_.Run(samples_.Values(), packed_);
    spectrum_.Raise(packed_);
    spectrum_.Smooth(kAverageWidth);

    // The angle wraps: at 360 it restarts from 0.
    if (angle_ >= 360.0f) angle_ = 0.0f;
    if (angle_ < 0.0f) angle_ = 360.0f;
    background_.Build(settings.background_mode, settings.background_brightness, angle_);
    foreground_.Build(settings.foreground_mode, 100, angle_);

    std::shared_ptr<VisualizerImage> drawn = pool_.Take();
    Draw(*drawn);
    std::shared_ptr<const VisualizerImage> previous;
    {
        std::lock_guard lock(image_mutex_);
        previous = std::exchange(image_, std::move(drawn));
    }
    // `previous` goes here, outside the lock: if no reader holds it, it returns to the pool.
    angle_ += kAngleStep;
}

void Visualizer::Draw(VisualizerImage& image) const {
    const auto& columns = spectrum_.Columns();
    constexpr int kWidth = VisualizerImage::kColumns;
    for (int r = 1; r < VisualizerImage::kRows; ++r) {
        // A bar reaches row r when its height passes the row's bottom edge.
        const float edge = static_cast<float>(64 - r) / 64;
        const uint32_t* fore = foreground_.Row(r);
        const uint32_t* back = background_.Row(r);
        uint32_t* out = image.pixels.data() + r * kWidth;
        for (int x = 0; x < kWidth; ++x) out[x] = columns[x] > edge ? fore[x] : back[x];
    }
    // Row 0 is a level bar from the middle outwards, driven by the bass columns.
    const float level = columns[5] - 0.05f;
    const uint32_t* fore = foreground_.Row(0);
    const uint32_t* back = background_.Row(0);
    for (int x = 0; x < kWidth; ++x) {
        // reach is 0 at x = 127 and 128 and grows outwards. A level of 0.5 (column 5 at 0.55)
        // lights x from 64 to 191.
        const float reach = x <= 127 ? static_cast<float>(127 - x) / 128 : static_cast<float>(x - 128) / 128;
        image.pixels[x] = level > reach ? fore[x] : back[x];
    }
}

}  // namespace kv
