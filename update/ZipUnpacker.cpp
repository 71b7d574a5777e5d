/*
 * Unpacks a ZIP archive into an existing folder in two passes over the same central directory. The
 * first pass collects each entry's name, size, type and encryption flag and hands the list to
 * ArchiveRules::Check, so a refused archive writes nothing. The second pass creates folders and
 * files in the same order, pairing each entry with its record by index. Every folder and file made
 * is logged in a Written object, whose destructor removes them in reverse unless Keep was called,
 * which happens only after the last entry has been written and closed.
 */
#include "update/ZipUnpacker.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kv {

namespace {

// Longest entry name accepted, in bytes; the name buffer holds one byte more so the name stays
// zero-terminated.
constexpr size_t kNameMax = 4096;

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

// Closes its descriptor on scope exit; code that closes the descriptor itself sets fd to -1 so it
// is not closed twice.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// What this unpack made, undone in reverse when it fails.
class Written {
public:
    // Reverse order removes each file before the folders holding it, and inner folders before
    // outer ones, so each rmdir meets a folder already emptied of this unpack's files; rmdir
    // leaves a folder that still holds anything else.
    ~Written() {
        if (keep_) return;
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (it->second)
                ::rmdir(it->first.c_str());
            else
                ::unlink(it->first.c_str());
        }
    }
    void AddFile(const std::string& path) { made_.emplace_back(path, false); }
    void AddFolder(const std::string& path) { made_.emplace_back(path, true); }
    void Keep() { keep_ = true; }
    // Only the files, in the order they were written; folders are left out.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& [path, folder] : made_)
            if (!folder) files.push_back(path);
        return files;
    }

private:
    // Each path paired with true for a folder or false for a file, in the order made.
    std::vector<std::pair<std::string, bool>> made_;
    bool keep_ = false;
};

// Makes every folder of `relative` below `root`, refusing to pass through anything that is
// not a real folder (a link planted there would lead out).
bool MakeFolders(const std::string& root, const std::string& relative, Written& written) {
    // root is expected to end in '/', and each component is appended in turn: for root "/u/" and
    // relative "a/b" it checks or makes "/u/a", then "/u/a/b". An empty relative, such as a
    // top-level file's parent, makes nothing and succeeds.
    std::string path = root;
    size_t start = 0;
    while (start < relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        path += relative.substr(start, slash - start);
        struct stat st {};
        // lstat does not follow a link, so a link to a folder is not S_ISDIR and is refused.
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
        } else {
            if (::mkdir(path.c_str(), 0700) != 0) return false;
            // Only folders made here are logged, so a failed unpack never removes one that was
            // already there.
            written.AddFolder(path);
        }
        path += '/';
        start = slash + 1;
    }
    return true;
}

std::string Parent(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

ZipUnpacker::Result ZipUnpacker::Unpack(const std::string& archive, const std::string& folder,
                                        const ArchiveRules::Limits& limits) {
    Result result;
    Zip zip(unzOpen64(archive.c_str()));
    if (!zip) {
        result.error = "not a ZIP archive";
        return result;
    }
    result.opened = true;

    // The central directory first: nothing is written unless every entry may be.
    std::vector<ArchiveRules::Entry> entries;
    for (int rc = unzGoToFirstFile(zip.get()); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip.get())) {
        if (rc != UNZ_OK || entries.size() > limits.max_entries) {
            result.error = rc != UNZ_OK ? "damaged archive" : "too many entries";
            return result;
        }
        unz_file_info64 info{};
        char name[kNameMax + 1] = {};
        // The buffer length passed is kNameMax; a longer name still reports its full
        // size_filename, which is then refused rather than used truncated.
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename > kNameMax) {
            result.error = "damaged archive";
            return result;
        }
        ArchiveRules::Entry entry;
        entry.name.assign(name, info.size_filename);
        entry.size = info.uncompressed_size;
        entry.type = ArchiveRules::TypeOf(entry.name, static_cast<uint16_t>(info.version),
                                          static_cast<uint32_t>(info.external_fa));
        // Bit 0 of the general-purpose flags marks an encrypted entry.
        entry.encrypted = (info.flag & 1) != 0;
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) {
        result.error = "empty archive";
        return result;
    }
    if (std::string why = ArchiveRules::Check(entries, limits); !why.empty()) {
        result.error = why;
        return result;
    }

    Written written;
    std::vector<char> buffer(64 * 1024);
    size_t index = 0;
    // The second pass walks the directory in the same order as the first, so index selects the
    // entry judged there.
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get()), ++index) {
        const ArchiveRules::Entry& entry = entries.at(index);
        const std::string relative = *ArchiveRules::RelativePath(entry.name);
        if (entry.type == ArchiveRules::Type::Folder) {
            if (!MakeFolders(folder, relative, written)) {
                result.error = "cannot make the folder " + relative;
                return result;
            }
            continue;
        }
        // Parent is empty for a top-level file, which then needs no folder.
        if (!MakeFolders(folder, Parent(relative), written)) {
            result.error = "cannot make the folder of " + relative;
            return result;
        }
        const std::string path = folder + relative;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            // What an earlier package left; a folder or link in the way is not replaced.
            if (!S_ISREG(st.st_mode) || ::unlink(path.c_str()) != 0) {
                result.error = "cannot replace " + relative;
                return result;
            }
        }
        // O_EXCL with O_NOFOLLOW makes open create a new file and fail on anything already at
        // path, including a link put there after the lstat above.
        FdCloser out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (out.fd < 0) {
            result.error = "cannot write " + relative + ": " + std::strerror(errno);
            return result;
        }
        // Logged before any byte is read, so a failure below removes the partial file.
        written.AddFile(path);
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
            result.error = "cannot read " + relative;
            return result;
        }
        uint64_t total = 0;
        int got = 0;
        while ((got = unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
            total += static_cast<uint64_t>(got);
            // The announced size was judged; more bytes than that is a lie.
            if (total > entry.size) {
                unzCloseCurrentFile(zip.get());
                result.error = "more bytes than announced in " + relative;
                return result;
            }
            for (ssize_t off = 0; off < got;) {
                const ssize_t n = ::write(out.fd, buffer.data() + off, static_cast<size_t>(got - off));
                if (n <= 0) {
                    unzCloseCurrentFile(zip.get());
                    result.error = "cannot write " + relative;
                    return result;
                }
                off += n;
            }
        }
        // unzCloseCurrentFile reports a checksum mismatch, a negative got is a read error, and a
        // total below the announced size means the data ended early.
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK || got < 0 || total != entry.size) {
            result.error = "damaged entry " + relative;
            return result;
        }
        // A close error can report a failed write; fd is cleared either way so FdCloser does not
        // close it again.
        if (::close(out.fd) != 0) {
            out.fd = -1;
            result.error = "cannot write " + relative;
            return result;
        }
        out.fd = -1;
    }
    result.unpacked = true;
    result.files = written.Files();
    // Called after Files is taken: from here the destructor removes nothing.
    written.Keep();
    return result;
}

}  // namespace kv
