/*
 * Finds interface texts in the current language's INI-form file and keeps the last file read in
 * memory. FindIniValue scans the text line by line for a key in the first section of a given name.
 * LanguageTexts::GetText stats the file and reads it again only when the path or the stat stamp
 * differs from the kept one. It then runs FindIniValue on the kept content. One mutex guards both
 * the directory and the kept file, so lookups from several threads share one copy.
 */
#include "app/LanguageTexts.h"

#include <sys/stat.h>

#include "model/FileBytes.h"
#include "model/Utf8.h"

namespace kv {
namespace {

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string_view> FindIniValue(std::string_view content, std::string_view section, std::string_view key) {
    // A leading UTF-8 byte order mark is skipped so it cannot stick to the first header.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    bool inSection = false;
    bool sectionSeen = false;
    while (!content.empty()) {
        const size_t eol = content.find('\n');
        std::string_view line = Trim(content.substr(0, eol));
        // With no newline left, the whole rest of the text is taken, which ends the loop after
        // this line.
        content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);

        if (!line.empty() && line.front() == '[') {
            // Only the first section of a name counts.
            if (inSection) return std::nullopt;
            const size_t close = line.find(']');
            // The name runs up to the ']' or, without one, to the line's end; "[ KB.DIALOG ]"
            // gives KB.DIALOG.
            const std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            // Once that section has been seen, a later section of the same name is never entered
            // again.
            inSection = !sectionSeen && EqualsIgnoreCase(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection || line.empty() || line.front() == ';') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || !EqualsIgnoreCase(Trim(line.substr(0, eq)), key)) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        // Quotes are removed only in matching pairs: "abc" gives abc, while "abc' stays as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return std::nullopt;
}

LanguageTexts::LanguageTexts(std::string programDir, int languageId)
    : program_dir_(std::move(programDir)), language_(languageId) {}

LanguageTexts& LanguageTexts::Current() {
    static LanguageTexts texts;
    return texts;
}

void LanguageTexts::SetProgramDir(std::string programDir) {
    std::lock_guard<std::mutex> lock(mutex_);
    program_dir_ = std::move(programDir);
}

std::string LanguageTexts::ProgramDir() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return program_dir_;
}

std::string LanguageTexts::FilePath() const {
    std::string path = ProgramDir();
    // A program directory "dir" and language 1046 give dir/language/1046.lan.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "language/" + std::to_string(Language()) + ".lan";
}

std::string LanguageTexts::GetText(std::string_view section, int number) const {
    const std::string path = FilePath();
    struct stat info {};
    // A missing file returns empty and leaves the kept content as it was.
    if (::stat(path.c_str(), &info) != 0) return {};
    const FileStamp stamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                          static_cast<uint64_t>(info.st_size),
                          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                          static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
    std::lock_guard<std::mutex> lock(mutex_);
    if (path != kept_path_ || stamp != kept_stamp_) {
        // Stamped before the read: a change while reading makes the next lookup read again.
        std::optional<std::string> content = ReadFileBytes(path);
        if (!content) {
            // Clearing the path forces a fresh read on the next lookup.
            kept_path_.clear();
            return {};
        }
        kept_path_ = path;
        kept_stamp_ = stamp;
        kept_content_ = std::move(*content);
    }
    // The key is the number in decimal, so 42 looks up the line "42=".
    const std::optional<std::string_view> value = FindIniValue(kept_content_, section, std::to_string(number));
    if (!value) return {};
    return TruncateUtf8(*value, kTextMaxChars);
}

std::string GetText(std::string_view section, int number) { return LanguageTexts::Current().GetText(section, number); }

}  // namespace kv
