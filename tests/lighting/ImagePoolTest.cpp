#include <gtest/gtest.h>

#include <memory>

#include "lighting/ImagePool.h"

namespace kv {
namespace {

TEST(ImagePool, ImagesComeBackWhenNoOneHoldsThem) {
    ImagePool pool(2);
    const VisualizerImage* first = nullptr;
    const VisualizerImage* second = nullptr;
    {
        auto a = pool.Take();
        auto b = pool.Take();
        first = a.get();
        second = b.get();
        EXPECT_NE(first, second);
    }
    // Both back: taken again, in turn, without growing.
    for (int i = 0; i < 10; ++i) {
        auto a = pool.Take();
        EXPECT_TRUE(a.get() == first || a.get() == second);
    }
    EXPECT_EQ(pool.Size(), 2);
}

TEST(ImagePool, AHeldImageIsNeverHandedOutAgain) {
    ImagePool pool(2);
    std::shared_ptr<const VisualizerImage> reader = pool.Take();  // a reader keeps one
    auto copy = reader;                                           // and passes it on
    reader.reset();
    for (int i = 0; i < 5; ++i) {
        auto drawn = pool.Take();
        EXPECT_NE(drawn.get(), copy.get());
    }
    EXPECT_EQ(pool.Size(), 2);
    auto b = pool.Take();
    auto c = pool.Take();  // both pooled images held: a third
    EXPECT_EQ(pool.Size(), 3);
    EXPECT_NE(c.get(), copy.get());
    EXPECT_NE(c.get(), b.get());
    copy.reset();
    b.reset();
    c.reset();
    auto d = pool.Take();
    EXPECT_EQ(pool.Size(), 3);
}

TEST(ImagePool, ImagesOutliveThePool) {
    std::shared_ptr<VisualizerImage> kept;
    {
        ImagePool pool(2);
        kept = pool.Take();
        kept->pixels.fill(0x123456);
    }
    // AddressSanitizer would report a freed image here.
    EXPECT_EQ(kept->At(63, 255), 0x123456u);
    kept.reset();
}

}  // namespace
}  // namespace kv
