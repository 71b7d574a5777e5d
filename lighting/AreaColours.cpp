/*
 * Maps the six key areas' colour choices onto nibbles of three LightData fields, and area colour
 * button ids onto area and choice pairs. Field picks the field for an area and Shift the nibble,
 * so Get and Set read the same layout. Button ids come in blocks of eight from 157, a label
 * followed by seven choice buttons, which FirstButton, CheckedButton and FromButton compute both
 * ways.
 */
#include "lighting/AreaColours.h"

#include <algorithm>

namespace kv {
namespace {

// Label 157 and seven buttons per area, areas one after the other.
constexpr int kFirstLabel = 157;
constexpr int kStride = 8;

// A template so the one table serves a const row (returning const int*) for Get and a mutable row
// (int*) for Set.
template <typename Row>
auto Field(Row& row, int area) -> decltype(&row.speed) {
    switch (area) {
        case 1:
        case 6: return &row.speed;
        case 2:
        case 3: return &row.direction;
        case 4:
        case 5: return &row.colorindex;
        default: return nullptr;
    }
}

// Areas 1, 2 and 4 sit in the low nibble of their field, areas 3, 5 and 6 in the high one.
int Shift(int area) { return (area == 1 || area == 2 || area == 4) ? 0 : 4; }

}  // namespace

int AreaColours::Get(const LightData& row, int area) {
    const int* field = Field(row, area);
    if (!field) return 0;
    // A four-bit read returns 0..15, so a stored value past the last choice comes back as it is;
    // CheckedButton clamps it.
    return (static_cast<unsigned>(*field) >> Shift(area)) & 0xF;
}

bool AreaColours::Set(LightData& row, int area, int choice) {
    int* field = Field(row, area);
    if (!field || choice < 0 || choice >= kChoices) return false;
    const unsigned mask = 0xFu << Shift(area);
    const unsigned value = (static_cast<unsigned>(*field) & ~mask) | (static_cast<unsigned>(choice) << Shift(area));
    *field = static_cast<int>(value);
    return true;
}

int AreaColours::FirstButton(int area) {
    if (area < 1 || area > kAreas) return 0;
    // Area 3, for example: 157 + 1 + 2 × 8 = 174.
    return kFirstLabel + 1 + (area - 1) * kStride;
}

int AreaColours::CheckedButton(int area, int choice) {
    const int first = FirstButton(area);
    if (!first) return 0;
    return first + std::clamp(choice, 0, kChoices - 1);
}

std::optional<AreaButton> AreaColours::FromButton(int id) {
    const int offset = id - kFirstLabel;
    // An offset that is a multiple of eight is an area's label, not a button. Id 175 gives offset
    // 18: area 3, choice 1; id 165 gives offset 8, the label of area 2, and so no button.
    if (offset < 0 || offset >= kAreas * kStride || offset % kStride == 0) return std::nullopt;
    return AreaButton{offset / kStride + 1, offset % kStride - 1};
}

}  // namespace kv
