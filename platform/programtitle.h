#pragma once
// The program's name: its application name, its main window's caption and the title of
// its own message boxes.
#include <QString>

namespace platform {

inline QString ProgramTitle()
{
    return QStringLiteral("Sorvane MP3");
}

}  // namespace platform
