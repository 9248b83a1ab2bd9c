#pragma once
// The decoder on FFmpeg's libraries, for the containers that libsndfile does not read
// (decodertable.cpp names them). FFmpeg parses outside bytes with a long history of
// faults, so its reach is kept small:
//   - it reads the file the reader holds open through a custom I/O context: no protocol,
//     no path, no network, and no other file is ever opened (a reference to another file
//     inside the container is refused);
//   - only the demuxer that the gate's container names, and only the audio decoders of
//     a named list, may run; the probe is bounded;
//   - an interrupt ends any open or read that makes no progress for a few seconds, so
//     that no file freezes the window or a worker;
//   - the best audio stream is decoded; video, pictures, subtitles and data are never
//     decoded.
// Integer codecs (ALAC) give their samples at their depth, float and lossy codecs (AAC)
// floats at their own level; encoder delay and padding are removed as libavcodec removes
// them, so the length is what the ffmpeg command decodes.
#include "decoder.h"

#include <memory>

namespace audio {

class FfmpegDecoder final : public Decoder {
public:
    FfmpegDecoder();
    ~FfmpegDecoder() override;

    Verdict open(platform::File &file, Container kind, AudioInfo &info) override;
    int64_t readInt(int32_t *interleaved, int64_t frames) override;
    int64_t readFloat(float *interleaved, int64_t frames) override;
    int64_t readShort(int16_t *interleaved, int64_t frames) override;
    QString error() const override;
    void readTagTexts(InputTags &tags) const override;
    // Matroska's attachments: FFmpeg keeps each as a stream of its own, with its name
    // (the stream's "filename") and its bytes (a picture's attached packet, the extra data
    // of any other file). Those streams are never read or decoded.
    std::vector<AttachedFile> attachedFiles(int64_t maxBytes) const override;

    // What FFmpeg holds for the file; opaque outside the decoder.
    struct State;

private:
    template <class Sample>
    int64_t read(Sample *interleaved, int64_t frames);
    std::unique_ptr<State> state_;
};

}  // namespace audio
