#include "ffmpegdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace audio {

namespace {

using Clock = std::chrono::steady_clock;

// How long an open or a read may go on without finishing before it is ended.
constexpr std::chrono::seconds Patience{8};
// The bytes that the demuxer may look at to learn the streams.
constexpr int64_t ProbeBytes = 5 << 20;
constexpr int IoBufferSize = 1 << 16;

// What the program takes of each container that FFmpeg reads: the one demuxer that may
// run on it.
struct ContainerRow {
    Container Kind;
    const char *ShortName;  // the demuxer, as av_find_input_format knows it
    const char *Demuxer;    // its whole name, the format whitelist
};

const ContainerRow Containers[] = {
    {Container::Mp4, "mov", "mov,mp4,m4a,3gp,3g2,mj2"},
};

const ContainerRow *RowOf(Container kind)
{
    for (const ContainerRow &row : Containers)
        if (row.Kind == kind)
            return &row;
    return nullptr;
}

// The audio codecs that may be decoded, and what their samples are.
struct CodecRow {
    AVCodecID Id;
    const char *Decoder;  // libavcodec's name, for the codec whitelist
    const char *Name;     // as the info window names it
    bool Lossless;        // integer samples at their depth; else floats at their level
};

const CodecRow Codecs[] = {
    {AV_CODEC_ID_AAC, "aac", "AAC", false},
    {AV_CODEC_ID_ALAC, "alac", "ALAC", true},
};

const CodecRow *CodecOf(AVCodecID id)
{
    for (const CodecRow &row : Codecs)
        if (row.Id == id)
            return &row;
    return nullptr;
}

QByteArray CodecWhitelist()
{
    QByteArray list;
    for (const CodecRow &row : Codecs)
        list += (list.isEmpty() ? "" : ",") + QByteArray(row.Decoder);
    return list;
}

QString AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

}  // namespace

// Everything FFmpeg holds for one file. The custom I/O context reads the reader's open
// file; FFmpeg never sees a path.
struct FfmpegDecoder::State {
    platform::File *file = nullptr;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    const CodecRow *codecRow = nullptr;
    int channels = 0;
    Clock::time_point deadline = Clock::now() + Patience;
    bool endOfInput = false;  // every packet sent, the decoder drained
    QString error;
    // The decoded samples not yet handed out, interleaved: full-scale 32-bit integers
    // for a lossless codec, floats for the others.
    std::vector<int32_t> pendingInts;
    std::vector<float> pendingFloats;
    size_t pendingAt = 0;  // samples of the pending ones already handed out

    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);  // the custom I/O context is ours to free
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    void startOperation() { deadline = Clock::now() + Patience; }

    size_t pendingCount() const
    {
        return (codecRow && codecRow->Lossless ? pendingInts.size() : pendingFloats.size()) - pendingAt;
    }
};

namespace {

// The custom I/O on the open file. No exception may cross FFmpeg's C code.
int ReadPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *state = static_cast<FfmpegDecoder::State *>(opaque);
    try {
        const int64_t n = state->file->read(buffer, size);
        return n > 0 ? int(n) : AVERROR_EOF;
    } catch (...) {
        return AVERROR(EIO);
    }
}

int64_t Seek(void *opaque, int64_t offset, int whence)
{
    auto *state = static_cast<FfmpegDecoder::State *>(opaque);
    try {
        platform::File &file = *state->file;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return file.size();
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += file.position();
            break;
        case SEEK_END:
            offset += file.size();
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (offset < 0)
            return AVERROR(EINVAL);
        file.seek(offset);
        return offset;
    } catch (...) {
        return AVERROR(EIO);
    }
}

// Ends an open or read that has gone on past its deadline.
int Interrupt(void *opaque)
{
    return Clock::now() > static_cast<FfmpegDecoder::State *>(opaque)->deadline ? 1 : 0;
}

// No other file or stream is ever opened for a container (a reference to another file).
int RefuseOtherFiles(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

// Whether the stream or one of its packets is encrypted (a protected file).
bool Encrypted(const AVStream *stream)
{
    size_t size = 0;
    return av_stream_get_side_data(stream, AV_PKT_DATA_ENCRYPTION_INIT_INFO, &size) != nullptr;
}

bool Encrypted(const AVPacket *packet)
{
    size_t size = 0;
    return av_packet_get_side_data(packet, AV_PKT_DATA_ENCRYPTION_INFO, &size) != nullptr;
}

// The frames that a packet decodes to, past the samples that libavcodec skips at the
// start (encoder delay) and end (padding). A codec of fixed frames (AAC) decodes a whole
// frame from each packet, also from the last one, whose duration in the container may be
// shorter; a lossless codec decodes what the packet's duration says.
int64_t DecodedFrames(const AVCodecParameters *codec, bool lossless, const AVPacket *packet)
{
    const int fixed = lossless ? 0 : av_get_audio_frame_duration2(const_cast<AVCodecParameters *>(codec), packet->size);
    int64_t frames = fixed > 0 ? fixed : packet->duration;
    size_t size = 0;
    if (const uint8_t *skip = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size); skip && size >= 8)
        frames -= int64_t(AV_RL32(skip)) + int64_t(AV_RL32(skip + 4));
    return std::max<int64_t>(frames, 0);
}

