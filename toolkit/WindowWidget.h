#pragma once
// The Qt widget behind an MWindow: forwards painting, mouse, resize and close to it.
#include <QWidget>

namespace kv {

class MWindow;

class WindowWidget : public QWidget {
public:
    explicit WindowWidget(MWindow* owner);
    ~WindowWidget() override;

    MWindow* Owner() const { return m_owner; }
    void Detach() { m_owner = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    MWindow* m_owner;
};

}  // namespace kv
