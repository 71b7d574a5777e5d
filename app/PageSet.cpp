/*
 * Holds one Entry per slot in slot order, each owning its page and a built flag. Ready and
 * TabChanged build pages lazily through Build. Build builds the page on its container, sets up
 * that page's pictures from the current model, places every picture, lays out the page and applies
 * its texts. Picture places recorded by SetPicturePlace stay in places_, so a picture built later
 * is placed the same way. Layout and ApplyTexts reach only built pages.
 */
#include "app/PageSet.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "model/CurrentModel.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MDialog.h"
#include "ui/IPage.h"

namespace kv {

namespace {
QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }

// The layout's picture width or height back from its edges (the far edge may be saturated).
int Extent(int from, int to) {
    // Subtracted in 64 bits so no edge pair overflows. Negative results clamp to 0 and results
    // above int's range to its maximum. For example, from 20 to 10 gives 0; from -5 to INT_MAX
    // gives INT_MAX.
    const int64_t extent = static_cast<int64_t>(to) - from;
    return static_cast<int>(std::clamp<int64_t>(extent, 0, std::numeric_limits<int>::max()));
}
}  // namespace

PageSet::PageSet(MDialog& window, const CurrentModel& model, std::span<const Slot> pageSlots,
                 std::span<const Picture> pictures)
    : window_(window), model_(model), pictures_(pictures) {
    // Pages start absent and unbuilt; Add fills them in.
    for (const Slot& slot : pageSlots) entries_.push_back(Entry{slot, nullptr, false});
}

PageSet::~PageSet() = default;

PageSet::Entry* PageSet::Find(Route route) {
    // The first slot with the route wins, so a duplicate route's later slot is never reached.
    for (Entry& entry : entries_)
        if (entry.slot.route == route) return &entry;
    return nullptr;
}

void PageSet::Add(Route route, std::unique_ptr<IPage> page) {
    // When no slot has the route, the page is destroyed with the parameter.
    if (Entry* entry = Find(route)) entry->page = std::move(page);
}

void PageSet::ConnectAll() {
    for (Entry& entry : entries_)
        if (entry.page) entry.page->Connect();
}

IPage* PageSet::Existing(Route route) {
    Entry* entry = Find(route);
    return entry ? entry->page.get() : nullptr;
}

IPage* PageSet::Ready(Route route) {
    Entry* entry = Find(route);
    if (!entry || !entry->page) return nullptr;
    // Build leaves the page unbuilt when its container does not exist yet, so this returns null
    // and a later call tries again.
    if (!entry->built) Build(*entry);
    return entry->built ? entry->page.get() : nullptr;
}

void PageSet::Build(Entry& entry) {
    MControl* container = window_.GetControl(entry.slot.container);
    if (!container) return;
    entry.built = true;  // before Build: whatever it sets off finds the page as built
    entry.page->Build(*container);
    // Only the pictures that live on this page's container are set up.
    for (const Picture& row : pictures_)
        if (row.container == entry.slot.container) SetUpPicture(row);
    // Places every picture that has a recorded place, not only this page's.
    PlacePictures();
    entry.page->Layout(container->GetRect());
    entry.page->ApplyTexts();
}

void PageSet::SetUpPicture(const Picture& row) {
    KeyboardCtrl* picture = window_.GetControlAs<KeyboardCtrl>(row.control);
    const std::shared_ptr<const KeyboardModel> model = model_.Get();
    // PicturePage is used as a bit of the model's page_flags; a model without that bit leaves the
    // picture untouched.
    if (!picture || !(model->page_flags & row.page)) return;
    // Cleared before the place check, so a layout without a keyboard leaves the picture empty.
    picture->ClearItem();
    // Only a layout with a keyboard in it placed the pictures and gave them keys.
    if (!places_.contains(row.page)) return;
    // The image is looked up under the keyboard/ folder.
    picture->SetKeyboardImage(FromUtf8("keyboard/" + model->picture_image));
    const KeyRect& r = model->picture_rect;
    picture->SetWidthAndHeight(Extent(r.left, r.right), Extent(r.top, r.bottom));
    for (const KeyItem& key : model->keys)
        picture->AddKeyItem(FromUtf8(key.name), FromUtf8(key.desc), key.code,
                            Rect(key.rect.left, key.rect.top, key.rect.right, key.rect.bottom));
}

void PageSet::TabChanged(int previous, int current) {
    // In page order, as the pages always heard it.
    for (Entry& entry : entries_) {
        if (!entry.page) continue;
        if (entry.slot.tab == current) {
            if (!entry.built) Build(entry);
            if (entry.built) entry.page->OnTabShown(true);
        } else if (entry.slot.tab == previous && entry.built) {
            entry.page->OnTabShown(false);
        }
    }
}

void PageSet::Layout(const Rect& page) {
    // The pages place the rest around their picture.
    PlacePictures();
    for (Entry& entry : entries_)
        if (entry.built) entry.page->Layout(page);
}

void PageSet::ApplyTexts() {
    for (Entry& entry : entries_)
        if (entry.built) entry.page->ApplyTexts();
}

KeyboardCtrl* PageSet::PictureOf(PicturePage page) const {
    for (const Picture& row : pictures_)
        if (row.page == page) return window_.GetControlAs<KeyboardCtrl>(row.control);
    return nullptr;
}

// Overwrites any earlier place; the picture moves only at the next Build or Layout.
void PageSet::SetPicturePlace(PicturePage page, const KeyRect& place) { places_[page] = place; }

void PageSet::PlacePictures() {
    for (const Picture& row : pictures_) {
        auto* picture = window_.GetControlAs<KeyboardCtrl>(row.control);
        const auto place = places_.find(row.page);
        MControl* container = window_.GetControl(row.container);
        if (!picture || !container || place == places_.end()) continue;
        const Rect page = container->GetRect();
        const KeyRect& r = place->second;
        // Place edges are offset by the container's top-left. Example: container at (100, 50) and
        // place (10, 20, 310, 220) give (110, 70, 410, 270).
        picture->SetRect(Rect(page.left + r.left, page.top + r.top, page.left + r.right, page.top + r.bottom));
    }
}

}  // namespace kv
