#pragma once
// Reads a recording of any container the gate lets through, decoded by libsndfile from
// the file the reader holds open itself (libsndfile never opens a path). A file that is
// not taken is a refusal with the text the program shows, not an exception; a file that
// cannot be opened at all raises platform::FileError.
#include "containergate.h"
#include "file.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace audio {

// Whether a file was opened, or why it was refused.
enum class Verdict {
    Opened,
    NotAContainer,        // the gate did not know the first bytes
    NotDecodable,         // libsndfile could not open it, or holds an encoding not taken
    UnsupportedChannels,  // no channel, or more than two
};

// The text the program shows for a refusal; empty for Verdict::Opened.
QString RefusalText(Verdict verdict);

// How the samples go to the encoder: full-scale 32-bit integers (every integer encoding,
// compressed ones included), or floats at their own level (±1.0 full scale).
enum class SampleKind { Int32, Float };

struct AudioInfo {
    Container Kind = Container::None;
    QString Format;          // "PCM", "IEEE float", "A-law", "µ-law", "IMA ADPCM", "FLAC", ...
    int SampleRate = 0;
    int Channels = 0;
    int64_t Frames = 0;      // libsndfile's sf_count_t: what the header promises
    QString Bits;            // "8", "16", "24", "32", "32 (float)", "64 (float)", "4", ...
    SampleKind Samples = SampleKind::Int32;
    // The resolution of integer samples as decoded: 8, 16, 24 or 32 (A-law, µ-law and
    // ADPCM decode to 16); 32 for floats.
    int Depth = 0;
    // The bytes one frame takes in the file when its samples are stored as they are (PCM,
    // float, A-law, µ-law); 0 for compressed encodings (FLAC, Vorbis, Opus, ADPCM).
    int BytesPerFrame = 0;
    int64_t FileSize = 0;    // bytes, when the file was opened
    int SndfileFormat = 0;   // libsndfile's SF_INFO::format, major and sub format
};

// The tag strings libsndfile reads from the container (INFO chunk, Vorbis comments, ...);
// empty where there is none.
struct AudioTags {
    QString Title;
    QString Artist;
    QString Album;
    QString Date;
    QString Comment;
    QString Genre;
    QString TrackNumber;
};

class AudioReader {
public:
    // Opens the file for reading (by default others may read it but not write it) and,
    // when the gate passes its first bytes, hands it to libsndfile. Raises platform::FileError when the
    // file cannot be opened or its first bytes cannot be read; every other outcome is the
    // verdict.
    static AudioReader open(const QString &path, platform::Share share = platform::Share::DenyWrite);

    AudioReader(AudioReader &&other) noexcept;
    AudioReader &operator=(AudioReader &&other) noexcept;
    ~AudioReader();

    Verdict verdict() const { return verdict_; }
    bool isOpen() const { return verdict_ == Verdict::Opened; }
    // Valid when opened; Kind is set from the gate once it passed.
    const AudioInfo &info() const { return info_; }
    const AudioTags &tags() const { return tags_; }
    // Why a file that passed the gate was refused (libsndfile's reason, or the format it
    // reported that is not taken), or libsndfile's error after a read; empty otherwise.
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
    int64_t readShort(int16_t *interleaved, int64_t frames);
    // Frames handed out so far.
    int64_t framesRead() const { return framesRead_; }

private:
    struct Source;
    AudioReader();
    // One read of libsndfile's `sf_readf_*` kind for `Sample`, counted in framesRead_.
    template <class Sample, class SndfileRead>
    int64_t read(Sample *interleaved, int64_t frames, SndfileRead sndfileRead);

    std::unique_ptr<Source> source_;  // the open file and libsndfile's handle on it
    Verdict verdict_ = Verdict::NotAContainer;
    AudioInfo info_;
    AudioTags tags_;
    int64_t framesRead_ = 0;
    QString openError_;  // why the file was not opened, once the gate passed it
};

}  // namespace audio
