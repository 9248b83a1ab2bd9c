#include "audioreader.h"

#include "riffchunks.h"

#include <sndfile.h>

#include <cstdio>
#include <limits>
#include <type_traits>

static_assert(std::is_same_v<sf_count_t, int64_t>, "frame counts are libsndfile's sf_count_t");

namespace audio {

// The open file and libsndfile's handle on it. It stays at one address for the handle's
// life: libsndfile's callbacks get its file as their user data.
struct AudioReader::Source {
    platform::File file;
    SNDFILE *handle = nullptr;

    ~Source()
    {
        if (handle)
            sf_close(handle);
    }
};

namespace {

// libsndfile's virtual I/O on the open file. No exception may cross libsndfile's C code:
// a failing file operation is its failure value instead (-1, or 0 bytes read).
platform::File &AsFile(void *user)
{
    return *static_cast<platform::File *>(user);
}

sf_count_t Length(void *user)
{
    try {
        return AsFile(user).size();
    } catch (...) {
        return -1;
    }
}

sf_count_t Seek(sf_count_t offset, int whence, void *user)
{
    platform::File &file = AsFile(user);
    try {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position() : file.size();
        if (offset > 0 ? base > std::numeric_limits<int64_t>::max() - offset : base + offset < 0)
            return -1;
        file.seek(base + offset);
        return base + offset;
    } catch (...) {
        return -1;
    }
}

sf_count_t Read(void *buffer, sf_count_t count, void *user)
{
    try {
        return count > 0 ? AsFile(user).read(buffer, count) : 0;
    } catch (...) {
        return 0;
    }
}

sf_count_t Tell(void *user)
{
    try {
        return AsFile(user).position();
    } catch (...) {
        return -1;
    }
}

// What the program says about an encoding libsndfile decodes; encodings not listed
// (GSM 6.10, G.72x, MPEG layers, DWVW, ALAC, which the gate keeps out, ...) are not taken.
struct Encoding {
    int Sub;
    const char *Format;
    const char *Bits;
    SampleKind Samples;
    int Depth;
    int StoredBytes;  // bytes of one sample in the file; 0 when compressed
};

const Encoding Encodings[] = {
    {SF_FORMAT_PCM_S8, "PCM", "8", SampleKind::Int32, 8, 1},
    {SF_FORMAT_PCM_U8, "PCM", "8", SampleKind::Int32, 8, 1},
    {SF_FORMAT_PCM_16, "PCM", "16", SampleKind::Int32, 16, 2},
    {SF_FORMAT_PCM_24, "PCM", "24", SampleKind::Int32, 24, 3},
    {SF_FORMAT_PCM_32, "PCM", "32", SampleKind::Int32, 32, 4},
    {SF_FORMAT_FLOAT, "IEEE float", "32 (float)", SampleKind::Float, 32, 4},
    {SF_FORMAT_DOUBLE, "IEEE float", "64 (float)", SampleKind::Float, 32, 8},
    {SF_FORMAT_ALAW, "A-law", "8", SampleKind::Int32, 16, 1},
    {SF_FORMAT_ULAW, "\u00b5-law", "8", SampleKind::Int32, 16, 1},
    {SF_FORMAT_IMA_ADPCM, "IMA ADPCM", "4", SampleKind::Int32, 16, 0},
    {SF_FORMAT_MS_ADPCM, "MS ADPCM", "4", SampleKind::Int32, 16, 0},
    {SF_FORMAT_VORBIS, "Ogg Vorbis", "32 (float)", SampleKind::Float, 32, 0},
    {SF_FORMAT_OPUS, "Ogg Opus", "32 (float)", SampleKind::Float, 32, 0},
};

const Encoding *FindEncoding(int sub)
{
    for (const Encoding &e : Encodings)
        if (e.Sub == sub)
            return &e;
    return nullptr;
}

// Whether libsndfile's major format is the container the gate saw, and the encoding one
// that container holds: the gate and the decoder must agree on what the file is.
bool Agrees(Container container, int major, int sub)
{
    switch (container) {
    case Container::None:
        return false;
    case Container::Wave:
        return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    case Container::Rf64:
        return major == SF_FORMAT_RF64;
    case Container::Wave64:
        return major == SF_FORMAT_W64;
    case Container::Aiff:
    case Container::Aifc:
        return major == SF_FORMAT_AIFF;
    case Container::Flac:
        return major == SF_FORMAT_FLAC;
    case Container::OggVorbis:
        return major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS;
    case Container::OggOpus:
        return major == SF_FORMAT_OGG && sub == SF_FORMAT_OPUS;
    case Container::Caf:
        return major == SF_FORMAT_CAF;
    }
    return false;
}

bool IsCodecOnly(int sub)
{
    return sub == SF_FORMAT_VORBIS || sub == SF_FORMAT_OPUS;
}

QString Tag(SNDFILE *handle, int type)
{
    const char *text = sf_get_string(handle, type);
    return text ? QString::fromUtf8(text) : QString();
}

}  // namespace

QString RefusalText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Opened:
        break;
    case Verdict::NotAContainer:
    case Verdict::NotDecodable:
        return QStringLiteral("Invalid wave file.");
    case Verdict::UnsupportedChannels:
        return QStringLiteral("Unsupported wave format.(has to be PCM, Mono or Stereo)");
    }
    return QString();
}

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
    reader.info_.Kind = SniffContainer(head);
    if (reader.info_.Kind == Container::None) {
        reader.verdict_ = Verdict::NotAContainer;
        return reader;
    }
    if (reader.info_.Kind == Container::Wave || reader.info_.Kind == Container::Rf64) {
        platform::File &file = source->file;
        const bool whole = ListChunksInsideFile(file.size(), [&file](int64_t offset, int count) {
            QByteArray bytes(count, '\0');
            file.seek(offset);
            bytes.resize(int(file.read(bytes.data(), count)));
            return bytes;
        });
        if (!whole) {
            reader.openError_ = QStringLiteral("a LIST chunk holds a chunk that reaches beyond the end of the file");
            reader.verdict_ = Verdict::NotDecodable;
            return reader;
        }
    }
    source->file.seek(0);

    SF_VIRTUAL_IO io{};
    io.get_filelen = Length;
    io.seek = Seek;
    io.read = Read;
    io.tell = Tell;
    SF_INFO sf{};
    source->handle = sf_open_virtual(&io, SFM_READ, &sf, &source->file);
    if (!source->handle) {
        reader.openError_ = QString::fromUtf8(sf_strerror(nullptr));
        reader.verdict_ = Verdict::NotDecodable;
        return reader;
    }

    const int major = sf.format & SF_FORMAT_TYPEMASK;
    const int sub = sf.format & SF_FORMAT_SUBMASK;
    const Encoding *encoding = FindEncoding(sub);
    if (!encoding || !Agrees(reader.info_.Kind, major, sub) || (IsCodecOnly(sub) && major != SF_FORMAT_OGG)
        || sf.samplerate <= 0 || sf.frames < 0) {
        reader.openError_ = QStringLiteral("libsndfile format 0x%1 at %2 Hz is not taken in a %3 file")
                                .arg(QString::number(sf.format, 16))
                                .arg(sf.samplerate)
                                .arg(ContainerName(reader.info_.Kind));
        reader.verdict_ = Verdict::NotDecodable;
        return reader;
    }
    if (sf.channels < 1 || sf.channels > 2) {
        reader.verdict_ = Verdict::UnsupportedChannels;
        return reader;
    }

    AudioInfo &info = reader.info_;
    info.Format = major == SF_FORMAT_FLAC ? QStringLiteral("FLAC") : QString::fromUtf8(encoding->Format);
    info.SampleRate = sf.samplerate;
    info.Channels = sf.channels;
    info.Frames = sf.frames;
    info.Bits = QString::fromLatin1(encoding->Bits);
    info.Samples = encoding->Samples;
    info.Depth = encoding->Depth;
    info.BytesPerFrame = major == SF_FORMAT_FLAC ? 0 : encoding->StoredBytes * sf.channels;
    info.SndfileFormat = sf.format;
    info.FileSize = source->file.size();

    AudioTags &tags = reader.tags_;
    tags.Title = Tag(source->handle, SF_STR_TITLE);
    tags.Artist = Tag(source->handle, SF_STR_ARTIST);
    tags.Album = Tag(source->handle, SF_STR_ALBUM);
    tags.Date = Tag(source->handle, SF_STR_DATE);
    tags.Comment = Tag(source->handle, SF_STR_COMMENT);
    tags.Genre = Tag(source->handle, SF_STR_GENRE);
    tags.TrackNumber = Tag(source->handle, SF_STR_TRACKNUMBER);

    reader.verdict_ = Verdict::Opened;
    reader.source_ = std::move(source);
    return reader;
}

