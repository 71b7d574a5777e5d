#pragma once
// The six key areas' colour choices (0..6 each), packed two to a field of the mode's row:
// area 1 low and area 6 high nibble of speed, areas 2 and 3 of direction, areas 4 and 5
// of colorindex.
#include <optional>

#include "store/LightData.h"

namespace kv {

struct AreaButton {
    int area = 0;    // 1..6
    int choice = 0;  // 0..6
    bool operator==(const AreaButton&) const = default;
};

class AreaColours {
public:
    static constexpr int kAreas = 6;
    static constexpr int kChoices = 7;

    // The stored choice of area 1..6 (0..15 as stored); 0 for an area outside 1..6.
    static int Get(const LightData& row, int area);

    // Stores choice (0..6) for area 1..6, keeping the other nibble and the field's higher
    // bits. False, changing nothing, when the area or the choice is out of range.
    static bool Set(LightData& row, int area, int choice);

    // The first button of area 1..6 (158, 166, 174, 182, 190, 198); 0 outside.
    static int FirstButton(int area);

    // The button checked for a stored choice: a value past the last button checks the last.
    static int CheckedButton(int area, int choice);

    // The area and choice of a button id 158..204 that is an area colour button.
    static std::optional<AreaButton> FromButton(int id);
};

}  // namespace kv
