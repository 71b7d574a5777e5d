#pragma once
// A drop-down choice of text items, each with an integer data value. The skin is a strip
// of 4 frames for the field. Choosing an item from the list sends event 2 with its index.
#include "toolkit/MControlFont.h"

#include <memory>
#include <vector>

namespace kv {

class ComboWnd;

class MComboBox : public MControlFont {
public:
    MComboBox(MDialog* dialog, int id, QWidget* parent);
    ~MComboBox() override;

    int AddString(const QString& text, std::intptr_t data = 0);  // returns the index
    int InsertString(int index, const QString& text, std::intptr_t data = 0);
    bool SetItemText(int index, const QString& text);
    QString GetItemText(int index) const;
    bool SetItemData(int index, std::intptr_t data);
    std::intptr_t GetItemData(int index) const;  // 0 for a bad index
    int GetCount() const { return static_cast<int>(m_items.size()); }
    void DeleteAllItems();

    // Selection without notification; -1 clears it.
    void SetCurSel(int index);
    int GetCurSel() const { return m_current; }
    std::intptr_t GetCurData() const { return GetItemData(m_current); }
    // Selects the first item with this data; false when there is none.
    bool SetCurData(std::intptr_t data);

    // Opens the list; the user's choice notifies like a click on it.
    void ShowDropDown();
    void ChooseItem(int index);  // as if the user chose it
    ComboWnd* DropDown() const { return m_popup.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Item {
        QString text;
        std::intptr_t data = 0;
    };
    std::vector<Item> m_items;
    int m_current = -1;
    std::unique_ptr<ComboWnd> m_popup;
};

}  // namespace kv
