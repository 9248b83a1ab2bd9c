#pragma once
// A job of a batch run: one entry of the input list, known by an identity that the list
// gives it (not its row, which changes as entries are added and removed), with where it
// comes from, its state as the run moves on and its outcome as data, from which the
// window makes its boxes and rows.
#include "encoderecording.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace run {

// The list's identity of an entry; stable while the entry is listed.
using JobId = uint64_t;

// Where a job comes from.
struct JobSource {
    QString Path;       // the recording
    QString AddedFrom;  // the folder it was added from as part of a whole folder; empty
                        // for a file added on its own
    QString Kind;       // what it is, as the add-time check told it; empty when unknown
    int64_t Frames = -1;     // its length in sample frames; -1 when unknown
    int SampleRate = 0;      // the rate of those frames; 0 when unknown
    // A range of a longer file (a track of a recording): the first frame and the frame
    // after the last one. Unused for now: -1 takes the whole file.
    int64_t StartFrame = -1;
    int64_t EndFrame = -1;
};

enum class JobState {
    Waiting,     // not started yet
    Encoding,    // its file is on a worker (Percent)
    Done,        // its MP3 file was written (Mp3Bytes)
    Skipped,     // passed over: the output exists, or the user said No (Reason)
    Failed,      // refused or broken off (Reason: the text of its error box)
    NotReached,  // the run was aborted before it ended
};

// What happened to a job.
struct JobOutcome {
    enum What {
        None,           // not ended (yet)
        Encoded,        // the encoder reached its regular end
        SkippedExists,  // the file-exists setting skips existing outputs
        SkippedByUser,  // the user answered No to "Overwrite ??"
        NotAnswered,    // the front end declined the question: skipped as by No
        LeftAlone,      // a file-exists setting the options do not offer: left, not counted
        OutputIsInput,  // refused: its output would be its own input
        OutputExisted,  // refused: its output exists, and the run fails such jobs
        EncoderFailed,  // the encoder's rules refused or broke off the file (Box)
        EntryError,     // an error (file, memory) ended it (Box); no summary in box mode
        Aborted,        // stopped by an abort while it was encoded
        Dropped,        // never started: the run was aborted before
    };
    What Happened = None;
    QString Output;  // its MP3 file, once it was named
    QString Reason;  // why it was skipped or failed: the text its box gives
    EncodeMessage Box;  // the box of a failure, as the box mode shows it
    QStringList Warnings;  // the texts of the warnings while its file went on
    // The run wrote the output of a job that failed: it did not exist when the file was
    // handed over, and does now (what could be encoded before the failure).
    bool OutputWritten = false;
};

struct Job {
    JobId Id = 0;
    JobSource Source;
    JobState State = JobState::Waiting;
    int Percent = 0;          // while Encoding
    int64_t Mp3Bytes = -1;    // once Done
    int64_t ElapsedMs = -1;   // from its start on a worker to its end; -1 when it never ran
    JobOutcome Outcome;
    // In a run again of a failed job: its output is the one that its failure left, and
    // is written over whatever the file-exists setting says.
    bool OverwriteLeftOutput = false;
};

// The state's word as the report and the list show it.
QString StateText(JobState state);

// A job's reason where its file is named already (a row, a line of the console): the
// box's words without the path they begin with, on one line.
QString ReasonBesideItsFile(const QString &reason, const QString &input);

}  // namespace run
