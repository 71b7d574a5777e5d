#pragma once
// The online update: asks the server which software and firmware versions it offers,
// downloads a package, unpacks it into the temp folder under the data root and starts the
// program inside it, but only when the maker's key signed that program. Synchronous: the
// update thread calls it, never the UI thread or the device worker.
#include <atomic>
#include <string>

#include "update/DownloadProgress.h"
#include "update/HttpClient.h"
#include "update/IUpdateWindow.h"
#include "update/UpdateNames.h"

namespace kv {

class UpdateEngine {
public:
    struct Sources {
        std::string software_base;    // config.xml's upgrade url
        std::string current_version;  // config.xml's software version
        std::string public_key;       // the maker's minisign key; empty: nothing is ever started
        std::string temp_folder;      // "<data root>temp/"
        std::string executable;       // this program, to ask the package manager about
    };
    enum Outcome {
        kNothingOffered,
        kDownloadFailed,
        kBadArchive,
        kNotSigned,  // no key, no signature, another key, a wrong signature
        kStarted,
        kHandedToInstaller,
        kCannotStart,
    };

    UpdateEngine(Sources sources, IUpdateWindow& window, HttpClient::Limits limits = {},
                 const std::atomic<bool>* cancel = nullptr);

    // Job 12: the offered software version; a newer one is downloaded and started at once, and
    // its button marked when the program goes on.
    void CheckSoftwareVersion();
    // Job 13: the offered firmware against the keyboard's (-1: not read); a newer one marks the
    // button and queues job 15.
    void CheckFirmwareVersion(int installed, const std::string& firmwareBase);
    // Jobs 14 and 15.
    Outcome UpdateSoftware();
    Outcome UpdateFirmware(const std::string& firmwareBase);

    std::string OfferedSoftware() const { return offered_software_; }
    std::string OfferedFirmware() const { return offered_firmware_; }

private:
    Outcome Update(UpdateNames::Kind kind, const std::string& base, const std::string& offered);

    Sources sources_;
    IUpdateWindow& window_;
    HttpClient http_;
    DownloadProgress progress_;
    UpdateNames::Kind downloading_ = UpdateNames::Kind::Software;
    std::string offered_software_;
    std::string offered_firmware_;
};

}  // namespace kv
