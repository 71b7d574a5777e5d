#pragma once
// The key function list of the key-assignment page: every function a key can be given,
// in groups under headers. The page gives it a wide, low area, so each group's items flow
// as tiles of one size, left to right, wrapping as the width allows. Each item carries a
// function code (a keyboard usage below 232, a media or browser code 232..249, or a
// keyboard-only function of 500 and above), two further values and a description.
// Choosing an item (click, or Enter or Space on the current one) sends kChooseEvent with
// the item's code as param and its index as lParam; moving the current item with the
// keyboard sends nothing, so the owner only acts on a choice. The skin is a strip of 4
// tile frames: normal, hover, checked, disabled.
#include "toolkit/MItemControl.h"

#include <QHash>
#include <QRect>

#include <vector>

namespace kv {

struct KeyFuncItem {
    int group = 0;
    int value = 0;  // function code
    int value2 = 0;
    int value3 = 0;
    QString desc;
};

class KeyFuncControl : public MItemControl {
public:
    // Groups of the built-in items, in the order they are listed.
    enum Group {
        kLetters = 1,
        kDigits,
        kFunctionKeys,
        kEditing,
        kNavigation,
        kKeypad,
        kModifiers,
        kOtherKeys,
        kMedia,
        kBrowser,
        kKeyboardFunctions,
    };
    // Both the function list's own rows and any context-menu command reach the owner's
    // "function chosen" handling with this number.
    static constexpr unsigned kChooseEvent = ev::kMenuCommand;

    KeyFuncControl(MDialog* dialog, int id, QWidget* parent);

    // Replaces the items with the built-in list.
    void InitItemInfo();
    // Adds an item at the end of its group (a new group goes last); returns its index.
    int AddItem(int group, int value, int value2, int value3, const QString& desc);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const KeyFuncItem* GetItem(int index) const;
    // Index of the first item with this function code, or -1.
    int FindItem(int value) const;
    int FindItem(int value, int value2, int value3) const;

    // Description of the item with function code `item`; false when there is none.
    bool SetItemDesc(int item, const QString& desc);
    QString GetItemDesc(int item) const;
    void SetGroupTitle(int group, const QString& title);
    QString GetGroupTitle(int group) const;

    // The current item's data; false when no item is current.
    bool GetCurItemData(int& group, int& value, int& value2, int& value3, QString& desc) const;
    int GetCurSel() const { return m_current; }
    void SetCurSel(int index);  // no notification; -1 clears; scrolls it into view
    // Marks the item with this data, makes it current and scrolls it into view; all zero
    // or data of no item clears the mark. False when nothing got marked.
    bool SetItemCheckByItemData(int value, int value2, int value3);
    int GetCheckedItem() const { return m_checked; }
    // Chooses an item as the user does: makes it current and notifies.
    void ChooseItem(int index);

    // Item rectangle in the control's own coordinates at the current scroll position.
    QRect ItemRect(int index) const;
    int HitTest(QPoint local) const override;      // item index or -1 (headers, gaps)
    int ColumnCount() const { return m_columns; }  // tiles per line at the current width
    int GetScrollPos() const { return m_scroll; }
    void SetScrollPos(int pixels);
    int ContentHeight() const { return m_contentHeight; }
    void EnsureVisible(int index);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kHeaderHeight = 28;
    static constexpr int kItemHeight = 30;
    // Wide enough for the longest key names ("Keypad Enter", "Right Shift"); longer texts elide.
    static constexpr int kTileWidth = 108;
    static constexpr int kGap = 4;
    static constexpr int kMargin = 8;
    static constexpr int kScrollBarWidth = 6;

    struct Row {
        bool header = false;
        int index = 0;  // group for a header, item index otherwise
        QRect rect;     // in content coordinates
    };

    void Rebuild();
    // Places headers and tiles for the current width.
    void Layout();
    int BarRoom() const;
    int RowOfItem(int index) const;
    int MaxScroll() const;
    // The item `steps` items away from the current one in display order, clamped to the list.
    int StepItem(int steps) const;
    // The item `lines` tile lines away from the current one, nearest to the column aimed for.
    int LineItem(int lines) const;
    // The item about a visible page above (-1) or below (1) the current one.
    int PageItem(int direction) const;
    int LineTop(int line) const;
    void DrawRow(QPainter& p, const Row& row, const QRectF& rect);

    std::vector<KeyFuncItem> m_items;
    std::vector<Row> m_rows;                // headers and tiles in display order
    std::vector<int> m_itemRow;             // item index -> row index
    std::vector<int> m_order;               // item indexes in display order
    std::vector<std::vector<int>> m_lines;  // tile lines top to bottom, item indexes
    std::vector<int> m_itemLine;            // item index -> line
    std::vector<int> m_itemColumn;          // item index -> column in its line
    int m_columns = 1;
    // Column that Up/Down/PageUp/PageDown aim for, kept across shorter lines; -1: the current's.
    int m_goalColumn = -1;
    std::vector<int> m_groupOrder;  // groups in first-seen order
    QHash<int, QString> m_groupTitles;
    int m_contentHeight = 0;
    int m_scroll = 0;
    int m_current = -1;
    int m_checked = -1;
};

}  // namespace kv
