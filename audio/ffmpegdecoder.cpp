#include "ffmpegdecoder.h"

#include "ffmpeglengths.h"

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
#include <optional>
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
    // Whether the packets tell the decoded length exactly (frames of a fixed length, or
    // blocks that name theirs, with the encoder delay and padding that the container's
    // side data names), so that a long file opens fast; else (Matroska's and ASF's
    // packets carry no exact durations, AVI's may hold parts of frames) the length is
    // counted by decoding the stream once when it is opened.
    bool LengthFromPackets;
};

const ContainerRow Containers[] = {
    {Container::Mp4, "mov", "mov,mp4,m4a,3gp,3g2,mj2", true},
    {Container::MpegAudio, "mp3", "mp3", true},
    {Container::Adts, "aac", "aac", true},
    {Container::WavPack, "wv", "wv", true},
    {Container::TrueAudio, "tta", "tta", true},
    {Container::Asf, "asf", "asf", false},
    {Container::Matroska, "matroska", "matroska,webm", false},
    {Container::WebM, "matroska", "matroska,webm", false},
    {Container::Avi, "avi", "avi", false},
    {Container::Ac3, "ac3", "ac3", true},
    {Container::Eac3, "eac3", "eac3", false},
};

const ContainerRow *RowOf(Container kind)
{
    for (const ContainerRow &row : Containers)
        if (row.Kind == kind)
            return &row;
    return nullptr;
}

// The audio codecs that may be decoded, each by the one decoder named: the one that the
// ffmpeg command picks for it (libavcodec's first: the float decoders of MP3 and AC-3,
// the fixed-point ones of MP1 and MP2), so that the samples are the ones it decodes.
struct CodecRow {
    AVCodecID Id;
    const char *Decoder;  // libavcodec's name, for the codec whitelist
    const char *Name;     // as the info window names it
    bool Lossless;        // integer samples at their depth (unless the codec gives
                          // floats, as float WavPack does); else floats at their level
};

const CodecRow Codecs[] = {
    {AV_CODEC_ID_AAC, "aac", "AAC", false},
    {AV_CODEC_ID_ALAC, "alac", "ALAC", true},
    {AV_CODEC_ID_MP3, "mp3float", "MP3", false},
    {AV_CODEC_ID_MP2, "mp2", "MP2", false},
    {AV_CODEC_ID_MP1, "mp1", "MP1", false},
    {AV_CODEC_ID_WMAV1, "wmav1", "WMA", false},
    {AV_CODEC_ID_WMAV2, "wmav2", "WMA", false},
    {AV_CODEC_ID_WMAPRO, "wmapro", "WMA Pro", false},
    {AV_CODEC_ID_WMALOSSLESS, "wmalossless", "WMA Lossless", true},
    {AV_CODEC_ID_AC3, "ac3", "AC-3", false},
    {AV_CODEC_ID_EAC3, "eac3", "E-AC-3", false},
    {AV_CODEC_ID_VORBIS, "vorbis", "Vorbis", false},
    {AV_CODEC_ID_OPUS, "opus", "Opus", false},
    {AV_CODEC_ID_FLAC, "flac", "FLAC", true},
    {AV_CODEC_ID_WAVPACK, "wavpack", "WavPack", true},
    {AV_CODEC_ID_TTA, "tta", "TrueAudio", true},
    {AV_CODEC_ID_PCM_U8, "pcm_u8", "PCM", true},
    {AV_CODEC_ID_PCM_S16LE, "pcm_s16le", "PCM", true},
    {AV_CODEC_ID_PCM_S16BE, "pcm_s16be", "PCM", true},
    {AV_CODEC_ID_PCM_S24LE, "pcm_s24le", "PCM", true},
    {AV_CODEC_ID_PCM_S24BE, "pcm_s24be", "PCM", true},
    {AV_CODEC_ID_PCM_S32LE, "pcm_s32le", "PCM", true},
    {AV_CODEC_ID_PCM_S32BE, "pcm_s32be", "PCM", true},
    {AV_CODEC_ID_PCM_F32LE, "pcm_f32le", "PCM float", false},
    {AV_CODEC_ID_PCM_F32BE, "pcm_f32be", "PCM float", false},
    {AV_CODEC_ID_PCM_F64LE, "pcm_f64le", "PCM float", false},
    {AV_CODEC_ID_PCM_F64BE, "pcm_f64be", "PCM float", false},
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
    // The stream's next packet, read ahead of the one being decoded, so that a packet's
    // length can be held against the next one's timestamp (ffmpeglengths.h).
    AVPacket *ahead = nullptr;
    int aheadResult = 0;  // how reading it ended: 0, AVERROR_EOF or an error
    bool aheadRead = false;
    AVFrame *frame = nullptr;
    int stream = -1;
    const CodecRow *codecRow = nullptr;
    bool integer = false;  // decoded as integers at their depth, else as floats
    int channels = 0;
    Clock::time_point deadline = Clock::now() + Patience;
    bool endOfInput = false;  // every packet sent, the decoder drained
    // The file's data go on past the last sample that its container promises, in bytes
    // that the demuxer cannot read (a tag at the end of a WavPack file): the read error
    // there is the end of the stream, as it was when the file was opened.
    bool readErrorEnds = false;
    // The frames of each packet sent, counted as when the file was opened.
    std::optional<PacketFrames> packetFrames;
    QString error;
    // The decoded samples not yet handed out, interleaved: full-scale 32-bit integers
    // for a lossless codec, floats for the others.
    std::vector<int32_t> pendingInts;
    std::vector<float> pendingFloats;
    size_t pendingAt = 0;  // samples of the pending ones already handed out
    // Frames of silence still to hand out in place of a packet that could not be
    // decoded. Counted, not held; never more than one packet of the codec may hold.
    int64_t silentFrames = 0;

    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&ahead);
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
        return (integer ? pendingInts.size() : pendingFloats.size()) - pendingAt;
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

