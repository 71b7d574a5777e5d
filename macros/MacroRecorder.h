#pragma once
// Takes the whole keyboard while a macro is recorded: every key of the desktop comes here and
// goes nowhere else, as the user expects of a recorder, and the recorded ones reach the sink.
// A hidden window ends the recording through `lost`, so no grab outlives what shows it.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "macros/MacroRecording.h"

namespace kv {

class MacroRecorder : public QObject {
public:
    using Sink = std::function<void(const MacroRecording::Step&)>;

    MacroRecorder(Sink sink, std::function<void()> lost);
    ~MacroRecorder() override;

    // Grabs the keyboard for the window of `owner`; false when the grab is refused (then
    // nothing is recorded and nothing is held).
    bool Start(QWidget* owner, int delayType, int fixedDelay);
    void Stop();
    bool Recording() const { return recording_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Sink sink_;
    std::function<void()> lost_;
    QPointer<QWidget> owner_;
    std::optional<MacroRecording> recording_;
};

}  // namespace kv
