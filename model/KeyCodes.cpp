/*
 * Converts Windows virtual-key codes to key codes through a table of ranges and a table of single
 * pairs. It also gives each key code a short label from a 256-slot table that is built once, on
 * first use. The two lookups are independent, so some reachable codes have no label and draw as
 * empty, such as 100, which virtual key 226 maps to.
 */
#include "model/KeyCodes.h"

#include <array>

namespace kv {
namespace {

struct Pair {
    int from;
    int to;
};

// Entries that are not a run of consecutive codes.
constexpr Pair kVkSingles[] = {
    {48, 39},   {13, 40},   {27, 41},   {8, 42},    {9, 43},    {32, 44},   {189, 45},  {187, 46},  {219, 47},
    {221, 48},  {220, 49},  {666, 50},  // no Windows key produces it; kept so the code has a source
    {186, 51},  {222, 52},  {192, 53},  {188, 54},  {190, 55},  {191, 56},  {20, 57},   {44, 70},   {145, 71},
    {19, 72},   {45, 73},   {36, 74},   {33, 75},   {46, 76},   {35, 77},   {34, 78},   {39, 79},   {37, 80},
    {40, 81},   {38, 82},   {144, 83},  {111, 84},  {106, 85},  {109, 86},  {107, 87},  {108, 88},  {96, 98},
    {110, 99},  {162, 224}, {160, 225}, {164, 226}, {91, 227},  {163, 228}, {161, 229}, {165, 230}, {92, 231},
    {93, 101},  {254, 175}, {226, 100}, {193, 135}, {136, 136}, {137, 137}, {138, 138}, {139, 139}, {181, 232},
    {174, 233}, {175, 234}, {173, 235}, {178, 236}, {177, 237}, {179, 238}, {176, 239}, {180, 240}, {172, 241},
    {183, 242}, {166, 243}, {167, 244}, {169, 245}, {168, 246}, {170, 247}, {171, 248}, {182, 249},
};

struct Range {
    int first_vk;
    int last_vk;
    int first_code;
};

// Checked before the single pairs. A key code is the range's first code plus the offset into the
// range, so virtual key 67 gives 4 + (67 - 65) = 6.
constexpr Range kVkRanges[] = {
    {65, 90, 4},      // A..Z
    {49, 57, 30},     // 1..9
    {112, 123, 58},   // F1..F12
    {124, 135, 104},  // F13..F24
    {97, 105, 89},    // keypad 1..9
};

constexpr const char* kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr const char* kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
constexpr const char* kFunctionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};

// Slots with no entry stay null, which KeyCodeLabel turns into an empty text. The digit runs put
// "0" last, after "9": code 39 is kDigits[9], matching virtual key 48, which the single pairs map
// to 39.
std::array<const char*, 256> BuildLabels() {
    std::array<const char*, 256> labels{};
    for (int c = 4; c <= 29; ++c) labels[c] = kLetters[c - 4];
    for (int c = 30; c <= 39; ++c) labels[c] = kDigits[c - 30];  // 1..9, 0
    for (int c = 89; c <= 98; ++c) labels[c] = kDigits[c - 89];  // keypad 1..9, 0
    for (int c = 58; c <= 69; ++c) labels[c] = kFunctionKeys[c - 58];
    const std::pair<int, const char*> named[] = {
        {40, "ENTER"}, {41, "ESC"},    {42, "backspace"}, {43, "TAB"},   {44, "SPACE"}, {45, "-_"},     {46, "+="},
        {47, "[{"},    {48, "]}"},     {49, "\\"},        {51, ";:"},    {52, "'"},     {53, "~`"},     {54, "<,"},
        {55, ">."},    {56, "/?"},     {57, "CAPS"},      {70, "PRTSC"}, {71, "SCRLK"}, {72, "PASE"},   {73, "INS"},
        {74, "HOME"},  {75, "PG UP"},  {76, "DEL"},       {77, "END"},   {78, "PG DN"}, {79, "RIGHT"},  {80, "LEFT"},
        {81, "DOWN"},  {82, "UP"},     {83, "NumLock"},   {84, "/"},     {85, "*"},     {86, "-"},      {87, "+"},
        {88, "Enter"}, {99, "."},      {101, "MENU"},     {175, "FN"},   {224, "CTRL"}, {225, "SHIFT"}, {226, "ALT"},
        {227, "WIN"},  {228, "RCTRL"}, {229, "RSHIFT"},   {230, "RALT"},
    };
    for (const auto& [code, text] : named) labels[code] = text;
    return labels;
}

}  // namespace

int VkToKeyCode(int virtualKey) {
    for (const Range& r : kVkRanges) {
        if (virtualKey >= r.first_vk && virtualKey <= r.last_vk) return r.first_code + virtualKey - r.first_vk;
    }
    for (const Pair& p : kVkSingles) {
        if (p.from == virtualKey) return p.to;
    }
    // Also reached for the generic shift, control and alt codes 16 to 18, which neither table
    // lists.
    return kKeyCodeNone;
}

std::string KeyCodeLabel(int keyCode) {
    // A function-local static, so the table is built on the first call only; key code 5, for
    // instance, reads kLetters[1], "B".
    static const std::array<const char*, 256> labels = BuildLabels();
    if (keyCode < 0 || keyCode > 255 || labels[keyCode] == nullptr) return {};
    return labels[keyCode];
}

}  // namespace kv
