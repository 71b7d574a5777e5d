#pragma once
// What the update engine tells the program. Called on the update thread: an implementation
// posts to its UI thread and never waits for it.
#include <string>

#include "update/UpdateNames.h"

namespace kv {

class IUpdateWindow {
public:
    virtual ~IUpdateWindow() = default;
    // Non-zero: an update of that kind is offered.
    virtual void SetUpgradeStatus(UpdateNames::Kind kind, int status) = 0;
    // The download's progress (DownloadProgress's values).
    virtual void ShowProgress(UpdateNames::Kind kind, int value) = 0;
    // A newer firmware was found: queue its download (job 15).
    virtual void QueueFirmwareUpdate() = 0;
    // The signed program of the package runs: the program ends at once.
    virtual void ProgramStarted() = 0;
    // The signed Debian package of an installation the package manager owns: hand it to the
    // desktop's package installer; the program goes on.
    virtual void OpenPackage(const std::string& path) = 0;
    // A download the user may be waiting for came to nothing; what happened.
    virtual void UpdateEnded(UpdateNames::Kind kind, int outcome) = 0;
};

}  // namespace kv
