/*
 * Turns the arguments after the program's name into two flags and a list of absolute file paths,
 * and supplies the texts for the usage and the version. ParseCommandLine goes through the
 * arguments once, in order, and passes each file through AbsoluteArgumentPath. That function works
 * on the text alone and never looks at the disk, so a path that names nothing comes through as
 * well. Nothing is printed here and no state is kept between calls; acting on the flags is left to
 * the caller.
 */
#include "commandline.h"

#include "programtitle.h"

#include <QDir>

// The project version of the build (the top-level CMakeLists.txt defines it for this file's
// library).
#ifndef SORVANE_VERSION
#error "SORVANE_VERSION is not defined"
#endif

QString AbsoluteArgumentPath(const QString &path, const QString &workingDir)
{
    // With the working directory "/w", "./a//b.wav" is first joined to "/w/./a//b.wav" and comes
    // out as "/w/a/b.wav".
    const QString joined = QDir::isAbsolutePath(path) ? path : workingDir + QLatin1Char('/') + path;
    QStringList kept;
    const QStringList segments = joined.split(QLatin1Char('/'));
    // The empty segments are those before the leading "/", between doubled ones and after a
    // trailing one. A ".." stays because removing it by text could name another folder when the
    // segment before it is a symbolic link.
    for (const QString &segment : segments)
        if (!segment.isEmpty() && segment != QLatin1String("."))
            kept << segment;
    QString result = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    // The split lost a trailing "/", so it is put back. The second test keeps the root at "/"
    // instead of "//".
    if (path.endsWith(QLatin1Char('/')) && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

CommandLine ParseCommandLine(const QStringList &arguments, const QString &workingDir)
{
    CommandLine command;
    // Cleared by the first "--"; a second one is then taken as a file of that name.
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            command.help = true;
        } else if (options && argument == QLatin1String("--version")) {
            command.version = true;
        } else if (!argument.isEmpty()) {
            // An argument that starts with "-" but matches no option above lands here too: "-x"
            // becomes the file "/w/-x". An empty argument is dropped, since it would otherwise
            // resolve to the working directory itself.
            command.files << AbsoluteArgumentPath(argument, workingDir);
        }
    }
    return command;
}

QString UsageText()
{
    // A fixed text that does not follow the parser: a changed option has to be changed here by
    // hand too.
    return QStringLiteral(
        "Usage: sorvane-mp3 [FILE...]\n"
        "  or:  sorvane-mp3 --encode [OPTION...] INPUT...\n"
        "Encodes recordings into MP3 files: WAVE, RF64, Wave64, AIFF, FLAC, Ogg Vorbis,\n"
        "Ogg Opus and CAF files, AAC and ALAC in MP4 files (M4A, M4B, MP4, MOV, 3GP,\n"
        "3G2), MP3, MP2, raw AAC (ADTS), WavPack, TrueAudio, WMA (ASF), AC-3 and E-AC-3,\n"
        "and the sound of Matroska, WebM and AVI files.\n"
        "\n"
        "Without --encode the window starts with the files FILE... in its input list,\n"
        "each checked as the \"Add file(s)\" dialog checks it. A FILE that is a folder adds\n"
        "every recording under it, in its subfolders too, in name order (numbers by\n"
        "their value); hidden files and folders are left out.\n"
        "\n"
        "With --encode the inputs are encoded without a window (no display is needed):\n"
        "files and folders, taken as the window takes them; the options override the\n"
        "user's settings for this run only, and the settings are never changed.\n"
        "  -o, --output DIR         write the MP3 files into DIR\n"
        "      --beside             write each MP3 file beside its input\n"
        "      --pattern TEXT       name the MP3 files from TEXT, with the fields {name},\n"
        "                           {folder}, {artist}, {album}, {title}, {track}, {year}\n"
        "                           and {genre}; \"\" names each after its input\n"
        "  -b, --bitrate KBPS       constant bit rate: 32, 40, 48, 56, 64, 80, 96, 112,\n"
        "                           128, 160, 192, 224, 256 or 320\n"
        "  -V, --vbr Q              variable bit rate of quality Q, 0 (best) to 9\n"
        "      --info-frame         write the info frame into constant bit rate files\n"
        "      --no-info-frame      do not\n"
        "      --tags, --no-tags    copy (or do not copy) the tags of each input\n"
        "      --cover, --no-cover  copy (or do not copy) the cover picture with the tags\n"
        "      --replaygain off|track|album\n"
        "                           write no ReplayGain frames, the track's, or the\n"
        "                           track's and the album's\n"
        "  -j, --threads N          encode N files at the same time (0: one per core)\n"
        "      --exists skip|overwrite|ask|fail\n"
        "                           when an MP3 file exists: skip its input, write over\n"
        "                           it, ask on the terminal, or count its input as failed\n"
        "      --mp3-in-folders     take MP3 and MP2 files met in folders too\n"
        "      --report FILE        save the run's report (tab-separated) to FILE, or to\n"
        "                           standard output when FILE is -\n"
        "  -q, --quiet              print failures only\n"
        "\n"
        "  -h, --help               print this text and exit\n"
        "      --version            print the program's name and version and exit\n"
        "\n"
        "Exit status of --encode: 0 when every input was encoded or skipped, 1 when one\n"
        "was refused or failed, 2 for a usage error or a run that cannot start, 130 or\n"
        "143 after SIGINT or SIGTERM.\n"
        "\n"
        "The manual page sorvane-mp3(1) tells more.\n");
}

QString VersionText()
{
    // The version is joined to its neighbours as adjacent literals, so SORVANE_VERSION must be
    // defined as a quoted string; a bare number would not compile.
    return platform::ProgramTitle() + QStringLiteral(" " SORVANE_VERSION "\n");
}
