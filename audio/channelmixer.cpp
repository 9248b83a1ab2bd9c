/*
 * Wraps a libswresample context that turns interleaved multichannel floats into interleaved
 * stereo. Sample format and rate are equal on both sides, so the channel matrix is the only change
 * made.
 */
#include "channelmixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <bitset>

namespace audio {

struct ChannelMixer::Swr {
    SwrContext *context = nullptr;
    // swr_free accepts a null context, so a Swr whose allocation failed can be destroyed as well.
    ~Swr() { swr_free(&context); }
};

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Any rate does: the mixer converts no rate, and a frame in is a frame out.
constexpr int Rate = 48000;

}  // namespace

ChannelMixer::ChannelMixer(int channels, std::unique_ptr<Swr> swr) : channels_(channels), swr_(std::move(swr)) {}
ChannelMixer::~ChannelMixer() = default;

std::unique_ptr<ChannelMixer> ChannelMixer::create(int channels, uint64_t mask, QString &error)
{
    if (channels < 1 || channels > MaxMixedChannels) {
        error = QStringLiteral("%1 channels are not mixed down").arg(channels);
        return nullptr;
    }
    AVChannelLayout in{};
    // Mask 0x3F has six bits and fits six channels; mask 0x3 with six channels falls back to the
    // default layout.
    if (mask != 0 && int(std::bitset<64>(mask).count()) == channels)
        av_channel_layout_from_mask(&in, mask);
    else
        av_channel_layout_default(&in, channels);
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    auto swr = std::make_unique<Swr>();
    int result = swr_alloc_set_opts2(&swr->context, &out, AV_SAMPLE_FMT_FLT, Rate, &in, AV_SAMPLE_FMT_FLT, Rate, 0,
                                     nullptr);
    // The context keeps its own copy of the layout, so this one can go before swr_init.
    av_channel_layout_uninit(&in);
    if (result >= 0)
        result = swr_init(swr->context);
    if (result < 0) {
        error = QStringLiteral("cannot mix %1 channels to stereo: %2").arg(channels).arg(avError(result));
        return nullptr;
    }
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<ChannelMixer>(new ChannelMixer(channels, std::move(swr)));
}

bool ChannelMixer::mix(const float *interleaved, float *stereo, int frames)
{
    if (frames <= 0)
        return true;
    // Interleaved samples form a single plane, hence one pointer each way.
    const uint8_t *in[] = {reinterpret_cast<const uint8_t *>(interleaved)};
    uint8_t *out[] = {reinterpret_cast<uint8_t *>(stereo)};
    // With equal rates nothing is held back, so a short count is a failure just like a negative
    // error code.
    return swr_convert(swr_->context, out, frames, in, frames) == frames;
}

}  // namespace audio
