#pragma once
// A context menu: a pop-up window captioned "Menu Window" with command items. Choosing an
// item posts the menu's message to the owner with the item id in wParam and lParam.
#include "toolkit/MWindow.h"

#include <QPoint>
#include <QString>

#include <vector>

namespace kv {

class MenuWnd : public MWindow {
public:
    // `itemHeight` and `width` in pixels; the menu stays on the screen of `point`.
    bool Create(MWindow* owner, QPoint point, unsigned message, const QString& title = {}, int itemHeight = 30,
                int width = 200);
    void AddItem(unsigned commandId, const QString& text, bool enabled = true);
    void AddSeparator();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }

    // Shows the menu and waits; returns the chosen command id, 0 when dismissed.
    unsigned Track();
    // Chooses the item at this index as if clicked (keyboard and tests).
    void ChooseIndex(int index);
    int ItemAt(QPoint local) const;

protected:
    LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam) override;
    void PaintWindow(QPainter& painter, const QRect& area) override;
    void OnMousePress(QMouseEvent* event) override;
    void OnShown() override;

private:
    struct Item {
        unsigned id = 0;
        QString text;
        bool enabled = true;
        bool separator = false;
    };
    QRect ItemRect(int index) const;
    void Relayout();

    std::vector<Item> m_items;
    unsigned m_message = 0;
    QString m_title;
    QPoint m_point;
    int m_itemHeight = 30;
    int m_width = 200;
    unsigned m_chosen = 0;
};

}  // namespace kv
