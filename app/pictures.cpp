#include "pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace pictures {
namespace {

const QColor darkRed(132, 0, 0);
const QColor lightRed(196, 48, 48);
const QColor shadowRed(72, 0, 0);
const QColor yellow(255, 255, 0);

}  // namespace

QPixmap header()
{
    QPixmap pixmap(335, 35);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Bar along the top, widening at the left into the tab; the tab's right side is a
    // bevel that ends before the version label at x 160.
    const QPolygon shape({QPoint(0, 0), QPoint(334, 0), QPoint(334, 11), QPoint(156, 11),
                          QPoint(134, 33), QPoint(0, 33)});
    p.setPen(Qt::NoPen);
    p.setBrush(darkRed);
    p.drawPolygon(shape);

    // Raised edge: light on the top and left, dark under the bar and along the bevel.
    p.setPen(lightRed);
    p.drawLine(0, 0, 334, 0);
    p.drawLine(0, 0, 0, 33);
    p.setPen(shadowRed);
    p.drawLine(156, 11, 334, 11);
    p.drawLine(134, 33, 156, 11);
    p.drawLine(0, 33, 134, 33);

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(19);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    const QRect textArea(8, 7, 132, 24);
    p.setPen(shadowRed);
    p.drawText(textArea.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sorvane MP3"));
    p.setPen(yellow);
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sorvane MP3"));
    return pixmap;
}

QPixmap closeGlyph()
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(yellow);
    for (int i = 0; i < 8; ++i) {
        p.drawPoint(i, i);
        p.drawPoint(7 - i, i);
    }
    return pixmap;
}

QPixmap minimizeGlyph()
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(QRect(0, 5, 8, 2), yellow);
    return pixmap;
}

QPixmap programIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(yellow, 1));
    p.setBrush(darkRed);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    // A quaver: head, stem and flag.
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawEllipse(QRectF(9, 19, 8, 6));
    p.drawRect(QRectF(15, 7, 2, 15));
    QPainterPath flag;
    flag.moveTo(17, 7);
    flag.cubicTo(20, 10, 24, 11, 22, 17);
    flag.cubicTo(22, 13, 19, 12, 17, 12);
    flag.closeSubpath();
    p.drawPath(flag);
    return pixmap;
}

}  // namespace pictures
