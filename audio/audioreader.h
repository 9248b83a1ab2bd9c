#pragma once
// Reads a recording of any container the gate lets through: the one way in for the
// encoding core, the add-time check, the folder scan, the wave info window and the output
// names. The reader opens the file itself and hands it to the decoder that the table
// names for its container (decodertable.h); no decoder ever opens a path. A file that is
// not taken is a refusal, not an exception; a file that cannot be opened at all raises
// platform::FileError.
//
// Threads: a reader object is used by one thread at a time; any number of readers may
// work at once on any threads (the GUI thread, the folder scan, the workers).
#include "audioinfo.h"
#include "containergate.h"
#include "file.h"
#include "inputtags.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace audio {

class Decoder;
enum class TagParts;

class AudioReader {
public:
    // Opens the file for reading (by default others may read it but not write it) and,
    // when the gate passes its first bytes, hands it to its decoder. Raises
    // platform::FileError when the file cannot be opened or its first bytes cannot be
    // read; every other outcome is the verdict.
    static AudioReader open(const QString &path, platform::Share share = platform::Share::DenyWrite);

    AudioReader(AudioReader &&other) noexcept;
    AudioReader &operator=(AudioReader &&other) noexcept;
    ~AudioReader();

    Verdict verdict() const { return verdict_; }
    bool isOpen() const { return verdict_ == Verdict::Opened; }
    // Valid when opened; Kind is set from the gate once it passed.
    const AudioInfo &info() const { return info_; }
    // The input's tags, texts and picture (tagsource.h); empty unless opened. They are
    // read at the first call, from the file the reader holds open, which is then put back
    // where the decoder left it, so that reads go on as before; a reader that is never
    // asked (the add-time check, the folder scan) reads no tags.
    const InputTags &tags() const;
    // The texts alone, without looking for the picture (for the output names, and for an
    // MP3 that carries no picture); read at the first call unless tags() has read them
    // already, then kept.
    InputTags tagTexts() const;
    // Why a file that passed the gate was refused (its decoder's reason, or the format it
    // reported that is not taken), or the decoder's error after a read; empty otherwise.
    QString decoderError() const;

    // Reads up to `frames` frames, interleaved, and returns how many were read: fewer
    // only at the end of the samples or when the decoder stops early, as on a FLAC file
    // cut short, often with no decoder error (compare framesRead() with info().Frames to
    // tell the two apart). readInt gives full-scale
    // 32-bit integers (a 16-bit v reads as v << 16, a 24-bit v as v << 8); readFloat gives
    // floats as decoded, neither clipped nor rescaled. Read with the kind info().Samples
    // names: float data read as integers comes out unscaled. 0 when not opened.
    int64_t readInt(int32_t *interleaved, int64_t frames);
    int64_t readFloat(float *interleaved, int64_t frames);
    // 16-bit integers, for samples of a Depth of 16 or less, which they hold whole (an
    // 8-bit v reads as v << 8).
    // A file of 3 to MaxMixedChannels channels reads as stereo, mixed down by the channel
    // mixer (channelmixer.h) from its samples as floats: its info says 2 channels and float
    // samples (SourceChannels keeps its own count); read as integers, the mix is scaled to
    // full scale and clipped.
    int64_t readShort(int16_t *interleaved, int64_t frames);
    // Frames handed out so far.
    int64_t framesRead() const { return framesRead_; }

private:
    struct Source;
    AudioReader();
    // One read through the decoder's `Read` of `Sample`s, counted in framesRead_.
    template <class Sample>
    int64_t read(Sample *interleaved, int64_t frames, int64_t (Decoder::*decoderRead)(Sample *, int64_t));

    // Reads the tags of `parts` from the open file, which is put back where it was.
    InputTags readTags(TagParts parts) const;

    std::unique_ptr<Source> source_;  // the open file and the decoder on it
    Verdict verdict_ = Verdict::NotAContainer;
    AudioInfo info_;
    mutable std::optional<InputTags> tags_;   // once tags() has read them
    mutable std::optional<InputTags> texts_;  // once tagTexts() has read them
    int64_t framesRead_ = 0;
    QString openError_;  // why the file was not opened, once the gate passed it
};

// The tag texts of the recording at `inputPath` as the reader reads them (tagTexts(): the
// picture is not looked for); none when the file cannot be opened or is not a recording
// that is taken. Reads without keeping others from the file, and never throws.
InputTags ReadInputTags(const QString &inputPath);

}  // namespace audio
