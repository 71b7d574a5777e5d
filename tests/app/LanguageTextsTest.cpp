/*
 * Tests LanguageTexts against .lan files written under a per-test temporary folder: how lines of a
 * section are parsed into numbered texts, where long texts are cut, what invalid bytes become, and
 * that a change of language or of the file shows at the next lookup; FindIniValue is also checked
 * on plain text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/LanguageTexts.h"
#include "ui/TextIds.h"

namespace kv {
namespace {

class LanguageTextsTest : public ::testing::Test {
protected:
    // The directory name carries the process id and test name so concurrent runs and separate
    // tests do not share files; TearDown deletes it all.
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("kv_lang_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "language");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes <dir>/language/<language>.lan in binary mode so line endings and bytes reach the file
    // unchanged.
    void Write(int language, const std::string& content) {
        std::ofstream(dir_ / "language" / (std::to_string(language) + ".lan"), std::ios::binary) << content;
    }

    std::filesystem::path dir_;
};

TEST_F(LanguageTextsTest, LooksTextsUpByNumber) {
    Write(1046,
          "\xEF\xBB\xBF; textos da interface\r\n"
          "[Other]\r\n65=wrong section\r\n"
          "[kb.dialog]\r\n"
          "65=Perfil\r\n"
          "  2 =  Minimizar  \r\n"
          "5=\"  entre aspas  \"\r\n"
          "6='x'\r\n"
          "7=\"meia\r\n"
          "8=\r\n"
          "9==igual\r\n"
          "10=a=b ; não é comentário\r\n"
          "065=zero à esquerda\r\n"
          "60=Teclado conectado\r\n"
          "60=duplicada\r\n"
          "; 61=comentado\r\n"
          "sem igual\r\n"
          "[KB.DIALOG]\n61=segunda seção\n");
    LanguageTexts texts(dir_.string(), 1046);
    // Read off the file above: spaces around key and value are trimmed (2), one pair of double or
    // single quotes is stripped keeping inner spaces (5, 6), a lone quote stays (7), the value
    // starts after the first '=' (9), and ';' inside a value is kept (10).
    struct Case {
        int number;
        const char* text;
    } cases[] = {
        {65, "Perfil"},
        {2, "Minimizar"},
        {5, "  entre aspas  "},
        {6, "x"},
        {7, "\"meia"},
        {8, ""},
        {9, "=igual"},
        {10, "a=b ; não é comentário"},
        {60, "Teclado conectado"},  // the first of two
        {61, ""},                   // only the first section of a name is read
        {1, ""},                    // missing key: empty, not the number
        {-65, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(texts.GetText(kDialogSection, c.number), c.text);
    }
    // The [Other] line is found only under its own section, and an unknown section gives empty.
    EXPECT_EQ(texts.GetText("Other", 65), "wrong section");
    EXPECT_EQ(texts.GetText("Missing", 65), "");
}

// Cutting counts characters, not bytes: 300 two-byte 'ç' give 259 × 2 = 518 bytes, and 258 'b'
// plus two three-byte characters keep just one of them, 259 in all; exactly 259 is kept whole.
TEST_F(LanguageTextsTest, LongTextsAreCutAt259Characters) {
    std::string ascii(300, 'a');
    std::string accented;
    for (int i = 0; i < 300; ++i) accented += "ç";
    std::string mixed = std::string(258, 'b') + "宏宏";
    Write(1046, "[KB.DIALOG]\n1=" + ascii + "\n2=" + accented + "\n3=" + mixed + "\n4=" + std::string(259, 'c') + "\n");
    LanguageTexts texts(dir_.string(), 1046);
    EXPECT_EQ(texts.GetText(kDialogSection, 1), std::string(259, 'a'));
    const std::string cut = texts.GetText(kDialogSection, 2);
    EXPECT_EQ(cut.size(), 259u * 2);
    EXPECT_EQ(cut, accented.substr(0, 259 * 2));
    EXPECT_EQ(texts.GetText(kDialogSection, 3), std::string(258, 'b') + "宏");
    EXPECT_EQ(texts.GetText(kDialogSection, 4), std::string(259, 'c'));
}

// Each invalid byte, the stray 0xFF and the lead 0xC3 with nothing after it, becomes one U+FFFD,
// the three bytes EF BF BD.
TEST_F(LanguageTextsTest, BadBytesComeOutAsValidText) {
    Write(1046, "[KB.DIALOG]\n1=ok\xFF\xC3\n");
    LanguageTexts texts(dir_.string(), 1046);
    EXPECT_EQ(texts.GetText(kDialogSection, 1), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The path follows the language, new content shows at the next lookup, and a missing file or
// folder gives empty.
TEST_F(LanguageTextsTest, LanguageAndFileAreReadAtEachLookup) {
    Write(1046, "[KB.DIALOG]\n65=Perfil\n");
    Write(1033, "[KB.DIALOG]\n65=Profile\n");
    LanguageTexts texts(dir_.string(), 1046);
    EXPECT_EQ(texts.FilePath(), (dir_ / "language" / "1046.lan").string());
    EXPECT_EQ(texts.GetText(kDialogSection, text::kDefaultProfileName), "Perfil");
    texts.SetLanguage(1033);
    EXPECT_EQ(texts.GetText(kDialogSection, text::kDefaultProfileName), "Profile");
    Write(1033, "[KB.DIALOG]\n65=Profile (new)\n");
    EXPECT_EQ(texts.GetText(kDialogSection, text::kDefaultProfileName), "Profile (new)");
    texts.SetLanguage(2052);  // no file: every text is empty
    EXPECT_EQ(texts.GetText(kDialogSection, text::kDefaultProfileName), "");
    LanguageTexts nowhere((dir_ / "missing").string(), 1046);
    EXPECT_EQ(nowhere.GetText(kDialogSection, 65), "");
}

TEST_F(LanguageTextsTest, KeptTextsFollowEveryChangeOfTheFile) {
    // Each change keeps the size, so only the time or the inode can tell it.
    const auto file = dir_ / "language" / "1046.lan";
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* text;
    } cases[] = {
        {"rewritten in place with a later time",
         [&] {
             const auto time = std::filesystem::last_write_time(file);
             std::ofstream(file, std::ios::binary) << "[KB.DIALOG]\n65=Perfil B\n";
             // Moved a second on so the rewrite shows a later time even where the clock's
             // resolution would have kept the old one.
             std::filesystem::last_write_time(file, time + std::chrono::seconds(1));
         },
         "Perfil B"},
        {"replaced by another file with the same time",
         [&] {
             const auto time = std::filesystem::last_write_time(file);
             const auto other = dir_ / "language" / "new.lan";
             std::ofstream(other, std::ios::binary) << "[KB.DIALOG]\n65=Perfil C\n";
             // The replacement gets the old time, so only the file's identity changes when it is
             // renamed over.
             std::filesystem::last_write_time(other, time);
             std::filesystem::rename(other, file);
         },
         "Perfil C"},
        {"deleted", [&] { std::filesystem::remove(file); }, ""},
    };
    Write(1046, "[KB.DIALOG]\n65=Perfil A\n");
    LanguageTexts texts(dir_.string(), 1046);
    EXPECT_EQ(texts.GetText(kDialogSection, 65), "Perfil A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(texts.GetText(kDialogSection, 65), c.text);
    }
}

TEST_F(LanguageTextsTest, ProcessWideInstance) {
    Write(1046, "[KB.DIALOG]\n331=Macro\n");
    LanguageTexts::Current().SetProgramDir(dir_.string());
    LanguageTexts::Current().SetLanguage(1046);
    EXPECT_EQ(GetText(kDialogSection, text::kDefaultMacroName), "Macro");
    // Current is shared by the whole process, so the program folder is reset before this test's
    // folder is removed.
    LanguageTexts::Current().SetProgramDir({});
}

// Section and key match regardless of case, spaces inside brackets are trimmed, a key before the
// section is not in it, and a lone quote is both a key and a value.
TEST(IniValue, FindsValuesInText) {
    EXPECT_EQ(FindIniValue("[A]\nk=v", "A", "k"), "v");
    EXPECT_EQ(FindIniValue("[A]\nk=v", "A", "K"), "v");
    EXPECT_EQ(FindIniValue("[ A ]\nk=v", "A", "k"), "v");
    EXPECT_EQ(FindIniValue("[A\nk=v", "A", "k"), "v");  // unclosed bracket still names the section
    EXPECT_EQ(FindIniValue("k=v\n[A]", "A", "k"), std::nullopt);
    EXPECT_EQ(FindIniValue("", "A", "k"), std::nullopt);
    EXPECT_EQ(FindIniValue("[A]\n\"=\"", "A", "\""), "\"");
}

}  // namespace
}  // namespace kv
