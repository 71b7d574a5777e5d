#pragma once
// The keyboard picture: the model's image from the skin folder with one item per key
// placed over it. Key labels are part of the image; the control only draws the hover
// outline, the selection and the marks of assigned keys. A left click on a key selects it
// and sends event 2, a right click sends event 5, both with the key code as param.
//
// With the focus, the arrow keys move a focus frame from key to key, Enter or Space clicks
// the framed key and the Menu key (or Shift+F10) right-clicks it.
//
// The mode decides how keys are drawn and what a click does. Only the key-assignment mode
// exists so far; the lighting modes (preview, painting, live colours) add their own
// drawing and click handling in DrawKey / ClickKey when they come.
#include "toolkit/MControl.h"

#include <QSize>
#include <QString>

#include <memory>
#include <vector>

namespace kv {

class KeyboardTipWnd;

struct KeyboardKey {
    QString name;
    QString desc;
    int code = 0;
    Rect rect;  // picture coordinates
    QString icon;
    bool checked = false;
    QString tip;  // empty: no tip
};

class KeyboardCtrl : public MControl {
public:
    static constexpr int kModeAssign = 101;
    static constexpr int kModePreview = 102;
    static constexpr int kModePaint = 103;
    static constexpr int kModeLive = 104;

    KeyboardCtrl(MDialog* dialog, int id, QWidget* parent);
    ~KeyboardCtrl() override;

    // Image relative to the skin folder, drawn at the picture size.
    void SetKeyboardImage(const QString& name);
    const QString& GetKeyboardImage() const { return m_image; }
    // Size of the picture inside the control; without it the image's own size is used.
    // The picture is centred in the control (at the top-left when it is larger).
    void SetWidthAndHeight(int width, int height);
    QSize GetPictureSize() const;
    QPoint GetPictureOrigin() const;

    void ClearItem();
    // Returns the new item's index. The rectangle is in picture coordinates.
    int AddKeyItem(const QString& name, const QString& desc, int code, const Rect& rect, const QString& icon = {});
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const KeyboardKey* GetItem(int index) const;

    void SetKeyboardCtrlMode(int mode);
    int GetKeyboardCtrlMode() const { return m_mode; }

    // Selects the first key with this code, silently; 0, negative or unknown codes clear.
    void SetSelectItem(int keyCode);
    // Code of the selected key, 0 when none is.
    int GetSelectItem() const;

    // Marks every key with this code.
    void SetKeyCheck(int keyCode, bool check);
    bool GetKeyCheck(int keyCode) const;
    void ResetAllItemCheck(bool check = false);

    // An empty tip removes it. The two-text form shows the kind over the detail.
    void SetTipKey(int keyCode, const QString& tip);
    void SetTipKey(int keyCode, const QString& kind, const QString& detail);
    QString GetTipKey(int keyCode) const;
    void ResetTipKey(int keyCode);
    void ResetTipKey();

    // The item under a point in the control's coordinates, or -1.
    int HitTest(QPoint local) const;
    // An item's rectangle in the control's coordinates.
    QRect ItemRect(int index) const;
    // The first key with this code, in the control's coordinates; empty when there is none.
    QRect KeyRect(int keyCode) const;
    // The key the keyboard works on, -1 before the control first had the focus.
    int GetFocusItem() const { return m_focus; }
    // The tip pop-up, none until a tip was first shown.
    KeyboardTipWnd* TipWindow() const { return m_tipWnd.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawKey(QPainter& painter, int index) const;
    void ClickKey(int index, Qt::MouseButton button);
    void SetHot(int index);
    void ShowTipFor(int index);
    void HideTip();
    int FindCode(int keyCode) const;
    // The nearest key from `from` in a direction (dx, dy of -1, 0, 1), or -1.
    int NeighbourOf(int from, int dx, int dy) const;

    QString m_image;
    QSize m_pictureSize;
    std::vector<KeyboardKey> m_items;
    int m_mode = kModeAssign;
    int m_selected = -1;
    int m_hot = -1;
    int m_focus = -1;  // the key the keyboard works on
    std::unique_ptr<KeyboardTipWnd> m_tipWnd;
};

}  // namespace kv