// One sample of a decoded frame: channel `c` of frame `i`.
template <class T>
T SampleAt(const AVFrame *frame, bool planar, int channels, int c, int i)
{
    return planar ? reinterpret_cast<const T *>(frame->extended_data[c])[i]
                  : reinterpret_cast<const T *>(frame->extended_data[0])[i * channels + c];
}

// A decoded sample as a full-scale 32-bit integer (lossless codecs) or a float.
int32_t AsInt(const AVFrame *frame, AVSampleFormat format, bool planar, int channels, int c, int i)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8: return int32_t(uint32_t(SampleAt<uint8_t>(frame, planar, channels, c, i) ^ 0x80) << 24);
    case AV_SAMPLE_FMT_S16: return int32_t(uint32_t(int32_t(SampleAt<int16_t>(frame, planar, channels, c, i))) << 16);
    case AV_SAMPLE_FMT_S32: return SampleAt<int32_t>(frame, planar, channels, c, i);
    default: return 0;
    }
}

float AsFloat(const AVFrame *frame, AVSampleFormat format, bool planar, int channels, int c, int i)
{
    switch (format) {
    case AV_SAMPLE_FMT_FLT: return SampleAt<float>(frame, planar, channels, c, i);
    case AV_SAMPLE_FMT_DBL: return float(SampleAt<double>(frame, planar, channels, c, i));
    case AV_SAMPLE_FMT_S16: return float(SampleAt<int16_t>(frame, planar, channels, c, i)) / 32768.0f;
    case AV_SAMPLE_FMT_S32: return float(double(SampleAt<int32_t>(frame, planar, channels, c, i)) / 2147483648.0);
    default: return 0;
    }
}

// A pending sample in the type a read asks for: integers are shifted, floats scaled to
// full scale and clipped there (reading a float codec as integers), integers read as
// floats scaled to ±1.0.
template <class Sample>
Sample Convert(int32_t value)
{
    if constexpr (std::is_same_v<Sample, int32_t>)
        return value;
    else if constexpr (std::is_same_v<Sample, int16_t>)
        return int16_t(value >> 16);
    else
        return float(double(value) / 2147483648.0);
}

template <class Sample>
Sample Convert(float value)
{
    if constexpr (std::is_same_v<Sample, float>) {
        return value;
    } else {
        constexpr double Full = double(int64_t(1) << (8 * sizeof(Sample) - 1));
        return Sample(std::clamp(std::nearbyint(double(value) * Full), -Full, Full - 1));
    }
}

}  // namespace

