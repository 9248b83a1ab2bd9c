/*
 * Opens a recording, picks a decoder from its first bytes and serves samples and tags from the one
 * open file. open() collects file, decoder and any mixer in a local Source and hands it to the
 * reader only as its last step, so a refused file leaves no Source behind. Integer and float reads
 * share one template, which calls the decoder directly or decodes floats and mixes them to stereo.
 * Tag reading moves the same file position the decoder depends on, so it saves and restores that
 * position.
 */
#include "audioreader.h"

#include "channelmixer.h"
#include "decodertable.h"
#include "tagsource.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <type_traits>
#include <vector>

namespace audio {

// The open file and the decoder on it. It stays at one address for the decoder's life,
// which ends first. A file of more than two channels is read through the mixer.
struct AudioReader::Source {
    // Members are destroyed in reverse order, so this must stay declared above the decoder that
    // reads from it.
    platform::File file;
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<ChannelMixer> mixer;
    std::vector<float> unmixed;  // the source's channels of one read
    std::vector<float> mixed;    // its stereo mix, for reads of integers
};

namespace {

// A mixed float as a full-scale integer of `Sample`'s width, clipped at full scale.
template <class Sample>
Sample FromFloat(float value)
{
    // 32768 for int16_t: 0.5 becomes 16384, while 1.0 scales to 32768 and is clamped to 32767.
    // Doubles hold the int32_t limits exactly, which floats would not.
    constexpr double Full = double(int64_t(1) << (8 * sizeof(Sample) - 1));
    const double scaled = std::nearbyint(double(value) * Full);
    return Sample(std::clamp(scaled, -Full, Full - 1));
}

}  // namespace

// Defaulted here because unique_ptr needs the complete Source to delete it, and the header only
// declares that type.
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
    // Cut to the bytes really read, so that a short file is not judged by the zero filling.
    head.resize(int(source->file.read(head.data(), SniffSize)));
    const Container kind = SniffContainer(head);
    reader.info_.Kind = kind;
    source->decoder = MakeDecoder(kind);
    if (!source->decoder) {
        reader.verdict_ = Verdict::NotAContainer;
        return reader;
    }

    // Filled apart from the reader, so that a refusal leaves only Kind set in info_.
    AudioInfo info;
    info.Kind = kind;
    const Verdict verdict = source->decoder->open(source->file, kind, info);
    if (verdict != Verdict::Opened) {
        // Copied now because the decoder dies with the local Source on return; decoderError() then
        // answers from this copy.
        reader.openError_ = source->decoder->error();
        reader.verdict_ = verdict;
        return reader;
    }
    if (info.Channels < 1 || info.Channels > MaxMixedChannels) {
        reader.verdict_ = Verdict::UnsupportedChannels;
        return reader;
    }
    // Saved before the mixdown overwrites Channels: a six-channel file ends with SourceChannels 6
    // and Channels 2.
    info.SourceChannels = info.Channels;
    if (info.Channels > 2) {
        source->mixer = ChannelMixer::create(info.Channels, info.ChannelMask, reader.openError_);
        if (!source->mixer) {
            reader.verdict_ = Verdict::NotDecodable;
            return reader;
        }
        info.Channels = 2;
        info.Samples = SampleKind::Float;
        info.Depth = 32;
    }
    info.FileSize = source->file.size();
    reader.info_ = info;
    reader.verdict_ = Verdict::Opened;
    // Moves only the pointer, so the file stays at the address the decoder was given.
    reader.source_ = std::move(source);
    return reader;
}

InputTags AudioReader::readTags(TagParts parts) const
{
    if (!source_)
        return InputTags();
    platform::File &file = source_->file;
    int64_t position = -1;
    try {
        position = file.position();
    } catch (const platform::FileError &) {
        return InputTags();
    }
    InputTags tags = ReadTagsOf(file, info_.Kind, *source_->decoder, parts);
    try {
        file.seek(position);
    } catch (const platform::FileError &) {
        // A regular file that could tell its position can be put back there; should it
        // fail all the same, the decoder's next read meets the file's error.
    }
    return tags;
}

const InputTags &AudioReader::tags() const
{
    // An empty result is kept too, so a file without tags is not searched again.
    if (!tags_)
        tags_ = readTags(TagParts::TextsAndPicture);
    return *tags_;
}

InputTags AudioReader::tagTexts() const
{
    if (tags_) {
        // The picture is dropped so that the answer is the same whether or not tags() ran first.
        InputTags texts = *tags_;
        texts.Picture = TagPicture();
        return texts;
    }
    if (!texts_)
        texts_ = readTags(TagParts::Texts);
    return *texts_;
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
    int64_t n = 0;
    if (!source_->mixer) {
        n = (source_->decoder.get()->*decoderRead)(interleaved, frames);
    } else {
        // The source's channels as floats, mixed to stereo, then written as `Sample`s.
        const size_t wanted = size_t(frames) * size_t(source_->mixer->channels());
        // The buffer only grows, so later reads of the same size allocate nothing. 1024 frames of
        // six channels need 6144 floats.
        if (source_->unmixed.size() < wanted)
            source_->unmixed.resize(wanted);
        n = source_->decoder->readFloat(source_->unmixed.data(), frames);
        float *stereo = nullptr;
        // A float read mixes straight into the caller's buffer; integers need the intermediate
        // one.
        if constexpr (std::is_same_v<Sample, float>) {
            stereo = interleaved;
        } else {
            if (source_->mixed.size() < size_t(2 * frames))
                source_->mixed.resize(size_t(2 * frames));
            stereo = source_->mixed.data();
        }
        // A failed mix is reported as no frames, and framesRead_ does not advance.
        if (n > 0 && !source_->mixer->mix(source_->unmixed.data(), stereo, int(n)))
            n = 0;
        if constexpr (!std::is_same_v<Sample, float>)
            std::transform(stereo, stereo + 2 * n, interleaved, FromFloat<Sample>);
    }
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
        // The reader closes at the end of this block; tagTexts() returns by value, so the result
        // outlives it.
        const AudioReader reader = AudioReader::open(inputPath, platform::Share::DenyNone);
        if (reader.isOpen())
            return reader.tagTexts();
    } catch (const std::exception &) {
    }
    return InputTags();
}

}  // namespace audio
