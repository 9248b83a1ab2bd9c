/*
 * Draws a corner grip and resizes its window by dragging. A left press first asks the window
 * system to do the resize; only when that fails does the press record the mouse position and
 * window size, from which each move computes the new size until the release. Hovering or such a
 * manual drag also keeps the dots drawn at the minimum size.
 */
#include "sizegrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

const QColor Yellow(255, 255, 0);

}  // namespace

SizeGrip::SizeGrip(QWidget *window)
    : QWidget(window)
{
    setCursor(Qt::SizeFDiagCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("Size grip"));
    setToolTip(QString());
    resize(Size, Size);
    place();
}

void SizeGrip::place()
{
    const QWidget *window = parentWidget();
    // Inside the window's one-pixel edge.
    move(window->width() - Size - 1, window->height() - Size - 1);
    raise();
    update();
}

void SizeGrip::paintEvent(QPaintEvent *)
{
    const QWidget *window = parentWidget();
    const bool atSmallest = window->size() == window->minimumSize();
    if (atSmallest && !hovered_ && !manual_)
        return;
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Dots on three diagonals towards the corner, two pixels apart.
    p.setPen(Yellow);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i <= row; ++i) {
            // Row 0 gives only (9, 9), the dot nearest the corner; row 2 gives (3, 9), (6, 6) and
            // (9, 3).
            const int x = Size - 2 - 3 * (row - i);
            const int y = Size - 2 - 3 * i;
            p.drawPoint(x, y);
        }
}

void SizeGrip::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SizeGrip::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void SizeGrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWidget *window = this->window();
    if (window->windowHandle() && window->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge))
        return;
    // No window manager that resizes it for us: follow the mouse ourselves.
    manual_ = true;
    pressedAt_ = event->globalPosition().toPoint();
    sizeAtPress_ = window->size();
}

void SizeGrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!manual_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The offset counts from the press in global coordinates, so a grip that moves with the corner
    // does not disturb it, and clamping at the minimum size leaves no drift.
    const QPoint moved = event->globalPosition().toPoint() - pressedAt_;
    window()->resize(sizeAtPress_ + QSize(moved.x(), moved.y()));
}

void SizeGrip::mouseReleaseEvent(QMouseEvent *event)
{
    manual_ = false;
    update();
    QWidget::mouseReleaseEvent(event);
}