FfmpegDecoder::FfmpegDecoder() : state_(std::make_unique<State>())
{
    // FFmpeg's own messages would go to the terminal; the decoder's error says why a file
    // is refused.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}
FfmpegDecoder::~FfmpegDecoder() = default;

namespace {

// Opens the container of the file from its start with a fresh custom I/O context and
// learns its streams; false with `error` set when FFmpeg cannot.
bool OpenContainer(FfmpegDecoder::State &s, const char *shortName, const char *demuxerNames)
{
    avformat_close_input(&s.format);
    if (s.io)
        av_freep(&s.io->buffer);
    avio_context_free(&s.io);
    try {
        s.file->seek(0);
    } catch (...) {
        s.error = QStringLiteral("the file cannot be read");
        return false;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(IoBufferSize));
    s.io = buffer ? avio_alloc_context(buffer, IoBufferSize, 0, &s, ReadPacket, nullptr, Seek) : nullptr;
    if (!s.io)
        av_free(buffer);
    s.format = avformat_alloc_context();
    if (!s.io || !s.format) {
        s.error = QStringLiteral("out of memory");
        return false;
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->format_whitelist = av_strdup(demuxerNames);
    s.format->codec_whitelist = av_strdup(CodecWhitelist().constData());
    s.format->protocol_whitelist = av_strdup("none");
    s.format->io_open = RefuseOtherFiles;
    s.format->interrupt_callback = AVIOInterruptCB{Interrupt, &s};
    s.format->probesize = ProbeBytes;
    s.format->max_analyze_duration = 5 * int64_t(AV_TIME_BASE);
    int result = avformat_open_input(&s.format, nullptr, av_find_input_format(shortName), nullptr);
    if (result < 0) {
        s.error = QStringLiteral("FFmpeg cannot open it: %1").arg(AvError(result));
        return false;  // the format context is freed
    }
    // Only sound is looked at: no decoder of pictures or video is opened to learn about
    // their streams.
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (s.format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            s.format->streams[i]->discard = AVDISCARD_ALL;
    result = avformat_find_stream_info(s.format, nullptr);
    if (result < 0) {
        s.error = QStringLiteral("FFmpeg finds no streams in it: %1").arg(AvError(result));
        return false;
    }
    return true;
}

}  // namespace

Verdict FfmpegDecoder::open(platform::File &file, Container kind, AudioInfo &info)
{
    State &s = *state_;
    s.file = &file;
    s.startOperation();
    const ContainerRow *container = RowOf(kind);
    if (!container) {
        s.error = QStringLiteral("no demuxer is taken for this container");
        return Verdict::NotDecodable;
    }
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame) {
        s.error = QStringLiteral("out of memory");
        return Verdict::NotDecodable;
    }
    if (!OpenContainer(s, container->ShortName, container->Demuxer))
        return Verdict::NotDecodable;

    const AVCodec *decoder = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s.stream < 0) {
        s.error = QStringLiteral("the file holds no sound");
        return Verdict::NotDecodable;
    }
    const AVStream *stream = s.format->streams[s.stream];
    s.codecRow = CodecOf(stream->codecpar->codec_id);
    if (!s.codecRow || !decoder) {
        s.error = QStringLiteral("its sound is coded as %1, which is not taken")
                      .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id)));
        return Verdict::NotDecodable;
    }
    if (Encrypted(stream)) {
        s.error = QStringLiteral("the file is protected");
        return Verdict::Protected;
    }

    // The length, from a walk over the stream's packets, which also finds an encrypted
    // one. The container is then opened again, so that decoding starts as on a fresh open
    // (a seek back would skip the packet that primes the decoder).
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (int(i) != s.stream)
            s.format->streams[i]->discard = AVDISCARD_ALL;
    int64_t frames = 0;
    int result = 0;
    while ((result = av_read_frame(s.format, s.packet)) >= 0) {
        s.startOperation();  // each packet is progress: a long file is not cut short
        if (s.packet->stream_index == s.stream) {
            if (Encrypted(s.packet)) {
                av_packet_unref(s.packet);
                s.error = QStringLiteral("the file is protected");
                return Verdict::Protected;
            }
            frames += DecodedFrames(stream->codecpar, s.codecRow->Lossless, s.packet);
        }
        av_packet_unref(s.packet);
    }
    if (result != AVERROR_EOF) {
        s.error = QStringLiteral("FFmpeg cannot read it: %1").arg(AvError(result));
        return Verdict::NotDecodable;
    }
    const int chosen = s.stream;
    if (!OpenContainer(s, container->ShortName, container->Demuxer))
        return Verdict::NotDecodable;
    if (chosen >= int(s.format->nb_streams)
        || av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0) != chosen) {
        s.error = QStringLiteral("the file changed while it was opened");
        return Verdict::NotDecodable;
    }
    stream = s.format->streams[s.stream];
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (int(i) != s.stream)
            s.format->streams[i]->discard = AVDISCARD_ALL;

    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, stream->codecpar) < 0) {
        s.error = QStringLiteral("out of memory");
        return Verdict::NotDecodable;
    }
    s.codec->pkt_timebase = stream->time_base;
    result = avcodec_open2(s.codec, decoder, nullptr);
    if (result < 0) {
        s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
        return Verdict::NotDecodable;
    }

    s.channels = s.codec->ch_layout.nb_channels;
    const bool lossless = s.codecRow->Lossless;
    int depth = s.codec->bits_per_raw_sample;
    if (depth <= 0 || depth > 32)
        depth = av_get_bytes_per_sample(s.codec->sample_fmt) * 8;
    info.Format = QString::fromLatin1(s.codecRow->Name);
    info.SampleRate = s.codec->sample_rate;
    info.Channels = s.channels;
    info.ChannelMask = s.codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? s.codec->ch_layout.u.mask : 0;
    info.Frames = frames;
    info.Samples = lossless ? SampleKind::Int32 : SampleKind::Float;
    info.Depth = lossless ? depth : 32;
    info.Bits = lossless ? QString::number(depth) : QStringLiteral("32 (float)");
    info.BytesPerFrame = 0;
    if (info.SampleRate <= 0 || (lossless && depth != 16 && depth != 24 && depth != 32)) {
        s.error = QStringLiteral("FFmpeg gives %1 Hz, %2-bit samples").arg(info.SampleRate).arg(depth);
        return Verdict::NotDecodable;
    }
    return Verdict::Opened;
}

