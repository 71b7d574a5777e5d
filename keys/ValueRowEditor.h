#pragma once
// The custom key editor's value row for keys that start a program (a path field and a file
// chooser), open a web address (an address field) or type a text (a multi-line field). It
// builds and places its controls in the editor, shows a stored value again, and reads what
// the user entered into the rows to store (or the reason it is refused).
#include <functional>

#include "keys/ActionValue.h"
#include "store/KeyOtherData.h"
#include "toolkit/Types.h"

namespace kv {

class MDialog;

class ValueRowEditor {
public:
    enum Id { kLabel = 38, kField = 39, kChoose = 40, kText = 41 };

    ValueRowEditor(MDialog& dialog, int mode);

    // Modes 8, 9 and 10 have this row.
    static bool Handles(int mode);

    void Build();
    void Layout(const Rect& client);
    void ApplyTexts();
    // The key's stored row, when it is of this mode's kind.
    void Show(const KeyOtherData& stored);
    void FocusValue();
    // Enter in the path or address field applies, as Enter does elsewhere in the dialog.
    void SetOnEnter(std::function<void()> apply) { on_enter_ = std::move(apply); }
    // Control notifications of the row; 0 when not its own.
    int OnMessage(unsigned id, unsigned event);
    ActionValue::Result Read() const;

private:
    void ChooseProgram();

    MDialog& dialog_;
    int mode_;
    std::function<void()> on_enter_;
};

}  // namespace kv
