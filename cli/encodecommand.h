#pragma once
// `sorvane-mp3 --encode [OPTIONS] INPUT...`: a batch run without a window, the second
// front end over the run's core. Needs a QCoreApplication (no display, no platform
// plugin). What it prints, and its exit status:
//   0    every input was encoded, or skipped by the file-exists policy;
//   1    an input was refused or failed (the others were still encoded), or the report
//        could not be written;
//   2    a usage error, or a run that cannot start (the encoder library missing, the
//        output folder missing or not writable), with one line saying why;
//   128 + the signal's number after SIGINT (130) or SIGTERM (143): the running files end
//        as an abort ends them, the others are not reached.
// Progress and errors go to standard error; standard output stays empty unless the report
// goes there ("--report -"). The user's settings are read and never written.
#include <QString>
#include <QStringList>
#include <cstdio>

namespace cli {

struct Console {
    std::FILE *Out = stdout;
    std::FILE *Err = stderr;
    std::FILE *In = stdin;
    bool ErrIsTerminal = false;
    bool InIsTerminal = false;
    int Columns = 80;
};

// The console of this process: its three streams, which of them are terminals, the width.
Console ProcessConsole();

// What --help prints: the window's usage and the command's options.
QString EncodeUsageText();

// Runs the command for `arguments` (those after the program's name); relative paths from
// `workingDir`. Returns the exit status.
int RunEncodeCommand(const QStringList &arguments, const QString &workingDir, const Console &console);

}  // namespace cli
