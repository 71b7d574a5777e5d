/*
 * Builds server addresses and temp-folder file names from a base address, a kind and a version;
 * Stem gives the part that archive, program and package names share.
 */
#include "update/UpdateNames.h"

namespace kv {

namespace {
std::string Stem(UpdateNames::Kind kind, std::string_view version) {
    return (kind == UpdateNames::Kind::Software ? "Keyboard-Software-" : "FirmwareUpdateTool-") + std::string(version);
}
}  // namespace

// No slash is added here, so a base without its trailing '/' runs straight into "version".
std::string UpdateNames::VersionAddress(std::string_view base) { return std::string(base) + "version"; }

std::string UpdateNames::PackageAddress(std::string_view base, std::string_view name) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return std::string(base) + "/" + std::string(name);
}

std::string UpdateNames::Archive(Kind kind, std::string_view version) { return Stem(kind, version) + ".zip"; }

std::string UpdateNames::Program(Kind kind, std::string_view version) { return Stem(kind, version) + ".exe"; }

std::string UpdateNames::DebianPackage(std::string_view version) { return Stem(Kind::Software, version) + ".deb"; }

}  // namespace kv
