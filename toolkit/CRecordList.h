#pragma once
// The rows of a recorded macro: key label, action (press / release arrow or a number) and
// the delay after the event, in three columns placed by the page. Notifications:
//   event 1 (ev::kSelChange)   the user selected a row (click or keys); param = index
//   event 29 (ev::kEditEnd)    the in-place delay edit stored a value; param = index
//   event 46 (ev::kDeleteKey)  the Delete key with a row selected; param = index
// Calls from the program never notify.
#include "toolkit/MItemControl.h"

#include <vector>

class QLineEdit;

namespace kv {

struct RecordItem {
    QString desc;
    int type = 0;  // 2 press, 3 release, other kinds show their number
    int value = 0;
    int delay = 0;  // ms after the event
    bool operator==(const RecordItem&) const = default;
};

class CRecordList : public MItemControl {
public:
    static constexpr int kPress = 2;
    static constexpr int kRelease = 3;

    CRecordList(MDialog* dialog, int id, QWidget* parent);
    ~CRecordList() override;

    // Column x-positions in the control's coordinates: key label, action, delay.
    void SetColumns(int keyX, int actionX, int delayX);

    int AddString(const QString& desc, int type, int value, int delay);  // appended and shown; the index
    void InsertItem(int index, const RecordItem& item);                  // an index outside 0..count appends
    void UpdateDelayTime(int delay);                                     // of the last row
    void SetItemDelay(int index, int delay);
    // The selection follows a swapped row.
    bool SwapItem(int a, int b);
    bool DeleteItem(int index);
    void DeleteAllItems();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    RecordItem GetItem(int index) const;  // an empty item for a bad index
    std::vector<RecordItem> GetRecordItems() const { return m_items; }

    int GetCurSel() const { return m_current; }
    void SetCurSel(int index);  // -1 clears; scrolls the row into view

    // Opens the digits-only editor on the row's delay; false for a bad index or when disabled.
    // Enter or focus loss stores a typed value (event 29), Escape or an empty text keep the
    // old one silently.
    bool ShowDelayEdit(int index);
    bool IsEditing() const { return m_editIndex >= 0; }
    void EndEdit(bool accept);
    QLineEdit* Editor() const { return m_editor; }

    void SetItemHeight(int pixels);
    int GetItemHeight() const { return m_itemHeight; }
    int GetTopOffset() const { return m_scroll; }
    int HitTest(QPoint local) const override;
    QRect ItemRect(int index) const;   // in the control's coordinates, scrolled
    QRect DelayRect(int index) const;  // the delay cell of a row
    void EnsureVisible(int index);

protected:
    bool PointsAtItems() const override { return false; }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int MaxScroll() const;
    int RowsWidth() const;
    QRectF ThumbRect() const;
    void ScrollTo(int offset);
    void PlaceEditor();
    void UserSelect(int index);  // notifies event 1 when the selection changed
    void DrawAction(QPainter& p, const QRectF& cell, const RecordItem& item, const QColor& colour) const;

    std::vector<RecordItem> m_items;
    int m_current = -1;
    int m_scroll = 0;
    int m_itemHeight = 30;
    int m_keyX = 12;
    int m_actionX = 160;
    int m_delayX = 260;
    QLineEdit* m_editor = nullptr;
    int m_editIndex = -1;
    int m_dragOffset = -1;  // grab point inside the scroll thumb while dragging it
};

}  // namespace kv
