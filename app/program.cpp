/*
 * Sets the application's desktop names and heap trimming, then creates the windows and queues the
 * files.
 */
#include "program.h"

#include "UHaupt.h"
#include "programtitle.h"
#include "windows.h"

#include <QGuiApplication>
#include <QTimer>
#include <malloc.h>

void SetProgramIdentity()
{
    QCoreApplication::setApplicationName(platform::ProgramTitle());
    QGuiApplication::setDesktopFileName(QStringLiteral("sorvane-mp3"));
}

void KeepFreedMemoryForTheNextFile()
{
    // Above the program's whole working set (about 40 MiB with 16 workers at once).
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void StartProgram(const QStringList &files)
{
    CreateWindows();
    Haupt->show();
    // The lambda copies the list, because it runs from the event loop after this function has
    // returned.
    if (!files.isEmpty())
        QTimer::singleShot(0, Haupt, [files] { Haupt->AddEachFile(files); });
}
