#include "macros/XmlByteWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace kv {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}

XmlByteWriter::XmlByteWriter() {
    bytes_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    bytes_ += kLineEnd;
}

void XmlByteWriter::Begin(std::string_view name) {
    bytes_ += '<';
    bytes_ += name;
}

void XmlByteWriter::Attribute(std::string_view name, std::string_view text) {
    bytes_ += ' ';
    bytes_ += name;
    bytes_ += "=\"";
    AppendEscaped(text);
    bytes_ += '"';
}

void XmlByteWriter::Attribute(std::string_view name, int value) { Attribute(name, std::to_string(value)); }

void XmlByteWriter::EndEmpty() {
    bytes_ += " />";
    bytes_ += kLineEnd;
}

void XmlByteWriter::EndOpen() {
    bytes_ += '>';
    bytes_ += kLineEnd;
}

void XmlByteWriter::Close(std::string_view name) {
    bytes_ += "</";
    bytes_ += name;
    bytes_ += '>';
    bytes_ += kLineEnd;
}

void XmlByteWriter::AppendEscaped(std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': bytes_ += "&amp;"; break;
            case '<': bytes_ += "&lt;"; break;
            case '>': bytes_ += "&gt;"; break;
            case '"': bytes_ += "&quot;"; break;
            case '\'': bytes_ += "&apos;"; break;
            default:
                // A raw tab or line break would be read back as a space (attribute value
                // normalisation), so control characters go as character references.
                if (static_cast<unsigned char>(c) < 0x20) {
                    bytes_ += "&#" + std::to_string(static_cast<unsigned char>(c)) + ';';
                } else {
                    bytes_ += c;
                }
        }
    }
}

namespace {

// The process's umask, read without changing it (umask(2) sets it too, for every thread).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    return 022;
}

}  // namespace

bool XmlByteWriter::SaveFile(const std::string& path, std::string_view bytes) {
    // Written beside the target and renamed over it, so an existing file is either the old one
    // or the new one whole, never half of each. A link is followed: its target is replaced.
    std::filesystem::path target(path);
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ec;
        target = std::filesystem::weakly_canonical(target, ec);
        if (ec) return false;
    }
    if (target.filename().empty()) return false;
    // A new file gets what the user's umask gives, as any program's would (mkostemp makes 0600).
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) return false;
        mode = old.st_mode & 07777;
    }
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            ok = false;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace kv
