#pragma once
// The program's command line: `sorvane-mp3 [FILE...]` starts with the files (and the
// files under the folders) in the input list; `--help` prints the usage instead, and
// `--version` the program's name and version.
#include <QString>
#include <QStringList>

struct CommandLine {
    bool help = false;
    bool version = false;
    QStringList files;  // absolute paths, in the order given
};

// Reads the arguments that follow the program's name. "--help" (or "-h") asks for the
// usage, "--version" for the version (the usage when both are given); after "--" every
// argument is a file; a relative path is taken from `workingDir`.
CommandLine ParseCommandLine(const QStringList &arguments, const QString &workingDir);

// `path` made absolute from `workingDir`, without "." segments or doubled "/"; ".." is
// kept, and so is a trailing "/".
QString AbsoluteArgumentPath(const QString &path, const QString &workingDir);

// What --help prints.
QString UsageText();

// What --version prints: "Sorvane MP3 <version>" and a line end, the version being the
// build's project version.
QString VersionText();
