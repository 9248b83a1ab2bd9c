#pragma once
// One decoder behind the audio reader. It gets the file that the reader holds open and
// never opens a path itself; the reader picks it by the container the gate named
// (decodertable.h). A decoder object is used by one thread at a time.
#include "audioinfo.h"
#include "file.h"
#include "inputtags.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace audio {

// A file that a container carries beside its sound (a Matroska attachment): its name as
// the container gives it, which is never used as a path, and its bytes.
struct AttachedFile {
    QString Name;
    QByteArray Bytes;
};

class Decoder {
public:
    virtual ~Decoder() = default;

    // Opens the recording in `file` (at any position), which the gate took for `kind`,
    // and fills what it learns into `info` (all but Kind and FileSize, which the reader
    // fills). `file` stays at one address, open, for the decoder's life. Answers Opened,
    // or NotDecodable with error() saying why; never throws.
    virtual Verdict open(platform::File &file, Container kind, AudioInfo &info) = 0;

    // Reads up to `frames` interleaved frames as AudioReader's reads of the same names
    // do (audioreader.h), and answers how many were read. Called only after Opened.
    virtual int64_t readInt(int32_t *interleaved, int64_t frames) = 0;
    virtual int64_t readFloat(float *interleaved, int64_t frames) = 0;
    virtual int64_t readShort(int16_t *interleaved, int64_t frames) = 0;

    // Why the open failed, or the decoder's error after a read; empty when there is none.
    virtual QString error() const = 0;

    // The tag texts that the decoder's own library read from the container's metadata,
    // added to `tags` (an absent text left as it is). Called only after Opened.
    virtual void readTagTexts(InputTags &tags) const = 0;

    // The files that the container carries beside its sound, as its library read them
    // when the container was opened (nothing is read or decoded for them), in the order
    // the container holds them; a file larger than `maxBytes` is left out. Called only
    // after Opened.
    virtual std::vector<AttachedFile> attachedFiles(int64_t maxBytes) const = 0;
};

}  // namespace audio
