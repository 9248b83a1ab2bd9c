/*
 * Frames a rectangle with one-pixel lines in two edge colours, which swap places between the
 * raised and the lowered look.
 */
#include "paint.h"

namespace platform {

void paintBevel(QPainter &painter, const QRect &rect, bool raised)
{
    const QColor topLeft = raised ? edgeLight() : edgeDark();
    const QColor bottomRight = raised ? edgeDark() : edgeLight();
    painter.save();
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    // Drawn second, so this colour also covers the two corners that both pairs share, top right
    // and bottom left.
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.restore();
}

void paintRaisedInnerEdge(QPainter &painter, const QRect &rect)
{
    paintBevel(painter, rect, true);
}

}  // namespace platform
