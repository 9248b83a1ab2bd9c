#pragma once
// The encoding core: one recording into one MP3 file through the loaded encoder
// library, with no window and no global of its own, so that it runs on any thread. What it
// shares with other threads is the library: its entry points, which stay as they are
// while a file is encoded (bladeenc.h), and the library's own state, which the library
// guards.
#include "encodeconfig.h"
#include "inputtags.h"
#include "messagebox.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace loudness {
class TrackMeter;
}

// A message box that the user must see.
struct EncodeMessage {
    QString Text;
    QString Title;
    platform::MsgIcon Icon = platform::MsgIcon::Error;
};

// What the core reports while it works. It is called on the thread that encodes.
class EncodeSink {
public:
    virtual ~EncodeSink() = default;
    // The step the file is at: "Opening wave file...", ..., "Done." or "Aborted.".
    virtual void Status(const QString &text) = 0;
    // After each chunk: the work it did, in the units of the batch's total (the bytes of
    // the samples it took from a file that stores them as they are; for a compressed file,
    // its share of the file's size), and the file's percent by frames.
    virtual void Consumed(int64_t bytes, int filePercent) = 0;
    // Asked before each chunk and once after the close: waits while the run is paused,
    // then answers true when the file is to end as aborted.
    virtual bool WaitWhilePausedThenAskStop() = 0;
    // A failure after which the file still goes on to its end ("Unable to flush
    // encoding buffer", "Error closing encoding stream.").
    virtual void Warning(const EncodeMessage &message) = 0;
};

struct EncodeOutcome {
    enum Result {
        Done,     // flushed and closed
        Aborted,  // flushed and closed after a stop
        Failed,   // refused or broken off by the encoder's own rules; Message says why
        Error,    // an exception (file or memory): Message is the batch's per-entry error
                  // box, and Exception the error itself
    };
    Result Outcome = Done;
    EncodeMessage Message;
    std::exception_ptr Exception;
    // With ReplayGain asked for, the finished MP3 file's loudness as it decodes, whose
    // track frames it holds; null when it was not measured (not asked for, aborted,
    // failed, or no room in its tag).
    std::shared_ptr<const loudness::TrackMeter> Loudness;
    // With Loudness, the album text of the input's tags, which says the album it belongs to.
    QString AlbumText;

    // The encoder run reached its regular end: flushed and closed.
    bool ReachedEnd() const { return Outcome == Done || Outcome == Aborted; }
};

// The batch's per-entry error box for an exception that ended an entry: its text
// ("Unknown error" for one that carries none) under "Sorvane MP3 - Error".
EncodeMessage EntryErrorMessage(const std::exception_ptr &exception);

// Refuses an output that is the input itself (platform::SameFile: the same path once
// resolved, or the same file), before either is opened, with a box naming the input.
// Otherwise opens the recording through the audio reader and checks that the loaded
// library takes it (an unknown or undecodable file is "Invalid wave file.", one of other
// channels, rate or depth "Unsupported wave file."), opens an encoder stream with
// `config`, feeds the samples (16-bit ones through beEncodeChunk, deeper and float ones
// through beEncodeChunkWide on a version-2 record, as a rate beyond 32, 44.1 and 48 kHz
// also needs) chunk by chunk and appends the returned MP3 bytes to `output`, then
// flushes and closes the stream. A library that writes tags is given the input's tags
// that TagsOntoMp3 keeps: the ID3v2 tag before the first frame, the ID3v1 tag at the end.
// With a VBR quality or the info frame asked for and a library that has the extension,
// the stream is opened with them, and after the flush (also of an aborted file) the
// finished info frame is written over the first frame, after the ID3v2 tag however
// large; a library without the extension encodes at the constant bit rate. Never throws:
// every failure is in the outcome. On a failure the output keeps what was written so
// far; a header or stream failure leaves it untouched. Samples that stop before the count the file's header
// promised (a damaged FLAC frame, a file cut while it was encoded) end the file: the
// stream is flushed and closed, and the outcome is Failed with a box naming the file.
// With ReplayGain asked for and a library that gives room in the ID3v2 tag, the tag gets
// ReplayGainRoom bytes of room (and so is written even without texts); once the file is
// finished and closed, it is measured as it decodes ("Measuring loudness...", which a stop
// ends, the file then aborted) and its track gain and peak are written into that room as
// TXXX frames. A measurement or write that fails leaves the MP3 file as it was and is
// reported as a warning ("Unable to write the ReplayGain tags").
// The library must be loaded (LoadBladeEnc).
EncodeOutcome EncodeRecording(const QString &input, const QString &output, const EncodeConfig &config,
                         EncodeSink &sink) noexcept;

// The tags of `mp3`, an MP3 file that EncodeRecording made of the audio of `input` with
// the settings of `config` that shape the audio, made anew from `input` as it is now,
// without encoding: the ID3v2 and ID3v1 tags that EncodeRecording would write now go
// around the file's audio frames (its info frame among them), which stay byte for byte.
// With ReplayGain, the ReplayGain frames of the old tag go into the new tag's room, in
// their order; a file without them is measured as EncodeRecording measures it. The result
// is then EncodeRecording's file byte for byte, for the same audio. The file is replaced
// through a flushed copy beside it (".<name>.retag"): a failure or a kill leaves the old
// file or the new one. Done, or Failed with a box naming the file (TagsRewriteFailedText,
// or the input's own refusal) when the library cannot hand over tags on their own
// (BladeEncHasTagsAlone), the input cannot be read as EncodeRecording reads it, or the
// MP3 file cannot be read or replaced; Aborted when `stop` answers true while it is
// measured. Never throws. The library must be loaded.
EncodeOutcome RewriteTags(const QString &input, const QString &mp3, const EncodeConfig &config,
                          const std::function<bool()> &stop = {}) noexcept;

// The room asked for in the ID3v2 tag of an MP3 file that gets ReplayGain frames: enough
// for the four frames of the longest texts, with bytes to spare.
constexpr uint32_t ReplayGainRoom = 256;

// The tags that the MP3 file of an input with `tags` gets, as `config` asks: none without
// WriteTags; with it, the texts, and the picture too unless WriteCover is off. Without a
// picture the MP3 file is byte for byte what it was before pictures were written.
InputTags TagsOntoMp3(const InputTags &tags, const EncodeConfig &config);

// `part` of `whole` in percent, to the nearest integer with an exact half to the even
// neighbour (12.5 gives 12, 13.5 gives 14); 100 when `whole` is 0 or less. Above 100
// when the part is larger.
int Percent(int64_t part, int64_t whole);
