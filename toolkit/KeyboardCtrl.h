#pragma once
// The keyboard picture: the model's image from the skin folder with one item per key
// placed over it. Key labels are part of the image; the control only draws the hover
// outline, the selection and the marks of assigned keys. A left click on a key selects it
// and sends event 2, a right click sends event 5, both with the key code as param.
//
// With the focus, the arrow keys move a focus frame from key to key, Enter or Space clicks
// the framed key and the Menu key (or Shift+F10) right-clicks it.
//
// The mode decides how keys are drawn and what a click does:
//   101 assignment: selection, marks and tips as above.
//   102 preview: every key lit as a built-in mode would light it (LightPreview): one colour,
//       or a rainbow running across at the SetLightSpeed pace. The rainbow is animated by a
//       timer that runs only while the control is shown. Clicks pass to the dialog.
//   103 painting: a press paints the key under it in the SetCustomColor brush, a drag paints
//       every key it crosses; on release event 2 is sent once for the stroke (param: the
//       first key painted), so the page stores and sends the picture once. With the focus,
//       Space or Enter paints the framed key and notifies at once.
//   104 live: keys show the colours SetKeyColor gives, as often as it is called; they are
//       drawn on the next paint, without a timer of their own.
// Colours of the lighting modes are 0x00BBGGRR.
#include "toolkit/MControl.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <cstdint>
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
    QString tip;              // empty: no tip
    std::uint32_t color = 0;  // 0x00BBGGRR, shown in the painting and live modes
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

    // Preview: colorful 1 runs the rainbow, 0 lights every key in `colour`.
    void SetLightModeColor(int colorful, std::uint32_t colour);
    // Preview pace, 1 (slow) to 4 (fast); clamped.
    void SetLightSpeed(int speed);
    int GetLightSpeed() const { return m_speed; }
    // The painting brush.
    void SetCustomColor(std::uint32_t colour) { m_brush = colour & 0xFFFFFF; }
    std::uint32_t GetCustomColor() const { return m_brush; }
    // Colours every key with this code; silent, drawn on the next paint.
    void SetKeyColor(int keyCode, std::uint32_t colour);
    std::uint32_t GetKeyColor(int keyCode) const;  // 0 for unknown codes
    // Every key with its code and current colour, in the order they were added.
    const std::vector<KeyboardKey>& GetKeyItems() const { return m_items; }
    // The preview's colour of an item now (what the picture draws for it).
    std::uint32_t PreviewColorOf(int index) const;
    // The preview animation's timer runs; it only does while shown in a moving preview.
    bool IsAnimating() const { return m_frameTimer.isActive(); }
    int AnimationFrames() const { return m_frames; }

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
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawKey(QPainter& painter, int index) const;
    // A key of the lighting modes: its light over the cap, the hover and focus frames.
    void DrawLitKey(QPainter& painter, int index, const QRectF& key) const;
    void ClickKey(int index, Qt::MouseButton button);
    // Paints the keys on the line from the last stroke point to `local`.
    void PaintAlong(QPointF local);
    void PaintKey(int index);
    void EndStroke();
    // Starts or stops the preview timer after a change of mode, colour or visibility.
    void UpdateAnimation(bool shown);
    bool IsLightingMode() const { return m_mode == kModePreview || m_mode == kModePaint || m_mode == kModeLive; }
    void SetHot(int index);
    void ShowTipFor(int index);
    void HideTip();
    int FindCode(int keyCode) const;
    // The nearest key from `from` in a direction (dx, dy of -1, 0, 1), or -1.
    int NeighbourOf(int from, int dx, int dy) const;

    void DrawPicture(QPainter& p, const QRectF& target, const QImage& image);

    QString m_image;
    QPixmap m_movingPicture;  // the picture as a pixmap while it animates
    qint64 m_movingKey = 0;   // of the image it was made from
    QSize m_pictureSize;
    std::vector<KeyboardKey> m_items;
    int m_mode = kModeAssign;
    int m_selected = -1;
    int m_hot = -1;
    int m_focus = -1;  // the key the keyboard works on
    std::unique_ptr<KeyboardTipWnd> m_tipWnd;

    int m_colorful = 0;
    std::uint32_t m_modeColour = 0;
    int m_speed = 1;
    std::uint32_t m_brush = 0xFF;
    QBasicTimer m_frameTimer;
    QElapsedTimer m_clock;  // the preview's time
    int m_frames = 0;
    bool m_stroke = false;  // a painting press is down
    QPointF m_strokeAt;
    int m_strokeFirst = -1;
    std::vector<bool> m_strokePainted;
};

}  // namespace kv
