// Program entry: the usage for --help, the name and version for --version; with --encode
// the run without a window (cli/), on an application object of Qt Core alone; otherwise
// the application object, the six windows created hidden in their order with the command
// line's files added once the message loop runs, and the encoder library released at
// the end.
#include "commandline.h"
#include "encodecommand.h"
#include "encodeoptions.h"
#include "programtitle.h"
#include "program.h"
#include "windows.h"

#include "bladeencbinding.h"
#include "ui.h"

#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    // Before the application object: the usage and the version need no display and no
    // settings.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    if (cli::AsksForEncode(given)) {
        // No display, no session bus, no platform plugin.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(platform::ProgramTitle());
        KeepFreedMemoryForTheNextFile();
        return cli::RunEncodeCommand(given, QDir::currentPath(), cli::ProcessConsole());
    }
    const CommandLine early = ParseCommandLine(given, QString());
    if (early.help || early.version) {
        std::fputs((early.help ? UsageText() : VersionText()).toLocal8Bit().constData(), stdout);
        return 0;
    }

    platform::Application app(argc, argv);
    SetProgramIdentity();
    KeepFreedMemoryForTheNextFile();
    // The main window ends the program when it closes; the other windows only hide.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    platform::installUi();

    // The application object has taken its own options (-platform, -display, ...) out.
    const CommandLine command = ParseCommandLine(QCoreApplication::arguments().mid(1), QDir::currentPath());
    StartProgram(command.files);
    const int result = app.exec();
    DestroyWindows();
    UnloadBladeEnc();
    return result;
}
