// The update's plain rules as tables: versions, firmware numbers, names and addresses, the
// progress values and which archive entries may be unpacked.
#include <gtest/gtest.h>

#include <vector>

#include "update/ArchiveRules.h"
#include "update/DownloadProgress.h"
#include "update/UpdateNames.h"
#include "update/VersionRules.h"

namespace kv {
namespace {

TEST(VersionRulesTest, CompareVersions) {
    struct Case {
        const char* current;
        const char* offered;
        int result;
    };
    const Case cases[] = {
        {"1.0.1", "1.0.2", 1},  {"1.0.1", "1.0.1", 0},
        {"1.0.1", "1.1", 1},                                           // fewer parts, still newer
        {"1.0.1", "1.0.0", -1}, {"1.0.1", "1.0", -1},                  // fewer parts and older: no downgrade
        {"1.0", "1.0.0", 0},                                           // a missing part is 0
        {"1.0", "1.0.1", 1},    {"1.0.1", "1.0.2\r\n", 1},             // the line end is not a digit: the part reads 2
        {"1.0.9", "1.0.10", 1},                                        // numbers, not text
        {"1.0.1", "1.x.1", 0},                                         // a part without digits counts 0
        {"2.0.0", "10.0.0", 1}, {"1.0.0", "99999999999999999999", 1},  // huge parts do not wrap round
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionRules::CompareVersions(c.current, c.offered), c.result) << c.current << " vs " << c.offered;
        EXPECT_EQ(VersionRules::SoftwareIsNewer(c.current, c.offered), c.result == 1)
            << c.current << " vs " << c.offered;
    }
}

TEST(VersionRulesTest, AcceptedReplies) {
    EXPECT_FALSE(VersionRules::AcceptedReply(""));
    EXPECT_TRUE(VersionRules::AcceptedReply("1"));
    EXPECT_TRUE(VersionRules::AcceptedReply("1.0.2\r\n"));  // 7 characters, taken as they are
    EXPECT_TRUE(VersionRules::AcceptedReply("1234567890"));
    EXPECT_FALSE(VersionRules::AcceptedReply("12345678901"));
}

TEST(VersionRulesTest, FirmwareIsNewer) {
    struct Case {
        int installed;
        const char* offered;
        bool newer;
    };
    const Case cases[] = {
        {0x0109, "110", true},
        {0x010A, "110", true},
        {0x010A, "10B", true},
        {0x010A, "10b", true},
        {0x010A, "10A", false},
        {0x010A, "105", false},  // read as decimal digits 10a would count 10 and take this as newer
        {0x010A, "10", false},
        {0x0110, "110", false},
        {0x0110, "110\r\n", false},
        {0x0109, " 110", true},
        {-1, "110", false},  // not read
        {0x0109, "", false},
        {0x0109, "new", false},  // no hexadecimal digits
        {0x7FFFFFFF, "FFFFFFFFFFFF", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionRules::FirmwareIsNewer(c.installed, c.offered), c.newer)
            << std::hex << c.installed << " vs " << c.offered;
}

TEST(VersionRulesTest, OnlyPlainVersionsNameFiles) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.0.2", "1.0.2"}, {"1.0.2\r\n", "1.0.2"},
        {" 105 ", "105"},   {"1.0-rc_1", "1.0-rc_1"},
        {"../../x", ""},    {"a/b", ""},
        {".hidden", ""},    {"1 2", ""},
        {"", ""},           {"\r\n", ""},
        {"1.0;rm", ""},     {"%2e%2e", ""},
    };
    for (const auto& [offered, safe] : cases) EXPECT_EQ(VersionRules::NameSafe(offered), safe) << offered;
}

TEST(UpdateNamesTest, NamesAndAddresses) {
    using K = UpdateNames::Kind;
    EXPECT_EQ(UpdateNames::Archive(K::Software, "1.0.2"), "Keyboard-Software-1.0.2.zip");
    EXPECT_EQ(UpdateNames::Archive(K::Firmware, "110"), "FirmwareUpdateTool-110.zip");
    EXPECT_EQ(UpdateNames::Program(K::Software, "1.0.2"), "Keyboard-Software-1.0.2.exe");
    EXPECT_EQ(UpdateNames::Program(K::Firmware, "110"), "FirmwareUpdateTool-110.exe");
    EXPECT_EQ(UpdateNames::VersionAddress("https://h/update/"), "https://h/update/version");
    // Exactly one slash between the base and the name, whatever the base ends with.
    for (const char* base : {"https://h/update", "https://h/update/", "https://h/update//"})
        EXPECT_EQ(UpdateNames::PackageAddress(base, "Keyboard-Software-1.zip"),
                  "https://h/update/Keyboard-Software-1.zip")
            << base;
}

