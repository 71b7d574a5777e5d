#pragma once
// The rows of a recorded macro: key label, action (press / release arrow or a number) and
// the delay after the event, in three columns placed by the page. Notifications:
//   event 1 (ev::kSelChange)   the user selected a row (click or keys); param = index
//   event 29 (ev::kEditEnd)    the in-place delay edit stored a value; param = index
//   event 46 (ev::kDeleteKey)  the Delete key with a row selected; param = index
// Calls from the program never notify.
#include "toolkit/MRowList.h"

#include <vector>

namespace kv {

struct RecordItem {
    QString desc;
    int type = 0;  // 2 press, 3 release, other kinds show their number
    int value = 0;
    int delay = 0;  // ms after the event
    bool operator==(const RecordItem&) const = default;
};

class CRecordList : public MRowList {
public:
    static constexpr int kPress = 2;
    static constexpr int kRelease = 3;

    CRecordList(MDialog* dialog, int id, QWidget* parent);

    // Column x-positions in the control's coordinates: key label, action, delay.
    void SetColumns(int keyX, int actionX, int delayX);

    int AddString(const QString& desc, int type, int value, int delay);  // appended and shown; the index
    void InsertItem(int index, const RecordItem& item);                  // an index outside 0..count appends
    void UpdateDelayTime(int delay);                                     // of the last row
    void SetItemDelay(int index, int delay);
    // The selection follows a swapped row.
    bool SwapItem(int a, int b);
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    RecordItem GetItem(int index) const;  // an empty item for a bad index
    std::vector<RecordItem> GetRecordItems() const { return m_items; }

    // Opens the digits-only editor on the row's delay and selects the row; false for a bad
    // index or when disabled. Enter or focus loss store a typed value (event 29), Escape or
    // an empty text keep the old one silently.
    bool ShowDelayEdit(int index);
    QRect DelayRect(int index) const;  // the delay cell of a row

protected:
    void EraseRow(int index) override;
    void ClearRows() override;
    QRect EditorRect(int row) const override;
    void AcceptEdit(int row, const QString& text) override;
    void StyleEditor(QLineEdit& editor) override;
    bool EditKey(int key) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void DrawAction(QPainter& p, const QRectF& cell, const RecordItem& item, const QColor& colour) const;

    std::vector<RecordItem> m_items;
    int m_keyX = 12;
    int m_actionX = 160;
    int m_delayX = 260;
    int m_dragOffset = -1;  // grab point inside the scroll thumb while dragging it
};

}  // namespace kv
