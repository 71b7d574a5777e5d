#include <gtest/gtest.h>

#include "lighting/DirectionValues.h"

namespace kv {
namespace {

TEST(DirectionValues, EachFamilyStoresItsOwnLeftAndRight) {
    struct Case {
        int radio;
        int device_type;
        std::optional<int> stored;
    };
    const Case cases[] = {
        {79, 201, 1},
        {80, 201, 2},
        {81, 201, 2},
        {82, 201, 3},
        {79, 200, 1},
        {80, 299, 2},
        {79, 100, 0},
        {80, 100, 1},
        {81, 100, 2},
        {82, 100, 3},
        {79, 199, 0},
        {80, 300, 1},
        {78, 100, std::nullopt},  // the label
        {83, 201, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radio " << c.radio << " type " << c.device_type);
        EXPECT_EQ(DirectionValues::Stored(c.radio, c.device_type), c.stored);
    }
}

TEST(DirectionValues, StoredValueChecksTheRadioThatStoresIt) {
    // What a radio stores checks that radio again when the mode is shown.
    for (int type : {100, 201}) {
        for (int radio : {79, 80})
            EXPECT_EQ(DirectionValues::CheckedRadio(0x4, *DirectionValues::Stored(radio, type), type), radio);
        for (int radio : {81, 82})
            EXPECT_EQ(DirectionValues::CheckedRadio(0x8, *DirectionValues::Stored(radio, type), type), radio);
    }
    struct Case {
        uint32_t bits;
        int direction;
        int device_type;
        int checked;
    };
    const Case cases[] = {
        {0x4, 0, 201, 80},  // the legacy left value on the current family is not its left
        {0x4, 7, 100, 80},  // anything but the left value checks right
        {0xC, 2, 100, 80},  // left/right wins when both bits are set
        {0x8, 0, 100, 82},  // a value that is not top checks bottom
        {0x3, 1, 100, 0},   // no direction, no radio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " direction " << c.direction << " type "
                                        << c.device_type);
        EXPECT_EQ(DirectionValues::CheckedRadio(c.bits, c.direction, c.device_type), c.checked);
    }
}

}  // namespace
}  // namespace kv
