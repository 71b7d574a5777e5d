#pragma once
// The lighting page's mode list: the default rows a new database gets from the layout, and
// which stored rows become list items.
#include <optional>
#include <vector>

#include "model/KeyboardModel.h"
#include "store/LightData.h"

namespace kv {

struct ModeListItem {
    int text_id = 0;  // language text of the mode's name
    int mode = 0;     // item data: the mode number
    bool operator==(const ModeListItem&) const = default;
};

class ModeList {
public:
    // Rows of lighting profile 1 for a database without any, one per layout mode in file
    // order; the layout's default mode is then made active.
    static std::vector<LightData> DefaultRows(const KeyboardModel& model);

    // Items for the stored rows, in their order. A pure music mode is left out on a wireless
    // link (connection mode 1 or 2); a screen mode is left out for device types 200..299,
    // which cannot stream screen colours (rows stored before their layout dropped it).
    static std::vector<ModeListItem> Items(const std::vector<LightData>& rows, int connectionMode, int deviceType);

    // Index of the active mode's item; nullopt when it is not listed.
    static std::optional<size_t> Selected(const std::vector<ModeListItem>& items, int activeMode);
};

}  // namespace kv