QString AudioReader::decoderError() const
{
    if (!source_)
        return openError_;
    return sf_error(source_->handle) != SF_ERR_NO_ERROR ? QString::fromUtf8(sf_strerror(source_->handle))
                                                        : QString();
}

// The scaling of float data read as integers (SFC_SET_SCALE_FLOAT_INT_READ) stays off:
// float files are read as floats, at their own level.
template <class Sample, class SndfileRead>
int64_t AudioReader::read(Sample *interleaved, int64_t frames, SndfileRead sndfileRead)
{
    if (!isOpen() || !interleaved || frames <= 0)
        return 0;
    const sf_count_t n = sndfileRead(source_->handle, interleaved, frames);
    framesRead_ += n;
    return n;
}

int64_t AudioReader::readInt(int32_t *interleaved, int64_t frames)
{
    static_assert(sizeof(int) == sizeof(int32_t), "sf_readf_int reads 32-bit integers");
    return read(reinterpret_cast<int *>(interleaved), frames, sf_readf_int);
}

int64_t AudioReader::readFloat(float *interleaved, int64_t frames)
{
    return read(interleaved, frames, sf_readf_float);
}

int64_t AudioReader::readShort(int16_t *interleaved, int64_t frames)
{
    return read(interleaved, frames, sf_readf_short);
}

}  // namespace audio
