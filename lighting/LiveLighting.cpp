/*
 * Each worker step picks one of three paths from the snapshot's mode flags and device type: level
 * blocks for the current family, the music picture, or the screen grid. The engines come from the
 * module on first use under engines_mutex_, which also guards them from the status calls made on
 * other threads; the rest is worker-thread state. Both picture paths fill colours_ in key-matrix
 * order, and Show hands that one list to the page and the streamer. Stop undoes what the steps
 * switched on.
 */
#include "lighting/LiveLighting.h"

#include "device/PageBridge.h"
#include "lighting/LightControls.h"
#include "store/MusicLayerData.h"

namespace kv {

namespace {

// Compares the four fields StepMusic copies into the music layer; the layer is applied again only
// when one of them differs.
bool SameSettings(const VisualizerSettings& a, const VisualizerSettings& b) {
    return a.fore_mode == b.fore_mode && a.fore_amplitude == b.fore_amplitude && a.back_mode == b.back_mode &&
           a.back_brightness == b.back_brightness;
}

}  // namespace

LiveLighting::LiveLighting(PageBridge& pages, Streamer stream, LevelSender level)
    : pages_(pages), stream_(std::move(stream)), level_(std::move(level)) {}

LiveLighting::~LiveLighting() = default;

// Level blocks arrive on the engine's recording thread, so level_ is called from there. When the
// module cannot load, music_ stays null and each call asks the module again, which answers null
// from its recorded failure.
IMusicEngine* LiveLighting::MusicEngines() {
    std::lock_guard lock(engines_mutex_);
    if (!music_) music_ = module_.MakeMusic([this](std::span<const int16_t> samples) { level_(samples); });
    return music_.get();
}

IScreenEngine* LiveLighting::Screen() {
    std::lock_guard lock(engines_mutex_);
    // The tokens are passed only when the engine is made, so a SetScreenTokens call after the
    // first Screen() does not reach it.
    if (!screen_) screen_ = module_.MakeScreen(screen_tokens_);
    return screen_.get();
}

void LiveLighting::SetScreenTokens(PortalSession::TokenStore tokens) {
    std::lock_guard lock(engines_mutex_);
    screen_tokens_ = std::move(tokens);
}

void LiveLighting::Stop() {
    // Clearing the notice also empties the cached text, so the next Step posts its reason again
    // even if it matches the old one.
    Notice({});
    std::lock_guard lock(engines_mutex_);
    if (music_) {
        music_->Halt();
        // levels_on_ is reset so that the next music step on the current family switches the
        // blocks on again.
        music_->SetLevels(false, {});
    }
    levels_on_ = false;
    if (screen_) screen_->SetActive(false);
}

void LiveLighting::Notice(std::string text) {
    // A reason that repeats every step reaches the page only once.
    if (text == notice_) return;
    notice_ = text;
    pages_.PostLiveNotice(std::move(text));
}

bool LiveLighting::Step(const JobSnapshot& now) {
    const bool worked = StepEngines(now);
    // Said when it changes: a server that comes back clears it.
    const bool music = (now.selections.light_mode_flags & lightctl::kMusic) != 0;
    // With neither flag set, the screen's reason is posted. It is empty unless the module failed
    // to load or an existing screen engine reports itself unavailable.
    Notice(music ? MusicUnavailable() : ScreenUnavailable());
    return worked;
}

bool LiveLighting::StepEngines(const JobSnapshot& now) {
    const Selections& s = now.selections;
    const bool music = (s.light_mode_flags & lightctl::kMusic) != 0;
    // Music wins when both flags are set.
    const bool screen = !music && (s.light_mode_flags & lightctl::kScreen) != 0;
    // No colours are computed here, because the recording thread sends the levels on its own.
    // Returning false lets the worker sleep until the selection changes.
    if (music && lightctl::IsCurrentFamily(now.device_type)) {
        // The keyboard draws the effect; it only needs the level of each block.
        if (IMusicEngine* engines = MusicEngines()) {
            // The period is passed on every step, so a changed capture period takes effect without
            // switching the levels off.
            engines->SetLevels(true, std::chrono::milliseconds(s.music.capture_period_ms));
            levels_on_ = true;
        }
        return false;
    }
    // levels_on_ becomes true only after MusicEngines() returned an engine, and music_ is never
    // reset, so an engine is there.
    if (levels_on_) MusicEngines()->SetLevels(false, {});
    levels_on_ = false;
    // Types from 200 up and snapshots without a model never reach Show.
    if (now.device_type >= 200 || !now.model) return false;
    if (music) {
        // Each mode stops the other's engine: here the screen sampler goes inactive, and in the
        // screen branch the music loop halts.
        if (screen_) screen_->SetActive(false);
        if (!StepMusic(now)) return false;
    } else if (screen) {
        if (music_) music_->Halt();
        // Nothing new on the screen: asked again next step. No screen at all: asleep until a
        // change of selection wakes the worker.
        if (!StepScreen(now)) return Screen() && Screen()->Available();
    } else {
        return false;
    }
    Show(now);
    return true;
}

bool LiveLighting::StepMusic(const JobSnapshot& now) {
    IMusicEngine* engines = MusicEngines();
    if (!engines) return false;
    const VisualizerSettings& wanted = now.selections.visualizer;
    // settings_applied_ makes the first step apply the layer even when the wanted settings equal
    // the zeroed applied_.
    if (!settings_applied_ || !SameSettings(applied_, wanted)) {
        MusicLayerData layer;
        layer.foremode = wanted.fore_mode;
        layer.fore_amplitude = wanted.fore_amplitude;
        layer.backmode = wanted.back_mode;
        layer.backb_right = wanted.back_brightness;
        engines->Apply(layer);
        applied_ = wanted;
        settings_applied_ = true;
    }
    // Keep is called on every step so the frame loop goes on drawing; after kLinger without it,
    // the loop stops recording.
    engines->Keep();
    const KeyboardModel& model = *now.model;
    // The sampler is rebuilt when the model's size changes. For example, a model of 6 by 21 after
    // one of 5 by 18 needs maps of new lengths.
    if (!sampler_ || sampler_->RowMap().size() != static_cast<size_t>(model.matrix_rows) ||
        sampler_->ColMap().size() != static_cast<size_t>(model.matrix_cols))
        sampler_ = std::make_unique<KeyMatrixSampler>(model.matrix_rows, model.matrix_cols);
    // One image is taken and sampled for every key, so all keys come from the same frame.
    const std::shared_ptr<const VisualizerImage> image = engines->Image();
    colours_.clear();
    // Two bounds apply: the model's size and the fixed key_matrix array. kNoKey cells are skipped,
    // so colours_ holds one entry per real key.
    for (int i = 0; i < model.matrix_rows && i < KeyboardModel::kMatrixRows; ++i) {
        for (int j = 0; j < model.matrix_cols && j < KeyboardModel::kMatrixCols; ++j) {
            const uint8_t code = model.key_matrix[static_cast<size_t>(i)][static_cast<size_t>(j)];
            if (code != KeyboardModel::kNoKey) colours_.push_back({code, sampler_->Colour(*image, i, j)});
        }
    }
    return true;
}

bool LiveLighting::StepScreen(const JobSnapshot& now) {
    const KeyboardModel& model = *now.model;
    IScreenEngine* engine = Screen();
    if (!engine) return false;
    IScreenEngine& screen = *engine;
    // Start takes columns before rows, and Cell takes (column, row), which is the reverse of
    // key_matrix's [row][column].
    screen.Start(model.matrix_cols, model.matrix_rows);
    if (!screen.Active()) {
        screen.SetActive(true);
        // The counter restarts on activation so the next sample counts as new.
        screen_samples_ = 0;
    }
    screen.RequestSample();
    // The sampler answers on its own thread; the next step sends what it found.
    const uint64_t samples = screen.Samples();
    // For example, the last step saw 7 and the sampler still reports 7. Nothing is sent, and the
    // caller's Available check has the worker ask again.
    if (samples == screen_samples_) return false;
    screen_samples_ = samples;
    colours_.clear();
    for (int i = 0; i < model.matrix_rows && i < KeyboardModel::kMatrixRows; ++i) {
        for (int j = 0; j < model.matrix_cols && j < KeyboardModel::kMatrixCols; ++j) {
            const uint8_t code = model.key_matrix[static_cast<size_t>(i)][static_cast<size_t>(j)];
            if (code != KeyboardModel::kNoKey) colours_.push_back({code, screen.Cell(j, i)});
        }
    }
    return true;
}

void LiveLighting::Show(const JobSnapshot& now) {
    // The picture is drawn only while someone can see it; the keyboard follows either way.
    if (now.selections.LightingPageSeen()) pages_.PostKeyColours(colours_);
    // Only frames the streamer reports as sent are counted; without a streamer nothing is.
    if (stream_ && stream_(now, colours_)) ++frames_sent_;
}

std::string LiveLighting::MusicUnavailable() const {
    std::lock_guard lock(engines_mutex_);
    // Before the engine exists, the reason is the module's load error, which is empty unless
    // loading failed.
    return music_ ? music_->Unavailable() : module_.Error();
}

std::string LiveLighting::ScreenUnavailable() const {
    std::lock_guard lock(engines_mutex_);
    if (!screen_) return module_.Error();
    return screen_->Available() ? std::string() : screen_->Unavailable();
}

}  // namespace kv