namespace {

bool DecodeNext(FfmpegDecoder::State &s)
{
    for (;;) {
        int result = avcodec_receive_frame(s.codec, s.frame);
        if (result == 0) {
            const auto format = AVSampleFormat(s.frame->format);
            const bool planar = av_sample_fmt_is_planar(format);
            const AVSampleFormat packed = av_get_packed_sample_fmt(format);
            const int channels = s.frame->ch_layout.nb_channels;
            if (channels != s.channels) {
                s.error = QStringLiteral("the channels change inside the file");
                av_frame_unref(s.frame);
                return false;
            }
            const int n = s.frame->nb_samples;
            s.pendingAt = 0;
            if (s.codecRow->Lossless) {
                s.pendingInts.resize(size_t(n) * size_t(channels));
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < channels; ++c)
                        s.pendingInts[size_t(i) * size_t(channels) + size_t(c)] =
                            AsInt(s.frame, packed, planar, channels, c, i);
            } else {
                s.pendingFloats.resize(size_t(n) * size_t(channels));
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < channels; ++c)
                        s.pendingFloats[size_t(i) * size_t(channels) + size_t(c)] =
                            AsFloat(s.frame, packed, planar, channels, c, i);
            }
            av_frame_unref(s.frame);
            if (n > 0)
                return true;
            continue;
        }
        if (result == AVERROR_EOF) {
            s.endOfInput = true;
            return false;
        }
        if (result != AVERROR(EAGAIN)) {
            s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
            return false;
        }
        // The decoder wants more: the next packet of the stream, or the end.
        for (;;) {
            result = av_read_frame(s.format, s.packet);
            if (result == AVERROR_EOF) {
                avcodec_send_packet(s.codec, nullptr);
                break;
            }
            if (result < 0) {
                s.error = QStringLiteral("FFmpeg cannot read it: %1").arg(AvError(result));
                return false;
            }
            if (s.packet->stream_index != s.stream) {
                av_packet_unref(s.packet);
                continue;
            }
            result = avcodec_send_packet(s.codec, s.packet);
            av_packet_unref(s.packet);
            if (result < 0 && result != AVERROR(EAGAIN)) {
                s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
                return false;
            }
            break;
        }
    }
}

}  // namespace

template <class Sample>
int64_t FfmpegDecoder::read(Sample *interleaved, int64_t frames)
{
    State &s = *state_;
    if (!s.codec || frames <= 0 || !s.error.isEmpty())
        return 0;
    s.startOperation();
    const size_t wanted = size_t(frames) * size_t(s.channels);
    size_t done = 0;
    while (done < wanted) {
        if (s.pendingCount() == 0 && (s.endOfInput || !DecodeNext(s)))
            break;
        const size_t take = std::min(wanted - done, s.pendingCount());
        if (s.codecRow->Lossless)
            std::transform(s.pendingInts.begin() + std::ptrdiff_t(s.pendingAt),
                           s.pendingInts.begin() + std::ptrdiff_t(s.pendingAt + take), interleaved + done,
                           [](int32_t v) { return Convert<Sample>(v); });
        else
            std::transform(s.pendingFloats.begin() + std::ptrdiff_t(s.pendingAt),
                           s.pendingFloats.begin() + std::ptrdiff_t(s.pendingAt + take), interleaved + done,
                           [](float v) { return Convert<Sample>(v); });
        s.pendingAt += take;
        done += take;
    }
    return int64_t(done / size_t(s.channels));
}

int64_t FfmpegDecoder::readInt(int32_t *interleaved, int64_t frames)
{
    return read(interleaved, frames);
}

int64_t FfmpegDecoder::readFloat(float *interleaved, int64_t frames)
{
    return read(interleaved, frames);
}

int64_t FfmpegDecoder::readShort(int16_t *interleaved, int64_t frames)
{
    return read(interleaved, frames);
}

QString FfmpegDecoder::error() const
{
    return state_->error;
}

void FfmpegDecoder::readTagTexts(InputTags &tags) const
{
    const State &s = *state_;
    const auto take = [&s](QString &field, const char *key) {
        for (AVDictionary *metadata : {s.format->metadata, s.format->streams[s.stream]->metadata}) {
            const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
            if (entry && entry->value && *entry->value) {
                field = QString::fromUtf8(entry->value);
                return;
            }
        }
    };
    take(tags.Title, "title");
    take(tags.Artist, "artist");
    take(tags.Album, "album");
    take(tags.Date, "date");
    take(tags.Comment, "comment");
    take(tags.Genre, "genre");
    take(tags.TrackNumber, "track");
}

}  // namespace audio
