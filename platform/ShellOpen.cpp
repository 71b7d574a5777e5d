/*
 * Turns stored text into an http(s) URL for the desktop's URL handler, and checks and starts a
 * program named by an absolute path. OpenWebAddress opens only what WebAddressUrl returns.
 * StartProgram first classifies the path with CheckProgram and turns each failing case into a
 * reason string. It then starts the file detached, with no arguments and all three standard
 * streams on the null device.
 */
#include "platform/ShellOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <cctype>

namespace kv {

namespace {

// Space, every byte below it and 0x7F are refused; bytes are read unsigned, so those from 0x80 up
// pass.
bool HasControlOrSpace(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

std::optional<std::string> ShellOpen::WebAddressUrl(const std::string& stored) {
    if (stored.empty() || HasControlOrSpace(stored)) return std::nullopt;
    std::string text = stored;
    const auto scheme = text.find("://");
    if (scheme == std::string::npos) {
        if (text.find("www.") == std::string::npos) text = "www." + text;
        text = "http://" + text;
    } else {
        const std::string name = Lower(text.substr(0, scheme));
        if (name != "http" && name != "https") return std::nullopt;
    }
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return text;
}

bool ShellOpen::OpenWebAddress(const std::string& stored) {
    const auto url = WebAddressUrl(stored);
    return url && QDesktopServices::openUrl(QUrl(QString::fromStdString(*url), QUrl::StrictMode));
}

ShellOpen::Program ShellOpen::CheckProgram(const std::string& path) {
    if (path.empty() || path.front() != '/') return Program::NotAbsolute;
    struct stat st {};
    // stat follows symlinks, so a link to a regular file passes, while a directory or a dangling
    // link counts as Missing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Program::Missing;
    // access checks with the real user and group IDs.
    if (::access(path.c_str(), X_OK) != 0) return Program::NotExecutable;
    return Program::Runnable;
}

bool ShellOpen::StartProgram(const std::string& path, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    switch (CheckProgram(path)) {
        case Program::NotAbsolute: return fail("not an absolute path");
        case Program::Missing: return fail("no such program");
        case Program::NotExecutable: return fail("not executable");
        case Program::Runnable: break;
    }
    // The path is the program itself: no shell sees it and nothing splits it into arguments.
    QProcess process;
    process.setProgram(QString::fromStdString(path));
    process.setArguments({});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The started program is not tied to this QProcess and keeps running after it is destroyed.
    if (!process.startDetached()) return fail("could not be started");
    return true;
}

}  // namespace kv