std::vector<int> Told(const std::function<void(DownloadProgress&)>& steps, int start = 0) {
    std::vector<int> told;
    DownloadProgress progress([&](int v) { told.push_back(v); });
    if (start != 0) {
        progress.Begin();
        progress.FileCreated(0);
        progress.Done();
        told.clear();
    }
    steps(progress);
    return told;
}

TEST(DownloadProgressTest, Sequences) {
    const auto whole = [](uint64_t length, std::vector<uint64_t> received) {
        return [=](DownloadProgress& p) {
            p.Begin();
            p.Connected();
            p.Answered();
            p.FileCreated(length);
            for (uint64_t r : received) p.Received(r);
            p.Done();
        };
    };
    // Without a length: the steps alone; a download after one that ended at 100 starts with 0.
    EXPECT_EQ(Told(whole(0, {10240, 20480, 25000})), (std::vector<int>{2, 8, 10, 100}));
    EXPECT_EQ(Told(whole(0, {10240}), 100), (std::vector<int>{0, 2, 8, 10, 100}));
    // With a length: by bytes, never past 99 before the end, each value once.
    EXPECT_EQ(Told(whole(1000, {100, 500, 500, 1000})), (std::vector<int>{2, 8, 10, 18, 54, 99, 100}));
    // Many short reads do not run past 100.
    std::vector<uint64_t> small;
    for (uint64_t b = 10; b <= 100000; b += 10) small.push_back(b);
    const std::vector<int> told = Told(whole(100000, small));
    EXPECT_EQ(told.back(), 100);
    for (size_t i = 1; i < told.size(); ++i) EXPECT_GT(told[i], told[i - 1]);
    // More bytes than announced still stop at 99 until done.
    EXPECT_EQ(Told(whole(100, {50, 200})), (std::vector<int>{2, 8, 10, 54, 99, 100}));
}

TEST(ArchiveRulesTest, RelativePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"Keyboard-Software-1.exe", "Keyboard-Software-1.exe"},
        {"lib/plugin.so", "lib/plugin.so"},
        {"./a//b/./c", "a/b/c"},
        {"dir/", "dir"},
        {"../evil", nullptr},
        {"a/../../evil", nullptr},
        {"a/..", nullptr},
        {"/etc/passwd", nullptr},
        {"C:/Windows/x", nullptr},
        {"..\\evil", nullptr},
        {"a\\b", nullptr},
        {"a\nb", nullptr},
        {"", nullptr},
        {"./", nullptr},
        {"..foo/bar..", "..foo/bar.."},  // dots inside a name are a name
    };
    for (const auto& [name, path] : cases) {
        const auto got = ArchiveRules::RelativePath(name);
        if (path)
            EXPECT_EQ(got.value_or("<refused>"), path) << name;
        else
            EXPECT_FALSE(got) << name << " gave " << *got;
    }
}

TEST(ArchiveRulesTest, EntryTypesAndLimits) {
    using T = ArchiveRules::Type;
    constexpr uint16_t unix = 3 << 8, dos = 0;
    EXPECT_EQ(ArchiveRules::TypeOf("a", unix, 0100644u << 16), T::File);
    EXPECT_EQ(ArchiveRules::TypeOf("a", unix, 0120777u << 16), T::Link);
    EXPECT_EQ(ArchiveRules::TypeOf("a/", unix, 040755u << 16), T::Folder);
    EXPECT_EQ(ArchiveRules::TypeOf("a", unix, 020644u << 16), T::Other);  // a device
    EXPECT_EQ(ArchiveRules::TypeOf("a/", unix, 0), T::Folder);
    EXPECT_EQ(ArchiveRules::TypeOf("a", dos, 0x10), T::Folder);
    EXPECT_EQ(ArchiveRules::TypeOf("a", dos, 0120777u << 16), T::File);  // no Unix modes from DOS

    ArchiveRules::Limits limits;
    limits.max_entries = 3;
    limits.max_entry_bytes = 100;
    limits.max_total_bytes = 150;
    using E = ArchiveRules::Entry;
    EXPECT_EQ(ArchiveRules::Check({E{"a", 100}, E{"d/", 0, T::Folder}, E{"d/b", 50}}, limits), "");
    EXPECT_NE(ArchiveRules::Check({E{"a", 1}, E{"b", 1}, E{"c", 1}, E{"d", 1}}, limits), "");
    EXPECT_NE(ArchiveRules::Check({E{"a", 101}}, limits), "");
    EXPECT_NE(ArchiveRules::Check({E{"a", 100}, E{"b", 51}}, limits), "");
    EXPECT_NE(ArchiveRules::Check({E{"a", 1}, E{"../b", 1}}, limits), "");
    EXPECT_NE(ArchiveRules::Check({E{"a", 1, T::Link}}, limits), "");
    EXPECT_NE(ArchiveRules::Check({E{"a", 1, T::Other}}, limits), "");
    EXPECT_NE(ArchiveRules::Check({E{"a", 1, T::File, true}}, limits), "");
}

}  // namespace
}  // namespace kv
