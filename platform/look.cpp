#include "look.h"

#include <QPalette>
#include <QWidget>

namespace platform {

QFont classicFont(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixels);
    return font;
}

void setBlackWindowColours(QWidget *window)
{
    QPalette palette = window->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::white);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

}  // namespace platform