namespace {

// Only the chosen stream's packets are read.
void DiscardAllBut(AVFormatContext *format, int stream)
{
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != stream)
            format->streams[i]->discard = AVDISCARD_ALL;
}

// The decoder of the chosen stream, opened; null with `error` set when it cannot be.
AVCodecContext *OpenCodec(FfmpegDecoder::State &s, const AVCodec *decoder)
{
    const AVStream *stream = s.format->streams[s.stream];
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0) {
        avcodec_free_context(&codec);
        s.error = QStringLiteral("out of memory");
        return nullptr;
    }
    codec->pkt_timebase = stream->time_base;
    codec->codec_whitelist = av_strdup(CodecWhitelist().constData());
    const int result = avcodec_open2(codec, decoder, nullptr);
    if (result < 0) {
        avcodec_free_context(&codec);
        s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
        return nullptr;
    }
    return codec;
}

// A packet that the codec cannot decode is passed over, as the ffmpeg command passes it
// over (a damaged frame in an MP3 file); any other error ends the decoding.
bool SkippableError(int result)
{
    return result == AVERROR_INVALIDDATA;
}

// The next packet of the chosen stream into `packet`: 0, AVERROR_EOF or the error that
// ended the reading.
int ReadStreamPacket(FfmpegDecoder::State &s, AVPacket *packet)
{
    for (;;) {
        const int result = av_read_frame(s.format, packet);
        if (result < 0 || packet->stream_index == s.stream)
            return result;
        av_packet_unref(packet);
    }
}

// The frames of the chosen stream counted from its packets (for containers whose packets
// tell their lengths exactly), or by decoding them, which is what the reads will give.
// The walk also finds an encrypted packet. Answers Opened or why not; `ended` is how the
// reading of packets ended (AVERROR_EOF, or the error the demuxer met).
Verdict CountFrames(FfmpegDecoder::State &s, const AVCodec *decoder, bool fromPackets, int64_t &frames, int &ended)
{
    const AVStream *stream = s.format->streams[s.stream];
    AVCodecContext *counter = nullptr;
    if (!fromPackets && !(counter = OpenCodec(s, decoder)))
        return Verdict::NotDecodable;
    struct Free {
        AVCodecContext *&codec;
        ~Free() { avcodec_free_context(&codec); }
    } freeCounter{counter};
    const auto drain = [&s, counter, &frames] {
        for (;;) {
            const int result = avcodec_receive_frame(counter, s.frame);
            if (result == 0) {
                frames += s.frame->nb_samples;
                av_frame_unref(s.frame);
            } else if (!SkippableError(result)) {
                return result;
            }
        }
    };
    frames = 0;
    PacketFrames packetFrames(stream, s.codecRow->Lossless);
    int result = ReadStreamPacket(s, s.packet);
    while (result >= 0) {
        s.startOperation();  // each packet is progress: a long file is not cut short
        if (Encrypted(s.packet)) {
            av_packet_unref(s.packet);
            s.error = QStringLiteral("the file is protected");
            return Verdict::Protected;
        }
        if (fromPackets) {
            const int next = ReadStreamPacket(s, s.ahead);
            frames += packetFrames.take(s.packet, next >= 0 ? s.ahead->pts : AV_NOPTS_VALUE);
            av_packet_unref(s.packet);
            av_packet_move_ref(s.packet, s.ahead);
            result = next;
            continue;
        }
        result = avcodec_send_packet(counter, s.packet);
        av_packet_unref(s.packet);
        if (result < 0 && !SkippableError(result)) {
            s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
            return Verdict::NotDecodable;
        }
        result = drain();
        if (result != AVERROR(EAGAIN)) {
            s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
            return Verdict::NotDecodable;
        }
        result = ReadStreamPacket(s, s.packet);
    }
    av_packet_unref(s.packet);
    ended = result;
    if (counter) {
        avcodec_send_packet(counter, nullptr);
        result = drain();
        if (result != AVERROR_EOF) {
            s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
            return Verdict::NotDecodable;
        }
    }
    return Verdict::Opened;
}

