/*
 * Keeps one process-wide table from class-name strings to functions that construct a control, and
 * makes controls by name from it. The table is built on first use and already holds every toolkit
 * class listed in its constructor. Register adds or replaces a name, and Create looks a name up
 * and returns a new control, or null for an unknown name. A mutex guards every access, so
 * registration and creation may come from different threads.
 */
#include "toolkit/ControlFactory.h"

#include "toolkit/BatteryCtrl.h"
#include "toolkit/CArea.h"
#include "toolkit/CCheckButton.h"
#include "toolkit/CColorButton.h"
#include "toolkit/CDeviceCtrl.h"
#include "toolkit/CGifPicture.h"
#include "toolkit/CImageButton.h"
#include "toolkit/CRadioButton.h"
#include "toolkit/CRecordList.h"
#include "toolkit/CirclePalette.h"
#include "toolkit/DListBox.h"
#include "toolkit/KeyFuncControl.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MButton.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MEdit.h"
#include "toolkit/MPicture.h"
#include "toolkit/MSlider.h"
#include "toolkit/MTabCtrl.h"
#include "toolkit/MTabLayout.h"
#include "toolkit/MText.h"
#include "toolkit/MTextEdit.h"
#include "toolkit/UpgradeButton.h"

#include <QHash>

#include <mutex>

namespace kv {
namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, ControlFactory::Creator> creators;

    Registry() {
        // A templated lambda: the null pointer argument only carries the type T into the lambda
        // and is never dereferenced. Each entry builds a capture-less creator that calls T's
        // (MDialog*, int, QWidget*) constructor.
        auto add = [this]<class T>(const char* name, T*) {
            creators.insert(QString::fromLatin1(name),
                            [](MDialog* d, int id, QWidget* p) -> MControl* { return new T(d, id, p); });
        };
        // These names need no registration by page code; a later Register with the same name
        // replaces the entry.
        add("MPicture", static_cast<MPicture*>(nullptr));
        add("CArea", static_cast<CArea*>(nullptr));
        add("MText", static_cast<MText*>(nullptr));
        add("MButton", static_cast<MButton*>(nullptr));
        add("CImageButton", static_cast<CImageButton*>(nullptr));
        add("CRadioButton", static_cast<CRadioButton*>(nullptr));
        add("CCheckButton", static_cast<CCheckButton*>(nullptr));
        add("MComboBox", static_cast<MComboBox*>(nullptr));
        add("DListBox", static_cast<DListBox*>(nullptr));
        add("MTabLayout", static_cast<MTabLayout*>(nullptr));
        add("MTabCtrl", static_cast<MTabCtrl*>(nullptr));
        add("CDeviceCtrl", static_cast<CDeviceCtrl*>(nullptr));
        add("BatteryCtrl", static_cast<BatteryCtrl*>(nullptr));
        add("UpgradeButton", static_cast<UpgradeButton*>(nullptr));
        add("CGifPicture", static_cast<CGifPicture*>(nullptr));
        add("KeyFuncControl", static_cast<KeyFuncControl*>(nullptr));
        add("KeyboardCtrl", static_cast<KeyboardCtrl*>(nullptr));
        add("MEdit", static_cast<MEdit*>(nullptr));
        add("MTextEdit", static_cast<MTextEdit*>(nullptr));
        add("CRecordList", static_cast<CRecordList*>(nullptr));
        add("MSlider", static_cast<MSlider*>(nullptr));
        add("CColorButton", static_cast<CColorButton*>(nullptr));
        add("CirclePalette", static_cast<CirclePalette*>(nullptr));
    }
};

// A function-local static is built on the first call, and its construction is thread-safe in
// C++11. It therefore exists before any Register call, whatever order other files' globals are
// initialised in.
Registry& R() {
    static Registry registry;
    return registry;
}

}  // namespace

// QHash::insert replaces an existing entry, so registering a name twice keeps the last creator.
void ControlFactory::Register(const QString& className, Creator creator) {
    std::lock_guard lock(R().mutex);
    R().creators.insert(className, std::move(creator));
}

bool ControlFactory::IsRegistered(const QString& className) {
    std::lock_guard lock(R().mutex);
    return R().creators.contains(className);
}

QStringList ControlFactory::ClassNames() {
    std::lock_guard lock(R().mutex);
    // QHash keys come in no fixed order; sorting gives callers a stable, alphabetical list.
    QStringList names = R().creators.keys();
    names.sort();
    return names;
}

MControl* ControlFactory::Create(const QString& className, MDialog* dialog, int id, QWidget* parent) {
    // The creator is copied out under the lock and called after the lock is released. A control
    // constructor that itself registers or creates controls therefore does not block on the
    // non-recursive mutex.
    Creator creator;
    {
        std::lock_guard lock(R().mutex);
        auto it = R().creators.constFind(className);
        if (it == R().creators.constEnd()) {
            return nullptr;
        }
        creator = *it;
    }
    return creator(dialog, id, parent);
}

}  // namespace kv
