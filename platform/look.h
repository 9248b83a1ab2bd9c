#pragma once
// The look shared by the program's windows: black surfaces, white text, the classic
// dialog font at a pixel height, the dark red of the bars, the etched group boxes, the
// close glyph and the program's icon.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QWidget;

namespace platform {

// "MS Sans Serif" at `pixels` high; Liberation Sans where no font of that name exists.
QFont classicFont(int pixels = 11);
// Black window, edit and button surfaces with white text; the window fills its background.
void setBlackWindowColours(QWidget *window);
// The dark red of the title bars and the main window's top panel.
QColor darkRed();
// An etched frame whose caption stands on the frame line, white on black, with white
// labels inside; set on each group box, since a style sheet on a window would reach the
// dialogs it owns.
QString groupBoxStyle();
// 8 × 8: a yellow cross, the glyph of the borderless windows' close buttons.
QPixmap closeGlyph();
// The program's icon at `size` pixels: a yellow note on a dark-red disc.
QPixmap programIcon(int size = 32);

}  // namespace platform
