#pragma once
// The lengths behind the FFmpeg reader: what each packet decodes to, as libavcodec trims
// it, and what the container promises for the whole stream.
//
// Where the packets tell the length (ContainerRow::LengthFromPackets), the reader counts
// it from them when a file is opened, without decoding; the count must then be what the
// decode gives, sample for sample. A packet's frames are:
//   - its claim: the codec's fixed frame for a lossy codec (also the last packet, which
//     the decoder decodes whole), the bytes it holds for PCM, the duration the container
//     gives it for the other lossless codecs;
//   - never more than the most that one packet of that codec can decode to: a claim above
//     it (a damaged block header, a damaged sample table) is cut to the gap between the
//     packet's timestamp and the next one's, and to that most;
//   - less the samples that libavcodec skips at the start (encoder delay) and drops at
//     the end (padding), as the side data of the packets names them: a skip longer than
//     one packet goes on into the next ones, and a packet that the demuxer marks to be
//     discarded (before an edit list's start, past its end) gives nothing and counts
//     against the skip.
// The same count names the silence that stands in for a packet that cannot be decoded,
// so that a damaged frame keeps its place in time and the length holds.
#include "containergate.h"

#include <cstdint>

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace audio {

// The most frames that one packet of the codec can decode to.
int64_t LargestPacketFrames(const AVCodecParameters *codec);

// The frames of a stream's packets, handed them in their order.
class PacketFrames {
public:
    // `lossless`: the codec's packets are counted by their duration (or bytes, for PCM)
    // rather than by a fixed frame.
    PacketFrames(const AVStream *stream, bool lossless);

    // The frames that `packet` decodes to, once trimmed; `nextPts` is the timestamp of
    // the stream's next packet, AV_NOPTS_VALUE when there is none.
    int64_t take(const AVPacket *packet, int64_t nextPts);

private:
    int64_t claim(const AVPacket *packet, int64_t nextPts) const;

    const AVStream *stream_;
    bool lossless_;
    int64_t largest_;
    int64_t skip_ = 0;  // samples still to skip at the start
};

// What the container promises for the stream's length, and whether what was counted
// falls short of it: a file cut short, or packets lost.
struct LengthPromise {
    bool Known = false;      // the container names a length, or where its data lie
    int64_t Frames = 0;      // the promised frames, when the container names them
    bool ShortOfIt = false;  // what was counted falls short of the promise
    bool Kept = false;       // a length is promised, and what was counted reaches it
};

// The promise of the stream `stream` of `format` (a container of kind `kind`, its file
// `fileSize` bytes long), held against `counted` frames at `sampleRate`. The promise
// counts as kept within what the container's own length leaves open: an MPEG audio
// file's info frame counts the encoder's delay and padding, a Matroska length is rounded
// and counts the codec's delay. Containers that promise nothing that FFmpeg tells (ADTS,
// AC-3, E-AC-3, AVI, ASF, whose length FFmpeg takes from the packets it finds, and an
// MP3 without an info frame) have none.
LengthPromise PromisedLength(const AVFormatContext *format, const AVStream *stream, Container kind,
                             int64_t fileSize, int sampleRate, int64_t counted);

}  // namespace audio
