#include "ffmpeglengths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>

namespace audio {

namespace {

// PCM's packets are counted by the bytes they hold, whatever their size.
bool Pcm(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
        return true;
    default:
        return false;
    }
}

int64_t Rescaled(int64_t value, AVRational from, int sampleRate)
{
    return av_rescale_q(value, from, AVRational{1, sampleRate});
}

}  // namespace

int64_t LargestPacketFrames(const AVCodecParameters *codec)
{
    switch (codec->codec_id) {
    case AV_CODEC_ID_MP1:
        return 384;
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
        return 1152;
    case AV_CODEC_ID_AAC:
        return 2048;  // with spectral band replication, twice the core's 1024
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
        return 1536;  // six blocks of 256
    case AV_CODEC_ID_OPUS:
        return 5760;  // 120 ms at 48 kHz
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
        return 8192;
    case AV_CODEC_ID_ALAC:
        // The frame length of the codec's configuration ("alac" atom: size, type, version,
        // then the frame length), which every frame keeps to.
        if (codec->extradata && codec->extradata_size >= 36 && AV_RB32(codec->extradata + 4) == MKBETAG('a', 'l', 'a', 'c')) {
            const int64_t length = AV_RB32(codec->extradata + 12);
            if (length > 0 && length <= 65536)
                return length;
        }
        return 4096;
    case AV_CODEC_ID_WAVPACK:
        return 131072;  // the most samples a WavPack block may hold
    case AV_CODEC_ID_TTA:
        return codec->sample_rate > 0 ? int64_t(codec->sample_rate) * 256 / 245 + 1 : 65536;
    case AV_CODEC_ID_FLAC:
        return 65535;
    default:
        return codec->frame_size > 0 ? codec->frame_size : 65536;
    }
}

PacketFrames::PacketFrames(const AVStream *stream, bool lossless)
    : stream_(stream), lossless_(lossless), largest_(LargestPacketFrames(stream->codecpar))
{
}

int64_t PacketFrames::claim(const AVPacket *packet, int64_t nextPts) const
{
    AVCodecParameters *codec = stream_->codecpar;
    if (Pcm(codec->codec_id))
        return std::max(av_get_audio_frame_duration2(codec, packet->size), 0);
    const int fixed = lossless_ ? 0 : av_get_audio_frame_duration2(codec, packet->size);
    int64_t frames = fixed > 0 ? fixed : packet->duration;
    if (frames <= largest_)
        return std::max<int64_t>(frames, 0);
    // A claim no packet of the codec can hold: the gap to the next packet's timestamp
    // tells the packet's real length, as far as it is within what one packet may hold.
    if (packet->pts != AV_NOPTS_VALUE && nextPts != AV_NOPTS_VALUE && nextPts > packet->pts
        && codec->sample_rate > 0)
        frames = std::min(frames, Rescaled(nextPts - packet->pts, stream_->time_base, codec->sample_rate));
    return std::clamp<int64_t>(frames, 0, largest_);
}

int64_t PacketFrames::take(const AVPacket *packet, int64_t nextPts)
{
    int64_t frames = claim(packet, nextPts);
    int64_t padding = 0;
    size_t size = 0;
    if (const uint8_t *side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size); side && size >= 8) {
        skip_ = std::max<int64_t>(int32_t(AV_RL32(side)), 0);
        padding = AV_RL32(side + 4);
    }
    if (packet->flags & AV_PKT_FLAG_DISCARD) {
        skip_ = std::max<int64_t>(skip_ - frames, 0);
        return 0;
    }
    const int64_t skipped = std::min(skip_, frames);
    frames -= skipped;
    skip_ -= skipped;
    if (padding > 0 && padding <= frames)
        frames -= padding;
    return frames;
}

LengthPromise PromisedLength(const AVFormatContext *format, const AVStream *stream, Container kind,
                             int64_t fileSize, int sampleRate, int64_t counted)
{
    LengthPromise promise;
    if (sampleRate <= 0)
        return promise;
    const int64_t largest = LargestPacketFrames(stream->codecpar);
    int64_t leeway = 0;
    switch (kind) {
    case Container::Mp4: {
        // The sample table says where every packet lies: one that reaches past the end of
        // the file was cut off, whatever the packets read before the end gave.
        auto *indexed = const_cast<AVStream *>(stream);
        promise.Known = true;
        for (int i = 0, n = avformat_index_get_entries_count(indexed); i < n; ++i) {
            const AVIndexEntry *entry = avformat_index_get_entry(indexed, i);
            if (entry && entry->pos + entry->size > fileSize)
                promise.ShortOfIt = true;
        }
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            promise.Frames = Rescaled(stream->duration, stream->time_base, sampleRate);
        // Its duration (the edit list's, where there is one) is kept within the padding
        // of a codec's last frame.
        if (promise.Frames > 0 && counted + 2 * largest < promise.Frames)
            promise.ShortOfIt = true;
        promise.Kept = !promise.ShortOfIt && promise.Frames > 0;
        return promise;
    }
    case Container::WavPack:
    case Container::TrueAudio:
        // The header's count of samples, exact.
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
            return promise;
        promise.Frames = Rescaled(stream->duration, stream->time_base, sampleRate);
        break;
    case Container::MpegAudio:
        // The info frame's count of frames, which holds the encoder's delay and padding.
        if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE || stream->duration == AV_NOPTS_VALUE
            || stream->duration <= 0)
            return promise;
        promise.Frames = Rescaled(stream->duration, stream->time_base, sampleRate);
        leeway = 3 * largest;
        break;
    case Container::Matroska:
    case Container::WebM:
        // The segment's duration, rounded to its time scale, and counting the codec's
        // delay.
        if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE || format->duration == AV_NOPTS_VALUE
            || format->duration <= 0)
            return promise;
        promise.Frames = Rescaled(format->duration, AV_TIME_BASE_Q, sampleRate);
        leeway = 2 * (stream->codecpar->frame_size > 0 ? int64_t(stream->codecpar->frame_size)
                                                       : std::min<int64_t>(largest, 4608))
                 + sampleRate / 50;
        break;
    default:
        return promise;
    }
    promise.Known = true;
    promise.ShortOfIt = counted + leeway < promise.Frames;
    promise.Kept = !promise.ShortOfIt;
    return promise;
}

}  // namespace audio
