#pragma once
// The music lighting mode's picture: the sound the machine plays, as a 64 x 256 colour image
// of its spectrum (bars of the foreground colours over the background, a level bar in the
// top row), which the device worker samples at the keys (KeyMatrixSampler).
//
// Threads:
//  - Feed() and Frame() belong to one thread, the frame loop, as does Columns().
//  - Apply() may be called from any thread at any time (the UI); a frame takes the settings
//    once, at its start, so it never mixes old and new ones.
//  - Image() may be called from any thread at any time (the device worker): it returns the
//    last finished picture, never one being drawn. Holding it is cheap and safe; its buffer
//    is drawn into again only after every holder has let go.
#include <array>
#include <memory>
#include <mutex>
#include <span>

#include "lighting/ColourTable.h"
#include "lighting/ImagePool.h"
#include "lighting/SampleWindow.h"
#include "lighting/Spectrum.h"
#include "lighting/SpectrumTransform.h"
#include "lighting/VisualizerImage.h"
#include "store/MusicLayerData.h"

namespace kv {

class Visualizer {
public:
    static constexpr int kDecayPercent = 80;   // of the previous spectrum kept per frame
    static constexpr int kAverageWidth = 8;    // half-width of the moving average over columns
    static constexpr float kAngleStep = 5.0f;  // degrees the colour patterns turn per frame

    // Until Apply(): amplitude 270, foreground mode 15, background mode 0 at brightness 100.
    // The picture is black until the first frame.
    Visualizer();

    // One captured packet (interleaved floats as the sound server delivers them) and its
    // frame count, fed before Frame(). See SampleWindow::Feed for how it is read.
    void Feed(std::span<const float> values, int frames);

    // Moves the spectrum on by one frame, draws the picture and publishes it.
    void Frame();

    // The music layer's stored settings: fore_amplitude (input gain), foremode, backmode and
    // backb_right (background brightness, percent). Other fields are ignored. The gain
    // applies to packets fed from then on, the colours from the next frame.
    void Apply(const MusicLayerData& layer);

    std::shared_ptr<const VisualizerImage> Image() const;

    // The 256 column heights (0..1) of the last frame; frame loop thread only.
    const std::array<float, Spectrum::kColumns>& Columns() const { return spectrum_.Columns(); }

private:
    struct Settings {
        int amplitude = 270;
        int foreground_mode = 15;
        int background_mode = 0;
        int background_brightness = 100;
    };

    void Draw(VisualizerImage& image) const;

    mutable std::mutex settings_mutex_;
    Settings settings_;

    // Frame loop thread only.
    SampleWindow samples_;
    SpectrumTransform transform_;
    std::array<float, SpectrumTransform::kSize> packed_{};
    Spectrum spectrum_;
    float angle_ = 0.0f;
    ColourTable foreground_;
    ColourTable background_;
    ImagePool pool_;

    mutable std::mutex image_mutex_;
    std::shared_ptr<const VisualizerImage> image_;
};

}  // namespace kv
