#pragma once
// The look shared by the program's windows: black surfaces, white text, and the classic
// dialog font at a pixel height.
#include <QFont>

class QWidget;

namespace platform {

// "MS Sans Serif" at `pixels` high; Liberation Sans where no font of that name exists.
QFont classicFont(int pixels = 11);
// Black window, edit and button surfaces with white text; the window fills its background.
void setBlackWindowColours(QWidget *window);

}  // namespace platform
