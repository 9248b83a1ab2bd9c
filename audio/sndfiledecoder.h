#pragma once
// The decoder on libsndfile: WAVE (of every encoding the program takes), RF64, Wave64,
// AIFF, AIFF-C, FLAC, Ogg Vorbis, Ogg Opus and CAF, read through libsndfile's virtual
// I/O from the file the reader holds open.
//
// Threads: any number of these decoders may work at once on different threads.
// libsndfile tells why an open failed only through a buffer of the whole process, so the
// opens of all of them are serialised, and the reason is taken before the next may start.
#include "decoder.h"

#include <memory>

namespace audio {

class SndfileDecoder final : public Decoder {
public:
    SndfileDecoder();
    ~SndfileDecoder() override;

    Verdict open(platform::File &file, Container kind, AudioInfo &info) override;
    int64_t readInt(int32_t *interleaved, int64_t frames) override;
    int64_t readFloat(float *interleaved, int64_t frames) override;
    int64_t readShort(int16_t *interleaved, int64_t frames) override;
    QString error() const override;
    void readTagTexts(InputTags &tags) const override;
    // None: libsndfile's containers carry no attached files.
    std::vector<AttachedFile> attachedFiles(int64_t maxBytes) const override;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;  // libsndfile's handle on the file; none until opened
    QString openError_;
};

}  // namespace audio
