#pragma once
// The main window's pages. Each registers with the device side when the window is created, but
// builds its controls only when first needed (its tab comes to the front, a notification or a
// message for it), so a start builds the home page alone. A page built late gets what the built
// ones got before it: its keyboard pictures set up from the current model, its place and its
// texts. UI thread only.
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "app/DispatchTable.h"
#include "model/IModelView.h"
#include "toolkit/Types.h"

namespace kv {

class CurrentModel;
class IPage;
class KeyboardCtrl;
class MDialog;

class PageSet {
public:
    // A page's route, its tab item and the container control it is built on.
    struct Slot {
        Route route;
        int tab;
        int container;
    };
    // A keyboard picture control and the container of the page that builds it.
    struct Picture {
        PicturePage page;
        int control;
        int container;
    };

    PageSet(MDialog& window, const CurrentModel& model, std::span<const Slot> pageSlots,
            std::span<const Picture> pictures);
    ~PageSet();

    // Before the window is created; a route without a slot has no page.
    void Add(Route route, std::unique_ptr<IPage> page);
    // Every page registers with the device side; once, before the device worker starts.
    void ConnectAll();
    // The page, built first when it was not; null when there is none or no container yet.
    IPage* Ready(Route route);
    // The page as it is, built or not; null when there is none.
    IPage* Existing(Route route);
    // The tab item in front changed: the page coming to the front is built first, then the
    // pages of both tabs hear of it.
    void TabChanged(int previous, int current);
    // Places the pictures and the built pages; page is the containers' rectangle.
    void Layout(const Rect& page);
    void ApplyTexts();

    // A page's picture control; null while its page is not built.
    KeyboardCtrl* PictureOf(PicturePage page) const;
    // Where the model puts a page's picture, in the page's coordinates; kept for a picture
    // built later.
    void SetPicturePlace(PicturePage page, const KeyRect& place);

private:
    struct Entry {
        Slot slot;
        std::unique_ptr<IPage> page;
        bool built = false;
    };
    Entry* Find(Route route);
    void Build(Entry& entry);
    void PlacePictures();
    // What the model's layout gave the pictures that existed then.
    void SetUpPicture(const Picture& row);

    MDialog& window_;
    const CurrentModel& model_;
    std::span<const Picture> pictures_;
    std::vector<Entry> entries_;
    std::map<PicturePage, KeyRect> places_;
};

}  // namespace kv
