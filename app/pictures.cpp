#include "pictures.h"

#include "look.h"
#include "programtitle.h"

#include <QPainter>
#include <algorithm>

namespace pictures {
namespace {

const QColor lightRed(196, 48, 48);
const QColor shadowRed(72, 0, 0);
const QColor yellow(255, 255, 0);

}  // namespace

QPixmap header(int width)
{
    width = std::max(width, 335);
    const int right = width - 1;
    QPixmap pixmap(width, 35);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Bar along the top, widening at the left into the tab; the tab's right side is a
    // bevel that ends before the version label at x 160.
    const QPolygon shape({QPoint(0, 0), QPoint(right, 0), QPoint(right, 11), QPoint(156, 11),
                          QPoint(134, 33), QPoint(0, 33)});
    p.setPen(Qt::NoPen);
    p.setBrush(platform::darkRed());
    p.drawPolygon(shape);

    // Raised edge: light on the top and left, dark under the bar and along the bevel.
    p.setPen(lightRed);
    p.drawLine(0, 0, right, 0);
    p.drawLine(0, 0, 0, 33);
    p.setPen(shadowRed);
    p.drawLine(156, 11, right, 11);
    p.drawLine(134, 33, 156, 11);
    p.drawLine(0, 33, 134, 33);

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(19);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    const QRect textArea(8, 7, 132, 24);
    p.setPen(shadowRed);
    p.drawText(textArea.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, platform::ProgramTitle());
    p.setPen(yellow);
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, platform::ProgramTitle());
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

}  // namespace pictures
