#pragma once
// What counts as a newer software or firmware version, and which replies of the update
// server are taken as a version. Plain text rules, no I/O.
#include <string>
#include <string_view>

namespace kv {

class VersionRules {
public:
    // A version reply is taken when it is 1 to 10 characters long, exactly as it came.
    static bool AcceptedReply(std::string_view reply);

    // Compares dotted versions part by part as integers (the leading decimal digits of a part;
    // none counts 0), a missing part counting as 0: 1 when `offered` is newer, -1 when older,
    // 0 when equal. So "1.0" offered to "1.0.1" is no update, and "1.1" is one.
    static int CompareVersions(std::string_view current, std::string_view offered);
    // CompareVersions says the offered software is newer.
    static bool SoftwareIsNewer(std::string_view current, std::string_view offered);

    // The keyboard reports its firmware as a number whose hexadecimal digits are its version
    // (0x0109 is "109"); the server offers those digits as text. True when the offered digits,
    // read as hexadecimal, are larger than the installed number. A negative installed number
    // (not read) or an offer without digits is never an update.
    static bool FirmwareIsNewer(int installed, std::string_view offered);

    // The offered version as it goes into a file name and an address: surrounding blanks and
    // line ends dropped; empty when what is left holds anything but letters, digits, '.', '-'
    // and '_', or starts with '.', since the server's text must not choose where files go.
    static std::string NameSafe(std::string_view offered);
};

}  // namespace kv
