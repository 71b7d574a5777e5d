/*
 * Drives the update. The version checks fetch a short text and judge it with VersionRules. Update
 * downloads the archive into the temp folder, unpacks it and deletes it, then either hands a
 * signed .deb to the installer or starts the signed program detached. offered_software_ and
 * offered_firmware_ carry the checks' answers to the later update calls, and downloading_ tells
 * the progress callback which kind is downloading.
 */
#include "update/UpdateEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "update/MinisignVerifier.h"
#include "update/ProgramLauncher.h"
#include "update/VersionRules.h"
#include "update/ZipUnpacker.h"

namespace kv {

namespace {

void RemoveAll(const std::vector<std::string>& files) {
    for (const std::string& f : files) ::unlink(f.c_str());
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

UpdateEngine::UpdateEngine(Sources sources, IUpdateWindow& window, HttpClient::Limits limits,
                           const std::atomic<bool>* cancel)
    : sources_(std::move(sources)),
      window_(window),
      http_(limits, cancel),
      progress_([this](int value) { window_.ShowProgress(downloading_, value); }) {}

void UpdateEngine::CheckSoftwareVersion() {
    if (sources_.software_base.empty()) return;
    std::string reply;
    if (http_.FetchText(UpdateNames::VersionAddress(sources_.software_base), reply) != HttpClient::kDone) return;
    // A reply that is not accepted leaves any earlier software offer in place.
    if (VersionRules::AcceptedReply(reply)) offered_software_ = reply;
    if (offered_software_.empty() || !VersionRules::SoftwareIsNewer(sources_.current_version, offered_software_))
        return;
    // UpdateSoftware reports its own outcome; the upgrade status is set after it returns, whatever
    // that outcome was.
    UpdateSoftware();
    window_.SetUpgradeStatus(UpdateNames::Kind::Software, 1);
}

void UpdateEngine::CheckFirmwareVersion(int installed, const std::string& firmwareBase) {
    // Cleared first, so a failed or refused check leaves no earlier offer for UpdateFirmware to
    // download.
    offered_firmware_.clear();
    if (firmwareBase.empty()) return;
    std::string reply;
    if (http_.FetchText(UpdateNames::VersionAddress(firmwareBase), reply) != HttpClient::kDone) return;
    if (!VersionRules::AcceptedReply(reply)) return;
    offered_firmware_ = reply;
    if (!VersionRules::FirmwareIsNewer(installed, offered_firmware_)) return;
    window_.SetUpgradeStatus(UpdateNames::Kind::Firmware, 1);
    window_.QueueFirmwareUpdate();
}

UpdateEngine::Outcome UpdateEngine::UpdateSoftware() {
    const Outcome outcome = Update(UpdateNames::Kind::Software, sources_.software_base, offered_software_);
    window_.UpdateEnded(UpdateNames::Kind::Software, outcome);
    return outcome;
}

UpdateEngine::Outcome UpdateEngine::UpdateFirmware(const std::string& firmwareBase) {
    const Outcome outcome = Update(UpdateNames::Kind::Firmware, firmwareBase, offered_firmware_);
    window_.UpdateEnded(UpdateNames::Kind::Firmware, outcome);
    return outcome;
}

UpdateEngine::Outcome UpdateEngine::Update(UpdateNames::Kind kind, const std::string& base,
                                           const std::string& offered) {
    // The server's text names files here: only a plain version may.
    const std::string version = VersionRules::NameSafe(offered);
    if (version.empty() || base.empty() || sources_.temp_folder.empty()) return kNothingOffered;
    const std::string archiveName = UpdateNames::Archive(kind, version);
    const std::string& folder = sources_.temp_folder;
    ::mkdir(folder.c_str(), 0700);
    const std::string archive = folder + archiveName;
    ::unlink(archive.c_str());

    downloading_ = kind;
    if (http_.FetchToFile(UpdateNames::PackageAddress(base, archiveName), archive, progress_) != HttpClient::kDone ||
        !Exists(archive))
        return kDownloadFailed;
    // The list of unpacked files serves two purposes: it shows the target came from this archive,
    // and it names every file to delete on refusal.
    const ZipUnpacker::Result unpacked = ZipUnpacker::Unpack(archive, folder);
    // A file that is no archive is not kept either: nothing else will read it.
    ::unlink(archive.c_str());
    if (!unpacked.unpacked) {
        std::fprintf(stderr, "keyvane: update package %s refused: %s\n", archiveName.c_str(), unpacked.error.c_str());
        return kBadArchive;
    }

    // An installation the package manager owns is updated by it, from the package's .deb.
    const bool packaged = kind == UpdateNames::Kind::Software && !sources_.executable.empty() &&
                          ProgramLauncher::OwnedByPackageManager(sources_.executable);
    // For example, version "1.2" checks Keyboard-Software-1.2.deb and its .minisig in a packaged
    // installation, and Keyboard-Software-1.2.exe otherwise.
    const std::string target =
        folder + (packaged ? UpdateNames::DebianPackage(version) : UpdateNames::Program(kind, version));
    const auto key = MinisignVerifier::FromPublicKey(sources_.public_key);
    const MinisignVerifier::Result verdict =
        key ? key->VerifyFile(UpdateNames::Signature(target), target) : MinisignVerifier::Result::OtherKey;
    const bool inPackage = std::find(unpacked.files.begin(), unpacked.files.end(), target) != unpacked.files.end();
    if (!inPackage || verdict != MinisignVerifier::Result::Valid) {
        std::fprintf(stderr, "keyvane: update package %s not started: %s\n", archiveName.c_str(),
                     !key ? "no valid public key in config.xml"
                          : (!inPackage ? "the program is not in the package" : MinisignVerifier::Describe(verdict)));
        RemoveAll(unpacked.files);
        return kNotSigned;
    }
    if (packaged) {
        // The unpacked files are left in place for the installer to read.
        window_.OpenPackage(target);
        return kHandedToInstaller;
    }
    // The files are removed only when the start fails; after a start they stay for the running
    // program.
    if (!ProgramLauncher::StartDetached(target)) {
        RemoveAll(unpacked.files);
        return kCannotStart;
    }
    window_.ProgramStarted();
    return kStarted;
}

}  // namespace kv