bool IntegerFormat(AVSampleFormat format)
{
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_U8 || packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32;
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
    s.ahead = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.ahead || !s.frame) {
        s.error = QStringLiteral("out of memory");
        return Verdict::NotDecodable;
    }
    if (!OpenContainer(s, container->ShortName, container->Demuxer))
        return Verdict::NotDecodable;

    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (s.stream < 0) {
        s.error = QStringLiteral("the file holds no sound");
        return Verdict::NotDecodable;
    }
    const AVStream *stream = s.format->streams[s.stream];
    s.codecRow = CodecOf(stream->codecpar->codec_id);
    const AVCodec *decoder = s.codecRow ? avcodec_find_decoder_by_name(s.codecRow->Decoder) : nullptr;
    if (!decoder) {
        s.error = QStringLiteral("its sound is coded as %1, which is not taken")
                      .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id)));
        return Verdict::NotDecodable;
    }
    if (Encrypted(stream)) {
        s.error = QStringLiteral("the file is protected");
        return Verdict::Protected;
    }

    // The length, from a walk over the stream. The container is then opened again, so
    // that decoding starts as on a fresh open (a seek back would skip the packet that
    // primes an AAC decoder, and not every demuxer seeks back exactly).
    DiscardAllBut(s.format, s.stream);
    int64_t frames = 0;

    int ended = AVERROR_EOF;
    const Verdict counted = CountFrames(s, decoder, container->LengthFromPackets, frames, ended);
    if (counted != Verdict::Opened)
        return counted;
    // What the container promises. Bytes that cannot be read after its last promised
    // sample end the stream. A file that promises more than its packets hold (cut short,
    // or packets lost) is taken at the promised length, so that its reading ends early
    // and it is never counted as encoded; a read error in a file that promises nothing
    // refuses it.
    int64_t fileSize = 0;
    try {
        fileSize = file.size();
    } catch (...) {
        s.error = QStringLiteral("the file cannot be read");
        return Verdict::NotDecodable;
    }
    const LengthPromise promise = PromisedLength(s.format, stream, kind, fileSize,
                                                 stream->codecpar->sample_rate, frames);
    if (ended != AVERROR_EOF) {
        if (promise.Kept) {
            s.readErrorEnds = true;
        } else if (!promise.ShortOfIt || frames == 0) {
            s.error = QStringLiteral("FFmpeg cannot read it: %1").arg(AvError(ended));
            return Verdict::NotDecodable;
        }
    }
    if (promise.ShortOfIt)
        frames = std::max(frames + 1, promise.Frames);
    const int chosen = s.stream;
    const AVCodecID chosenCodec = stream->codecpar->codec_id;
    if (!OpenContainer(s, container->ShortName, container->Demuxer))
        return Verdict::NotDecodable;
    if (chosen >= int(s.format->nb_streams)
        || av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) != chosen
        || s.format->streams[chosen]->codecpar->codec_id != chosenCodec) {
        s.error = QStringLiteral("the file changed while it was opened");
        return Verdict::NotDecodable;
    }
    stream = s.format->streams[s.stream];
    DiscardAllBut(s.format, s.stream);
    if (!(s.codec = OpenCodec(s, decoder)))
        return Verdict::NotDecodable;
    if (container->LengthFromPackets)
        s.packetFrames.emplace(stream, s.codecRow->Lossless);

    // Some decoders learn their sample format from the first frame; the stream's
    // information holds it then.
    AVSampleFormat format = s.codec->sample_fmt;
    if (format == AV_SAMPLE_FMT_NONE)
        format = AVSampleFormat(stream->codecpar->format);
    s.integer = s.codecRow->Lossless && IntegerFormat(format);
    int depth = s.codec->bits_per_raw_sample > 0 ? s.codec->bits_per_raw_sample : stream->codecpar->bits_per_raw_sample;
    if (depth <= 0 || depth > 32)
        depth = av_get_bytes_per_sample(format) * 8;
    s.channels = s.codec->ch_layout.nb_channels;
    info.Format = QString::fromLatin1(s.codecRow->Name);
    info.SampleRate = s.codec->sample_rate;
    info.Channels = s.channels;
    info.ChannelMask = s.codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? s.codec->ch_layout.u.mask : 0;
    info.Frames = frames;
    info.Samples = s.integer ? SampleKind::Int32 : SampleKind::Float;
    info.Depth = s.integer ? depth : 32;
    info.Bits = s.integer ? QString::number(depth) : QStringLiteral("32 (float)");
    info.BytesPerFrame = 0;
    info.BitRate = std::max<int64_t>(0, stream->codecpar->bit_rate);
    if (info.SampleRate <= 0 || (s.integer && (depth < 1 || depth > 32))) {
        s.error = QStringLiteral("FFmpeg gives %1 Hz, %2-bit samples").arg(info.SampleRate).arg(depth);
        return Verdict::NotDecodable;
    }
    if (frames == 0) {
        s.error = QStringLiteral("FFmpeg decodes no sound from it");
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
            if (s.integer) {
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
        if (SkippableError(result))
            continue;
        if (result != AVERROR(EAGAIN)) {
            s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
            return false;
        }
        // The decoder wants more: the next packet of the stream, or the end.
        if (!s.aheadRead) {
            s.aheadResult = ReadStreamPacket(s, s.ahead);
            s.aheadRead = true;
        }
        if (s.aheadResult < 0) {
            if (s.aheadResult != AVERROR_EOF && !s.readErrorEnds) {
                s.error = QStringLiteral("FFmpeg cannot read it: %1").arg(AvError(s.aheadResult));
                return false;
            }
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        av_packet_move_ref(s.packet, s.ahead);
        s.aheadResult = ReadStreamPacket(s, s.ahead);
        const int64_t frames =
            s.packetFrames ? s.packetFrames->take(s.packet, s.aheadResult >= 0 ? s.ahead->pts : AV_NOPTS_VALUE) : 0;
        result = avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
        if (result < 0 && result != AVERROR(EAGAIN) && !SkippableError(result)) {
            s.error = QStringLiteral("FFmpeg cannot decode it: %1").arg(AvError(result));
            return false;
        }
        {
            // Where the length came from the packets, a packet that cannot be decoded (a
            // damaged frame) becomes silence of its length: the length told when the file
            // was opened holds, and what follows stays in time.
            const int64_t lost = SkippableError(result) ? frames : 0;
            if (lost > 0) {
                s.pendingAt = 0;
                s.pendingInts.clear();
                s.pendingFloats.clear();
                s.silentFrames = lost;
                return true;
            }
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
        if (s.pendingCount() == 0 && s.silentFrames == 0 && (s.endOfInput || !DecodeNext(s)))
            break;
        if (s.pendingCount() == 0) {
            const size_t take = std::min(wanted - done, size_t(s.silentFrames) * size_t(s.channels));
            std::fill_n(interleaved + done, take, Sample(0));
            s.silentFrames -= int64_t(take / size_t(s.channels));
            done += take;
            continue;
        }
        const size_t take = std::min(wanted - done, s.pendingCount());
        if (s.integer)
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
    // The container's own texts first, then the stream's; keys without regard to case
    // (Matroska's are upper case, APEv2's capitalised), each under its usual names.
    const auto take = [&s](QString &field, std::initializer_list<const char *> keys) {
        for (const char *key : keys)
            for (AVDictionary *metadata : {s.format->metadata, s.format->streams[s.stream]->metadata}) {
                const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
                if (entry && entry->value && *entry->value) {
                    field = QString::fromUtf8(entry->value);
                    return;
                }
            }
    };
    take(tags.Title, {"title"});
    take(tags.Artist, {"artist"});
    take(tags.Album, {"album"});
    take(tags.Date, {"date", "year"});
    take(tags.Comment, {"comment"});
    take(tags.Genre, {"genre"});
    take(tags.TrackNumber, {"track"});
}

std::vector<AttachedFile> FfmpegDecoder::attachedFiles(int64_t maxBytes) const
{
    const State &s = *state_;
    std::vector<AttachedFile> files;
    for (unsigned i = 0; s.format && i < s.format->nb_streams; ++i) {
        const AVStream *stream = s.format->streams[i];
        const AVDictionaryEntry *name = av_dict_get(stream->metadata, "filename", nullptr, 0);
        if (!name || !name->value || !*name->value)
            continue;
        const uint8_t *bytes = nullptr;
        int64_t size = 0;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            bytes = stream->attached_pic.data;
            size = stream->attached_pic.size;
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) {
            bytes = stream->codecpar->extradata;
            size = stream->codecpar->extradata_size;
        }
        if (bytes && size > 0 && size <= maxBytes)
            files.push_back(AttachedFile{QString::fromUtf8(name->value),
                                         QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size))});
    }
    return files;
}

}  // namespace audio
