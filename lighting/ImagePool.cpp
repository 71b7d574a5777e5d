#include "lighting/ImagePool.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace kv {

// An image with room for the control block of the shared_ptr handed out for it, so handing
// it out allocates nothing. `held` is true from Take() until that control block is freed.
struct ImagePool::Slot {
    static constexpr size_t kBlockBytes = 128;

    VisualizerImage image;
    alignas(std::max_align_t) std::byte block[kBlockBytes];
    std::atomic<bool> held{false};
};

namespace {

// Places the control block in its slot. Freeing it is the very last thing the shared_ptr
// machinery does with the slot (after every holder has let go and the deleter has run), so
// only then is the slot marked free; the release pairs with the acquire in Take(), which
// orders every reader's last look at the pixels before the next frame's writes.
template <class T>
class SlotAllocator {
public:
    using value_type = T;

    explicit SlotAllocator(std::shared_ptr<ImagePool::Slot> slot) : slot_(std::move(slot)) {}
    template <class U>
    SlotAllocator(const SlotAllocator<U>& other) : slot_(other.slot_) {}

    T* allocate(size_t n) {
        static_assert(sizeof(T) <= ImagePool::Slot::kBlockBytes, "control block larger than the slot's room");
        static_assert(alignof(T) <= alignof(std::max_align_t));
        if (n != 1) throw std::bad_alloc();
        return reinterpret_cast<T*>(slot_->block);
    }
    void deallocate(T*, size_t) { slot_->held.store(false, std::memory_order_release); }

    template <class U>
    bool operator==(const SlotAllocator<U>& other) const {
        return slot_ == other.slot_;
    }

private:
    template <class U>
    friend class SlotAllocator;
    // Keeps the slot alive while a reader holds its image after the pool is gone.
    std::shared_ptr<ImagePool::Slot> slot_;
};

std::shared_ptr<VisualizerImage> Share(const std::shared_ptr<ImagePool::Slot>& slot) {
    slot->held.store(true, std::memory_order_relaxed);
    // The slot owns the image; the deleter has nothing to free.
    return std::shared_ptr<VisualizerImage>(
        &slot->image, [](VisualizerImage*) {}, SlotAllocator<VisualizerImage>(slot));
}

}  // namespace

ImagePool::ImagePool(int images) {
    slots_.reserve(static_cast<size_t>(images > 0 ? images : 1) + 2);
    for (int i = 0; i < images; ++i) slots_.push_back(std::make_shared<Slot>());
}

std::shared_ptr<VisualizerImage> ImagePool::Take() {
    for (const auto& slot : slots_) {
        if (!slot->held.load(std::memory_order_acquire)) return Share(slot);
    }
    // Readers hold every image (a slow worker, or one keeping an old picture): one more.
    slots_.push_back(std::make_shared<Slot>());
    return Share(slots_.back());
}

}  // namespace kv
