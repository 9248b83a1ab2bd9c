#include "audioreader.h"

#include "decodertable.h"
#include "tagsource.h"

#include <exception>

namespace audio {

// The open file and the decoder on it. It stays at one address for the decoder's life,
// which ends first.
struct AudioReader::Source {
    platform::File file;
    std::unique_ptr<Decoder> decoder;
};

AudioReader::AudioReader() = default;
AudioReader::AudioReader(AudioReader &&other) noexcept = default;
AudioReader &AudioReader::operator=(AudioReader &&other) noexcept = default;
AudioReader::~AudioReader() = default;

AudioReader AudioReader::open(const QString &path, platform::Share share)
{
    AudioReader reader;
    auto source = std::make_unique<Source>();
    source->file = platform::File::open(path, platform::Access::Read, share);

    QByteArray head(SniffSize, '\0');
    head.resize(int(source->file.read(head.data(), SniffSize)));
    const Container kind = SniffContainer(head);
    reader.info_.Kind = kind;
    source->decoder = MakeDecoder(kind);
    if (!source->decoder) {
        reader.verdict_ = Verdict::NotAContainer;
        return reader;
    }

    AudioInfo info;
    info.Kind = kind;
    const Verdict verdict = source->decoder->open(source->file, kind, info);
    if (verdict != Verdict::Opened) {
        reader.openError_ = source->decoder->error();
        reader.verdict_ = verdict;
        return reader;
    }
    if (info.Channels < 1 || info.Channels > 2) {
        reader.verdict_ = Verdict::UnsupportedChannels;
        return reader;
    }
    info.FileSize = source->file.size();
    reader.info_ = info;
    reader.tags_ = ReadTagsOf(*source->decoder);
    reader.verdict_ = Verdict::Opened;
    reader.source_ = std::move(source);
    return reader;
}

QString AudioReader::decoderError() const
{
    return source_ ? source_->decoder->error() : openError_;
}

template <class Sample>
int64_t AudioReader::read(Sample *interleaved, int64_t frames, int64_t (Decoder::*decoderRead)(Sample *, int64_t))
{
    if (!isOpen() || !interleaved || frames <= 0)
        return 0;
    const int64_t n = (source_->decoder.get()->*decoderRead)(interleaved, frames);
    framesRead_ += n;
    return n;
}

int64_t AudioReader::readInt(int32_t *interleaved, int64_t frames)
{
    return read(interleaved, frames, &Decoder::readInt);
}

int64_t AudioReader::readFloat(float *interleaved, int64_t frames)
{
    return read(interleaved, frames, &Decoder::readFloat);
}

int64_t AudioReader::readShort(int16_t *interleaved, int64_t frames)
{
    return read(interleaved, frames, &Decoder::readShort);
}

InputTags ReadInputTags(const QString &inputPath)
{
    try {
        const AudioReader reader = AudioReader::open(inputPath, platform::Share::DenyNone);
        if (reader.isOpen())
            return reader.tags();
    } catch (const std::exception &) {
    }
    return InputTags();
}

}  // namespace audio
