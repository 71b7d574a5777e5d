#pragma once
// The interface texts: looked up by number in the current language's file
// <programDir>/language/<id>.lan, an INI-form UTF-8 file whose texts all sit in the section
// "KB.DIALOG". The file is kept in memory and read again only when the language changed or the
// file did (another size, time or inode), so a changed language or file shows on the next lookup.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

constexpr char kDialogSection[] = "KB.DIALOG";
constexpr size_t kTextMaxChars = 259;  // longer values are cut here

constexpr int kLanguageEnglish = 1033;
constexpr int kLanguagePortuguese = 1046;
constexpr int kLanguageChinese = 2052;

// Looks a key up in INI text: the first section whose name equals section (ASCII case
// ignored), the first key in it equal to key (ASCII case ignored); blanks around names and
// values are dropped, as are matching quotes around a value. nullopt when not found.
std::optional<std::string_view> FindIniValue(std::string_view content, std::string_view section, std::string_view key);

class LanguageTexts {
public:
    explicit LanguageTexts(std::string programDir = {}, int languageId = kLanguagePortuguese);

    // The one process-wide instance the program's GetText uses.
    static LanguageTexts& Current();

    void SetProgramDir(std::string programDir);
    std::string ProgramDir() const;
    void SetLanguage(int languageId) { language_.store(languageId); }
    int Language() const { return language_.load(); }

    // <programDir>/language/<id>.lan for the current language.
    std::string FilePath() const;

    // The text of a number, at most kTextMaxChars characters; empty when the file, the
    // section or the key is missing.
    std::string GetText(std::string_view section, int number) const;

private:
    // What tells one state of a file from another without reading it.
    struct FileStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified_ns = 0, changed_ns = 0;
        bool operator==(const FileStamp&) const = default;
    };

    mutable std::mutex mutex_;  // guards program_dir_ and the kept file
    std::string program_dir_;
    std::atomic<int> language_;
    mutable std::string kept_path_;
    mutable FileStamp kept_stamp_;
    mutable std::string kept_content_;
};

// LanguageTexts::Current().GetText(section, number).
std::string GetText(std::string_view section, int number);

}  // namespace kv
