#pragma once
// ReplayGain values as TXXX frames of an MP3 file's ID3v2.3 tag, written in place into the
// room (the zero bytes) that the encoder library leaves after the tag's frames, so that no
// byte of audio moves and no other frame changes.
//
// A frame is laid out as the common ReplayGain tools write it in ID3v2.3: the 10-byte
// header ("TXXX", the body's size as a 32-bit big-endian number, flags 0 0), then the
// body: encoding byte 0 (ISO-8859-1), the description, one zero byte, the value (not
// ended by a zero).
//
// The frames that this writer keeps are a run at the end of the tag's frames: the track
// frames come when a file is done, the album frames after them when the album's last
// file is done. Each call sets the descriptions it is given in that run (see
// WriteReplayGainFrames).
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// One user text: a TXXX frame's description and value.
struct TxxxText {
    QString Description;  // "REPLAYGAIN_TRACK_GAIN"
    QString Value;        // "-6.52 dB"
};

// The TXXX frame that holds `text` as ISO-8859-1, header and body. Empty (a frame never
// is) when the text cannot be held so: an empty description, a character outside Latin-1
// or a zero in either text, or a body larger than ID3v2.3 can size.
QByteArray RenderTxxxFrame(const TxxxText &text);

// How a write or a read ended.
enum class ReplayGainStatus {
    Done,            // written (and flushed to disk), or read
    NoTag,           // the file does not begin with an ID3v2 tag
    UnsupportedTag,  // a tag this writer leaves alone: not version 2.3, header flags set
                     // (unsynchronisation, extended header, experimental), a size past
                     // the file's end, a frame that is damaged or runs past the tag's
                     // end, a REPLAYGAIN_ frame outside the trailing run, or room that
                     // holds bytes other than zeros where the frames would go or on the
                     // byte after them
    NoRoom,          // the frames do not fit in the tag
    BadText,         // a text that RenderTxxxFrame refuses, or a description that does
                     // not begin with "REPLAYGAIN_"
    IoError,         // the file could not be opened, read, written or flushed
};

struct ReplayGainWriteResult {
    ReplayGainStatus Status = ReplayGainStatus::Done;
    // Why it was not written, in words for a log or a box: the refusal's reason, or the
    // file layer's message ("Cannot open file "<path>". <reason>"); empty when written.
    QString Reason;

    bool written() const { return Status == ReplayGainStatus::Done; }
};

// Sets `texts` as TXXX frames in the ID3v2.3 tag at the start of the file `path`, in
// place: the file is opened for reading and writing under an exclusive lock, its tag
// header and its frame headers are read (the bodies are passed over; only TXXX bodies are
// read, never a picture), and the run of TXXX frames at the end of the frames whose
// descriptions begin with "REPLAYGAIN_" (in any letter case) is rewritten: its frames in
// their order, each with the value given for its description (compared in any letter
// case; the given description's spelling is written), then the given texts that it did not
// hold, in the order given, then zero bytes up to where the old frames ended. A frame of
// the run that is not given stays byte for byte; a second frame of the run with the
// description of an earlier one is dropped. When the same description is given twice, the
// later value counts.
//
// The frames end at the tag's end or at the first zero byte where a frame's ID would
// begin: from there on the tag is room. A REPLAYGAIN_ frame of more than 4 KiB, a run of
// more than 64 KiB (no ReplayGain tool writes such) and a TXXX frame that is compressed,
// encrypted or grouped (whose description cannot be read) are refused as an unsupported
// tag.
//
// Everything is checked before the first byte is written; a refusal leaves the file byte
// for byte as it was. The new bytes go in one positioned write, flushed to disk (fsync)
// before the call returns. The tag header, every frame before the run and every byte
// after the tag stay as they were. Failures of the file layer are not raised: they come
// back as IoError with the file layer's message (a write that fails may leave the
// rewritten region in part written, never any byte outside it).
ReplayGainWriteResult WriteReplayGainFrames(const QString &path, const QList<TxxxText> &texts);

// The ID3v2.3 tag of a file as the writer walks it.
struct ReplayGainTagLayout {
    ReplayGainStatus Status = ReplayGainStatus::Done;  // Done, NoTag, UnsupportedTag or IoError
    QString Reason;          // as in ReplayGainWriteResult; empty when Done
    int64_t TagEnd = 0;      // the tag's bytes, header included: the audio begins here
    int64_t RunStart = 0;    // where the trailing run of REPLAYGAIN_ frames begins
    int64_t RoomStart = 0;   // where the frames end and the room begins (TagEnd: no room)
    QList<TxxxText> Run;     // the run's descriptions and values, in their order
};

// Reads the tag of the file `path` as WriteReplayGainFrames walks it (under a shared
// lock, without writing), and the run of REPLAYGAIN_ frames it would rewrite. A value in
// UTF-16 or UTF-8 (which other tools may write) is read as such.
ReplayGainTagLayout ReadReplayGainFrames(const QString &path);
