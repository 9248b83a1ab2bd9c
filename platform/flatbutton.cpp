/*
 * Paints a flat button by hand on top of QAbstractButton, which supplies the pressed state, the
 * clicks and the accelerator taken from the caption. Mouse enter and leave only set a flag and ask
 * for a repaint; paintEvent then combines that flag with the pressed and enabled states.
 */
#include "flatbutton.h"

#include "paint.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace platform {

FlatButton::FlatButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
}

FlatButton::FlatButton(const QString &caption, QWidget *parent) : FlatButton(parent)
{
    setText(caption);
    // The accelerator mark must not be read out: "&Play" gets the accessible name "Play".
    QString name = caption;
    name.remove(QLatin1Char('&'));
    setAccessibleName(name);
}

void FlatButton::setGlyph(const QPixmap &glyph, const QString &accessibleName)
{
    glyph_ = glyph;
    setAccessibleName(accessibleName);
    update();
}

QSize FlatButton::sizeHint() const
{
    return QSize(73, 22);
}

void FlatButton::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool down = isDown();
    const int shift = down ? 1 : 0;
    if (!glyph_.isNull()) {
        QPixmap shown = glyph_;
        if (!isEnabled()) {
            QStyleOption option;
            option.initFrom(this);
            shown = style()->generatedIconPixmap(QIcon::Disabled, glyph_, &option);
        }
        // An 8 × 8 glyph in a 73 × 22 button lands at (32, 7), and at (33, 8) while pressed.
        const QPoint at((width() - shown.width()) / 2 + shift, (height() - shown.height()) / 2 + shift);
        painter.drawPixmap(at, shown);
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        const QColor color = isEnabled() ? textColor_ : QColor(128, 128, 128);
        painter.setPen(color);
        painter.drawText(rect().translated(shift, shift), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
    // Nothing clears hovered_ when the button is disabled, so the enabled state is tested here
    // too.
    if (isEnabled() && (down || hovered_) && width() > 12)
        paintBevel(painter, r, !down);
}

}  // namespace platform
