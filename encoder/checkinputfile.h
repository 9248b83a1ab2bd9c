#pragma once
// The check made when a file is added to the input list: the recording must be one the
// audio reader opens, mono or stereo, at a rate and depth the encoder library takes.
#include "audioinfo.h"
#include "inputfit.h"

#include <QString>

// The outcome of the add-time tests, each failure named after the first test that failed.
enum class InputCheck {
    Accepted,
    TooShort,             // fewer than 36 bytes: refused without a warning
    NotAudio,             // not a container the gate knows, or its decoder cannot decode it
    UnsupportedChannels,  // no channel, or more than eight
    Protected,            // its sound is encrypted
    RateNotTaken,         // a rate the encoder library does not take
    TooDeep,              // samples wider than the encoder library takes
};

// The verdict on a file offered to the input list, and what the user is to be told.
struct InputFileCheck {
    InputCheck Verdict = InputCheck::Accepted;
    // For a failed container, channel, rate or depth test: the text of the warning box,
    // which is captioned with the file's name. Empty when the file is accepted, and for
    // a file shorter than 36 bytes, which is refused silently.
    QString WarningText;
    // What the reader told of the file (its kind, format, rate, channels, length), as far
    // as it opened it: the input list shows it beside the file.
    audio::AudioInfo Info;

    bool Accepted() const { return Verdict == InputCheck::Accepted; }
};

// Opens the file through the audio reader (others may read it meanwhile, not write),
// closes it and runs the acceptance tests in order: at least 36 bytes; a container and
// encoding the reader takes; 1 or 2 channels; a rate and depth that `limits` take. Shows
// nothing. A file that cannot be opened or read raises platform::FileError.
InputFileCheck CheckInputFile(const QString &path, const EncoderLimits &limits);
