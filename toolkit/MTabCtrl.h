#pragma once
// A vertical column of tabs, each with an id, a title, an icon and the page it shows.
// Clicking a tab selects it, shows its page, hides the other pages and sends event 2
// with the tab's index (its position among all inserted items) as param. Selecting from
// the program sends nothing.
#include "toolkit/MControlFont.h"

#include <vector>

namespace kv {

struct TabItemInfo {
    int id = 0;
    QString text;
    QString icon;
    MControl* page = nullptr;
    bool visible = true;
    Rect rect;  // client coordinates of the dialog; empty while the item is hidden
};

class MTabCtrl : public MControlFont {
public:
    MTabCtrl(MDialog* dialog, int id, QWidget* parent);

    // Returns the new item's index.
    int InsertItem(int itemId, const QString& text, const QString& icon, MControl* page);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int GetItemID(int index) const;      // -1 for a bad index
    int GetItemIndex(int itemId) const;  // -1 when unknown
    bool GetItemInfo(int itemId, TabItemInfo* info) const;
    void SetItemText(int itemId, const QString& text);
    void SetItemIcon(int itemId, const QString& icon);
    void SetItemVisible(int itemId, bool visible);
    bool IsItemVisible(int itemId) const;
    // Gives an item a fixed top and bottom (client coordinates) instead of its place in the column.
    void SetItemRect(int itemId, const Rect& rect);

    void SetTabSize(int width, int height);
    void SetPadding(int left, int right, int top, int bottom);

    // Selection without notification.
    bool SelectItem(int itemId);
    void SetCurSel(int index);
    int GetCurSel() const { return m_current; }
    int GetCurItemID() const { return GetItemID(m_current); }

    void SetRect(const Rect& rect) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Item {
        TabItemInfo info;
        bool fixedRect = false;
        int fixedTop = 0;
        int fixedBottom = 0;
    };
    void Layout();
    void ShowPages();
    int HitTest(QPoint local) const;

    std::vector<Item> m_items;
    int m_current = -1;
    int m_hot = -1;
    int m_tabWidth = 80;
    int m_tabHeight = 80;
    int m_padLeft = 0;
    int m_padRight = 0;
    int m_padTop = 0;
    int m_padBottom = 0;
};

}  // namespace kv
