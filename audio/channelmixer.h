#pragma once
// Mixes a recording of 3 to 8 channels down to stereo, after any decoder, as
// libswresample's default matrix does it (the one `ffmpeg -ac 2` uses): the centre and the
// surrounds at about -3 dB into both sides, the LFE channel left out. Floats in and out,
// neither normalised nor clipped. A mixer object is used by one thread at a time.
#include <QString>
#include <cstdint>
#include <memory>

namespace audio {

// The most channels that are mixed down.
constexpr int MaxMixedChannels = 8;

class ChannelMixer {
public:
    // A mixer for `channels` channels laid out as `mask` says (the speaker bits of
    // WAVE_FORMAT_EXTENSIBLE's channel mask, which FFmpeg's channel layouts share: 1 front
    // left, 2 front right, 4 front centre, 8 LFE, ...). A mask of 0, or one that does not
    // name as many speakers as there are channels, stands for the usual layout of that
    // many channels. None, with `error` set, when libswresample cannot make the matrix.
    static std::unique_ptr<ChannelMixer> create(int channels, uint64_t mask, QString &error);
    ~ChannelMixer();
    ChannelMixer(const ChannelMixer &) = delete;
    ChannelMixer &operator=(const ChannelMixer &) = delete;

    int channels() const { return channels_; }
    // Mixes `frames` interleaved frames of the source's channels into `stereo`, which
    // holds 2 × frames floats. False when libswresample fails.
    bool mix(const float *interleaved, float *stereo, int frames);

private:
    struct Swr;
    ChannelMixer(int channels, std::unique_ptr<Swr> swr);
    int channels_;
    std::unique_ptr<Swr> swr_;
};

}  // namespace audio
