#pragma once
// Takes the whole keyboard while a macro is recorded: every key comes here and goes nowhere
// else, as the user expects of a recorder, and the recorded ones reach the sink.
//
// The keys come from the driver service when it answers: it holds the keyboard's keys back
// from everything else on any session (X11 or Wayland) and hands them over with its own times.
// Without the service the program grabs the keyboard through the X server instead.
// A hidden window ends the recording through `lost`, and so does the service ending it (the
// seat's session changed), so no grab outlives what shows it.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "execution/KeyRecordingChannel.h"
#include "macros/MacroRecording.h"

namespace kv {

class MacroRecorder : public QObject {
public:
    using Sink = std::function<void(const MacroRecording::Step&)>;

    // keyService: the driver service's control socket; empty: record through the X server.
    MacroRecorder(Sink sink, std::function<void()> lost, std::string keyService = {});
    ~MacroRecorder() override;

    // Takes the keyboard for the window of `owner`; false when it cannot (then nothing is
    // recorded and nothing is held).
    bool Start(QWidget* owner, int delayType, int fixedDelay);
    // Records the keys the service sent before, then lets the keyboard go.
    void Stop();
    bool Recording() const { return recording_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeServiceKeys();
    // On the UI thread after the channel said something: its keys, or its end.
    void ServiceNotified();
    void Lost();

    Sink sink_;
    std::function<void()> lost_;
    std::string key_service_;
    QPointer<QWidget> owner_;
    std::optional<MacroRecording> recording_;
    KeyRecordingChannel channel_;
};

}  // namespace kv
