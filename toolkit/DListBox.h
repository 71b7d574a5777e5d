#pragma once
// A vertical list of named items, each with an integer data value, that can rename its
// selected item in place. Notifications to the dialog:
//   event 2 (ev::kClick)       the user changed the selection (mouse or arrow keys); param = index
//   event 5 (ev::kRightClick)  right press; the item under it is selected first (with event 2
//                              when that changes the selection); param = index, or -1 below the items
//   event 29 (ev::kEditEnd)    an in-place edit was accepted (Enter or focus loss); the item
//                              already shows the new text; param = index
//   event 46 (ev::kDeleteKey)  the Delete key with an item selected; param = index
// Calls from the program (SetCurSel, SetCurData, DeleteItem, ...) never notify.
#include "toolkit/MRowList.h"

#include <vector>

namespace kv {

class DListBox : public MRowList {
public:
    DListBox(MDialog* dialog, int id, QWidget* parent);

    int AddString(const QString& text, int data = 0);  // appended; returns the index
    bool ModifyItemString(int index, const QString& text);
    QString GetItemText(int index) const;  // empty for a bad index
    bool SetItemData(int index, int data);
    int GetItemData(int index) const;  // 0 for a bad index
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    int FindItemData(int data) const;  // first item with this data, or -1

    // Selects the first item with this data; false (selection unchanged) when none has it.
    bool SetCurData(int data);
    int GetCurData() const { return GetItemData(m_current); }  // 0 when nothing is selected

    // In-place edit of the selected item.
    void EnableEdit(bool enable);
    bool IsEditEnabled() const { return m_editEnabled; }
    void SetEditImage(const QString& image);  // 4-frame field skin drawn behind the editor
    void SetItemIcon(const QString& image);   // drawn before every item's text
    // Opens the editor on the selected item with its text selected; false when editing is
    // disabled or nothing is selected. Enter or focus loss keep the text (event 29),
    // Escape restores it silently.
    bool ShowEdit();
    // The editor's text while editing, afterwards the text of the last accepted edit.
    QString GetEditText() const;

protected:
    void EraseRow(int index) override;
    void ClearRows() override;
    QRect EditorRect(int row) const override;
    void AcceptEdit(int row, const QString& text) override;
    void StyleEditor(QLineEdit& editor) override;
    bool EditKey(int key) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Item {
        QString text;
        int data = 0;
    };

    std::vector<Item> m_items;
    bool m_editEnabled = false;
    QString m_editImage;
    QString m_itemIcon;
    QString m_lastEditText;
};

}  // namespace kv
