#include "macros/XmlByteWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

bool XmlByteWriter::SaveFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            ::close(fd);
            return false;
        }
    }
    return ::close(fd) == 0;
}

}  // namespace kv
