#pragma once
// The grip that resizes the borderless main window from its lower right corner: three
// rows of yellow dots on the black corner, as the window's glyphs are drawn. At the
// window's smallest size it shows itself only under the mouse, so that the window looks
// as it always did; larger, it stays in sight. The window system resizes the window
// where it can; without one, the grip follows the mouse itself.
#include <QPoint>
#include <QSize>
#include <QWidget>

class SizeGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int Size = 11;

    explicit SizeGrip(QWidget *window);
    // Places the grip in its window's lower right corner, over any other child.
    void place();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool hovered_ = false;
    bool manual_ = false;
    QPoint pressedAt_;
    QSize sizeAtPress_;
};
