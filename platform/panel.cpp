/*
 * Fills the widget with one colour and draws the chosen bevel over it at each paint event; the
 * setters just store a value and ask for a repaint.
 */
#include "panel.h"

#include "paint.h"

#include <QPainter>

namespace platform {

Panel::Panel(QWidget *parent, Bevel bevel, const QColor &colour)
    : QWidget(parent), bevel_(bevel), colour_(colour)
{
    setAutoFillBackground(false);
}

void Panel::setColour(const QColor &colour)
{
    colour_ = colour;
    update();
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    switch (bevel_) {
    case None: break;
    case Raised: paintBevel(painter, r, true); break;
    case Lowered: paintBevel(painter, r, false); break;
    case RaisedDouble:
        paintBevel(painter, r, true);
        // One pixel further in on each side, so the second bevel lies directly inside the first.
        paintBevel(painter, r.adjusted(1, 1, -1, -1), true);
        break;
    }
}

}  // namespace platform
