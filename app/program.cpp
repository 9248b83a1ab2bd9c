#include "program.h"

#include "UHaupt.h"
#include "programtitle.h"
#include "windows.h"

#include <QGuiApplication>
#include <QTimer>

void SetProgramIdentity()
{
    QCoreApplication::setApplicationName(platform::ProgramTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("sorvane-mp3"));
}

void StartProgram(const QStringList &files)
{
    CreateWindows();
    Haupt->show();
    if (!files.isEmpty())
        QTimer::singleShot(0, Haupt, [files] { Haupt->AddEachFile(files); });
}
