#include "sndfiledecoder.h"

#include "riffchunks.h"

#include <sndfile.h>

#include <cstdio>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

static_assert(std::is_same_v<sf_count_t, int64_t>, "frame counts are libsndfile's sf_count_t");

namespace audio {

struct SndfileDecoder::Handle {
    SNDFILE *sndfile = nullptr;
    // Closing no handle would set libsndfile's error of the whole process.
    ~Handle()
    {
        if (sndfile)
            sf_close(sndfile);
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
    case Container::Mp4:
    case Container::MpegAudio:
    case Container::Adts:
    case Container::WavPack:
    case Container::TrueAudio:
    case Container::Asf:
    case Container::Matroska:
    case Container::WebM:
    case Container::Avi:
    case Container::Ac3:
    case Container::Eac3:
        return false;  // FFmpeg's containers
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

// Whether every item of the file's LIST chunks ends inside it (riffchunks.h); a read
// failure counts as the end of the file.
bool ListItemsInside(platform::File &file)
{
    return ListItemsEndInsideFile(file.size(), [&file](int64_t offset, int count) {
        QByteArray bytes(count, '\0');
        file.seek(offset);
        bytes.resize(int(file.read(bytes.data(), count)));
        return bytes;
    });
}

// The speaker of a libsndfile channel map entry as a bit of WAVE_FORMAT_EXTENSIBLE's
// channel mask; 0 for one that has none.
uint64_t SpeakerBit(int position)
{
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT: return 0x1;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT: return 0x2;
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER: return 0x4;
    case SF_CHANNEL_MAP_LFE: return 0x8;
    case SF_CHANNEL_MAP_REAR_LEFT: return 0x10;
    case SF_CHANNEL_MAP_REAR_RIGHT: return 0x20;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: return 0x40;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: return 0x80;
    case SF_CHANNEL_MAP_REAR_CENTER: return 0x100;
    case SF_CHANNEL_MAP_SIDE_LEFT: return 0x200;
    case SF_CHANNEL_MAP_SIDE_RIGHT: return 0x400;
    case SF_CHANNEL_MAP_TOP_CENTER: return 0x800;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT: return 0x1000;
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER: return 0x2000;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT: return 0x4000;
    case SF_CHANNEL_MAP_TOP_REAR_LEFT: return 0x8000;
    case SF_CHANNEL_MAP_TOP_REAR_CENTER: return 0x10000;
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT: return 0x20000;
    default: return 0;
    }
}

// The file's speakers as a channel mask, when it names one speaker for each channel in
// the mask's order (as WAVE_FORMAT_EXTENSIBLE stores them); 0 otherwise.
uint64_t ChannelMask(SNDFILE *sndfile, int channels)
{
    std::vector<int> map(size_t(channels), 0);
    if (!sf_command(sndfile, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))))
        return 0;
    uint64_t mask = 0;
    for (int position : map) {
        const uint64_t bit = SpeakerBit(position);
        if (bit == 0 || bit <= mask)  // none, doubled or out of order
            return 0;
        mask |= bit;
    }
    return mask;
}

// Serialises libsndfile's opens, whose failure reason lives in a buffer of the process.
std::mutex OpenLock;

QString Text(SNDFILE *sndfile, int type)
{
    const char *text = sf_get_string(sndfile, type);
    return text ? QString::fromUtf8(text) : QString();
}

}  // namespace

SndfileDecoder::SndfileDecoder() = default;
SndfileDecoder::~SndfileDecoder() = default;

Verdict SndfileDecoder::open(platform::File &file, Container kind, AudioInfo &info)
{
    if ((kind == Container::Wave || kind == Container::Rf64) && !ListItemsInside(file)) {
        openError_ = QStringLiteral("a LIST chunk holds a chunk that reaches beyond the end of the file");
        return Verdict::NotDecodable;
    }
    file.seek(0);

    SF_VIRTUAL_IO io{};
    io.get_filelen = Length;
    io.seek = Seek;
    io.read = Read;
    io.tell = Tell;
    SF_INFO sf{};
    auto handle = std::make_unique<Handle>();
    {
        const std::lock_guard<std::mutex> lock(OpenLock);
        handle->sndfile = sf_open_virtual(&io, SFM_READ, &sf, &file);
        if (!handle->sndfile) {
            openError_ = QString::fromUtf8(sf_strerror(nullptr));
            return Verdict::NotDecodable;
        }
    }

    const int major = sf.format & SF_FORMAT_TYPEMASK;
    const int sub = sf.format & SF_FORMAT_SUBMASK;
    const Encoding *encoding = FindEncoding(sub);
    if (!encoding || !Agrees(kind, major, sub) || (IsCodecOnly(sub) && major != SF_FORMAT_OGG)
        || sf.samplerate <= 0 || sf.frames < 0) {
        openError_ = QStringLiteral("libsndfile format 0x%1 at %2 Hz is not taken in a %3 file")
                         .arg(QString::number(sf.format, 16))
                         .arg(sf.samplerate)
                         .arg(ContainerName(kind));
        return Verdict::NotDecodable;
    }

    info.Format = major == SF_FORMAT_FLAC ? QStringLiteral("FLAC") : QString::fromUtf8(encoding->Format);
    info.SampleRate = sf.samplerate;
    info.Channels = sf.channels;
    info.Frames = sf.frames;
    info.Bits = QString::fromLatin1(encoding->Bits);
    info.Samples = encoding->Samples;
    info.Depth = encoding->Depth;
    info.BytesPerFrame = major == SF_FORMAT_FLAC ? 0 : encoding->StoredBytes * sf.channels;
    info.ChannelMask = sf.channels > 2 ? ChannelMask(handle->sndfile, sf.channels) : 0;
    handle_ = std::move(handle);
    return Verdict::Opened;
}

// The scaling of float data read as integers (SFC_SET_SCALE_FLOAT_INT_READ) stays off:
// float files are read as floats, at their own level.
int64_t SndfileDecoder::readInt(int32_t *interleaved, int64_t frames)
{
    static_assert(sizeof(int) == sizeof(int32_t), "sf_readf_int reads 32-bit integers");
    return sf_readf_int(handle_->sndfile, reinterpret_cast<int *>(interleaved), frames);
}

int64_t SndfileDecoder::readFloat(float *interleaved, int64_t frames)
{
    return sf_readf_float(handle_->sndfile, interleaved, frames);
}

int64_t SndfileDecoder::readShort(int16_t *interleaved, int64_t frames)
{
    return sf_readf_short(handle_->sndfile, interleaved, frames);
}

QString SndfileDecoder::error() const
{
    if (!handle_)
        return openError_;
    return sf_error(handle_->sndfile) != SF_ERR_NO_ERROR ? QString::fromUtf8(sf_strerror(handle_->sndfile))
                                                         : QString();
}

void SndfileDecoder::readTagTexts(InputTags &tags) const
{
    SNDFILE *sndfile = handle_->sndfile;
    const auto take = [sndfile](QString &field, int type) {
        const QString text = Text(sndfile, type);
        if (!text.isEmpty())
            field = text;
    };
    take(tags.Title, SF_STR_TITLE);
    take(tags.Artist, SF_STR_ARTIST);
    take(tags.Album, SF_STR_ALBUM);
    take(tags.Date, SF_STR_DATE);
    take(tags.Comment, SF_STR_COMMENT);
    take(tags.Genre, SF_STR_GENRE);
    take(tags.TrackNumber, SF_STR_TRACKNUMBER);
}

std::vector<AttachedFile> SndfileDecoder::attachedFiles(int64_t) const
{
    return {};
}

}  // namespace audio
