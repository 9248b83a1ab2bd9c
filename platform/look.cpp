/*
 * Builds the fonts, colours, style sheet and small pictures that give windows a common look. Apart
 * from setBlackWindowColours, which changes the window passed to it, the functions return a new
 * value at each call and keep no state. The pictures are painted into pixmaps, so a
 * QGuiApplication must exist first.
 */
#include "look.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace platform {
namespace {

const QColor Yellow(255, 255, 0);

}  // namespace

QFont classicFont(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixels);
    return font;
}

void setBlackWindowColours(QWidget *window)
{
    // Starting from the window's own palette keeps the roles not set here, such as the highlight.
    // Setting a role without a group covers the disabled state too, so disabled text is also
    // white.
    QPalette palette = window->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::white);
    window->setPalette(palette);
    // Without this a plain child widget would not paint its Window colour.
    window->setAutoFillBackground(true);
}

QColor darkRed()
{
    return QColor(132, 0, 0);
}

QString groupBoxStyle()
{
    return QStringLiteral(
        "QGroupBox { border: 2px groove rgb(160,160,160); margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px;"
        " padding: 0px 1px; color: white; }"
        "QLabel { color: white; }");
}

QPixmap closeGlyph()
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Yellow);
    // Both diagonals advance together: row 0 gets columns 0 and 7, row 3 gets 3 and 4. With an
    // even size they share no pixel.
    for (int i = 0; i < 8; ++i) {
        p.drawPoint(i, i);
        p.drawPoint(7 - i, i);
    }
    return pixmap;
}

QPixmap programIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The drawing below uses a 32 × 32 grid whatever the size: at 16 the scale is 0.5 and the disc
    // of 30 becomes 15 wide. The divisor is a double because 16 / 32 in integers would be 0.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(Yellow, 1));
    p.setBrush(darkRed());
    p.drawEllipse(QRectF(1, 1, 30, 30));
    // A quaver: head, stem and flag.
    p.setPen(Qt::NoPen);
    p.setBrush(Yellow);
    p.drawEllipse(QRectF(9, 19, 8, 6));
    p.drawRect(QRectF(15, 7, 2, 15));
    QPainterPath flag;
    // The flag leaves the stem's top right corner, curves out to (22, 17) and back to (17, 12),
    // and closes along the stem's edge.
    flag.moveTo(17, 7);
    flag.cubicTo(20, 10, 24, 11, 22, 17);
    flag.cubicTo(22, 13, 19, 12, 17, 12);
    flag.closeSubpath();
    p.drawPath(flag);
    return pixmap;
}

}  // namespace platform
