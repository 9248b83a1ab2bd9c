// Program entry: the application object, the six windows created hidden in their order,
// the message loop, and the encoder library released at the end.
#include "UHaupt.h"
#include "windows.h"

#include "bladeenc.h"
#include "ui.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane MP3"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sorvane MP3"));
    QGuiApplication::setDesktopFileName(QStringLiteral("sorvane-mp3"));
    // The main window ends the program when it closes; the other windows only hide.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    platform::installUi();

    CreateWindows();
    Haupt->show();
    const int result = app.exec();
    DestroyWindows();
    UnloadBladeEnc();
    return result;
}
