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
#include "toolkit/MItemControl.h"

#include <vector>

class QLineEdit;

namespace kv {

class DListBox : public MItemControl {
public:
    DListBox(MDialog* dialog, int id, QWidget* parent);
    ~DListBox() override;

    int AddString(const QString& text, int data = 0);  // appended; returns the index
    bool DeleteItem(int index);
    void DeleteAllItems();
    bool ModifyItemString(int index, const QString& text);
    QString GetItemText(int index) const;  // empty for a bad index
    bool SetItemData(int index, int data);
    int GetItemData(int index) const;  // 0 for a bad index
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int FindItemData(int data) const;  // first item with this data, or -1

    // Selection; -1 clears it. Scrolls the selected item into view.
    void SetCurSel(int index);
    int GetCurSel() const { return m_current; }
    // Selects the first item with this data; false (selection unchanged) when none has it.
    bool SetCurData(int data);
    int GetCurData() const { return GetItemData(m_current); }  // 0 when nothing is selected

    // In-place edit of the selected item.
    void EnableEdit(bool enable);
    bool IsEditEnabled() const { return m_editEnabled; }
    void SetEditImage(const QString& image);  // 4-frame field skin drawn behind the editor
    void SetItemIcon(const QString& image);   // drawn before every item's text
    // Opens the editor on the selected item with its text selected; false when editing is
    // disabled or nothing is selected.
    bool ShowEdit();
    bool IsEditing() const { return m_editIndex >= 0; }
    // Ends an open edit: `accept` stores the text and sends event 29, otherwise the item
    // keeps its text and nothing is sent.
    void EndEdit(bool accept);
    // The editor's text while editing, afterwards the text of the last accepted edit.
    QString GetEditText() const;
    QLineEdit* Editor() const { return m_editor; }

    void SetItemHeight(int pixels);
    int GetItemHeight() const { return m_itemHeight; }
    int GetTopOffset() const { return m_scroll; }  // pixels scrolled
    // The item under a point in the control's own coordinates, or -1.
    int HitTest(QPoint local) const override;
    QRect ItemRect(int index) const;  // in the control's coordinates, scrolled
    void EnsureVisible(int index);

protected:
    bool PointsAtItems() const override { return false; }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QString text;
        int data = 0;
    };
    int MaxScroll() const;
    void ScrollTo(int offset);
    void PlaceEditor();
    // Selection by the user: notifies event 2 when it changed.
    void UserSelect(int index);

    std::vector<Item> m_items;
    int m_current = -1;
    int m_scroll = 0;
    int m_itemHeight = 36;
    bool m_editEnabled = false;
    QString m_editImage;
    QString m_itemIcon;
    QLineEdit* m_editor = nullptr;
    int m_editIndex = -1;
    QString m_lastEditText;
};

}  // namespace kv
