#pragma once
// The check made when a file is added to the input list.
#include "waveheader.h"

#include <QString>

// The verdict on a file offered to the input list, and what the user is to be told.
struct WaveFileCheck {
    WaveCheck Verdict = WaveCheck::Accepted;
    // For a failed identifier, format or rate test: the text of the warning box, which
    // is captioned with the file's name. Empty when the file is accepted, and for a
    // header shorter than 36 bytes, which is refused silently.
    QString WarningText;

    bool Accepted() const { return Verdict == WaveCheck::Accepted; }
};

// Reads the first 36 bytes of the file (others may read it meanwhile, not write), closes
// it and runs the acceptance tests. Shows nothing. A file that cannot be opened or read
// raises platform::FileError.
WaveFileCheck CheckWaveFile(const QString &path);
