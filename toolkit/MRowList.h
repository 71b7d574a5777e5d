#pragma once
// A control of equal rows, one of them selected, scrolled by the wheel and the selection keys,
// with an in-place line editor on one row at a time. The lists (DListBox, CRecordList) hold
// their rows and say what a row's editor edits; the selection, scrolling, keys and the
// editor's life are here. Notifies the selection event given to it when the user changes the
// selection, and 46 (ev::kDeleteKey) for the Delete key on a selected row; param = index.
#include "toolkit/MItemControl.h"

class QLineEdit;

namespace kv {

class MRowList : public MItemControl {
public:
    MRowList(MDialog* dialog, int id, QWidget* parent, int rowHeight, unsigned selectEvent);
    ~MRowList() override;

    virtual int GetCount() const = 0;
    // Removes a row (false for a bad index), or all of them; an open edit is dropped first.
    bool DeleteItem(int index);
    void DeleteAllItems();

    int GetCurSel() const { return m_current; }
    // Selection; -1 clears it. Scrolls the selected row into view; never notifies.
    void SetCurSel(int index);

    bool IsEditing() const { return m_editIndex >= 0; }
    // Ends an open edit: `accept` hands the text to the list (AcceptEdit), otherwise the row
    // keeps what it had and nothing is sent.
    void EndEdit(bool accept);
    QLineEdit* Editor() const { return m_editor; }

    void SetItemHeight(int pixels);  // 0 or less: the list's own default
    int GetItemHeight() const { return m_itemHeight; }
    int GetTopOffset() const { return m_scroll; }  // pixels scrolled
    // The row under a point in the control's own coordinates (not the scroll bar), or -1.
    int HitTest(QPoint local) const override;
    QRect ItemRect(int index) const;  // in the control's coordinates, scrolled
    void EnsureVisible(int index);

protected:
    // The list's own removal of its rows, behind DeleteItem and DeleteAllItems.
    virtual void EraseRow(int index) = 0;
    virtual void ClearRows() = 0;
    // The editor's place over its row, and what its text does to the row when accepted.
    virtual QRect EditorRect(int row) const = 0;
    virtual void AcceptEdit(int row, const QString& text) = 0;
    // Called once, when the editor is made: its frame, validator, colours.
    virtual void StyleEditor(QLineEdit& editor) = 0;
    // A key that opens the editor on the selected row; true when it did.
    virtual bool EditKey(int key) = 0;

    // Opens the editor on a row with this text selected, and selects the row.
    bool OpenEditor(int row, const QString& text);
    // Selection by the user: notifies when it changed.
    void UserSelect(int index);
    int MaxScroll() const;
    int RowsWidth() const;     // the width left of the scroll bar
    QRectF ThumbRect() const;  // the scroll bar's thumb; empty when nothing scrolls
    void ScrollTo(int offset);
    void PlaceEditor();

    bool PointsAtItems() const override { return false; }
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    int m_current = -1;
    int m_scroll = 0;
    int m_editIndex = -1;

private:
    const int m_defaultHeight;
    const unsigned m_selectEvent;
    int m_itemHeight;
    QLineEdit* m_editor = nullptr;
};

}  // namespace kv
