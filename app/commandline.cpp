#include "commandline.h"

#include "programtitle.h"

#include <QDir>

// The project version of the build (the top-level CMakeLists.txt defines it for this file's
// library).
#ifndef SORVANE_VERSION
#error "SORVANE_VERSION is not defined"
#endif

namespace {

// `path` made absolute from `workingDir`, without "." segments or doubled "/". ".." is
// kept: across a symbolic link it does not name the folder that a textual cut would.
QString absolutePath(const QString &path, const QString &workingDir)
{
    const QString joined = QDir::isAbsolutePath(path) ? path : workingDir + QLatin1Char('/') + path;
    QStringList kept;
    const QStringList segments = joined.split(QLatin1Char('/'));
    for (const QString &segment : segments)
        if (!segment.isEmpty() && segment != QLatin1String("."))
            kept << segment;
    QString result = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    if (path.endsWith(QLatin1Char('/')) && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList &arguments, const QString &workingDir)
{
    CommandLine command;
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            command.help = true;
        } else if (options && argument == QLatin1String("--version")) {
            command.version = true;
        } else if (!argument.isEmpty()) {
            command.files << absolutePath(argument, workingDir);
        }
    }
    return command;
}

QString UsageText()
{
    return QStringLiteral("Usage: sorvane-mp3 [FILE...]\n"
                          "Encodes audio files (WAVE, RF64, Wave64, AIFF, FLAC, Ogg Vorbis, Ogg Opus,\n"
                          "CAF) into MP3 files. Starts with the files FILE... in the input list, each\n"
                          "checked as the \"Add file(s)\" dialog checks it. A FILE that is a folder\n"
                          "adds every audio file under it, in its subfolders too, in name order\n"
                          "(numbers by their value); hidden files and folders are left out.\n"
                          "\n"
                          "  -h, --help  print this text and exit\n"
                          "  --version   print the program's name and version and exit\n"
                          "\n"
                          "The manual page sorvane-mp3(1) tells more.\n");
}

QString VersionText()
{
    return platform::ProgramTitle() + QStringLiteral(" " SORVANE_VERSION "\n");
}
