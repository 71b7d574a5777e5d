#pragma once
// The pictures the music visualiser draws into, recycled once no reader holds them, so a
// frame allocates nothing while readers keep up.
#include <memory>
#include <vector>

#include "lighting/VisualizerImage.h"

namespace kv {

class ImagePool {
public:
    explicit ImagePool(int images = 2);

    // An image no one holds (its old pixels left in place), or a new one when readers hold
    // every pooled image. It comes back to the pool when the last shared_ptr to it goes, on
    // whatever thread that happens. Take() itself is for one thread at a time; images may
    // outlive the pool.
    std::shared_ptr<VisualizerImage> Take();

    int Size() const { return static_cast<int>(slots_.size()); }

    struct Slot;  // an image and the room its shared_ptr needs; defined in ImagePool.cpp

private:
    std::vector<std::shared_ptr<Slot>> slots_;
};

}  // namespace kv
