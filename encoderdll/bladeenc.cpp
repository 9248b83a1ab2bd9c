// BLADEENC.DLL: the five entry points of the encoder library on top of libmp3lame.
// Each stream is a lame context in a table of its own, reached by a 32-bit handle.
#include "bladeencapi.h"

#include <lame/lame.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#define BE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint8_t DllMajorVersion = 1;
constexpr uint8_t DllMinorVersion = 0;

constexpr uint32_t Ok = 0;
constexpr uint32_t ErrInvalidArgument = 1;
constexpr uint32_t ErrInvalidHandle = 2;
constexpr uint32_t ErrEngine = 3;
constexpr uint32_t ErrOutOfMemory = 4;
constexpr uint32_t ErrStreamFlushed = 5;

// One MPEG-1 Layer III frame holds 1152 samples of each channel.
constexpr uint32_t FrameSamples = 1152;
// lame's own worst case for one call of lame_encode_buffer (1.25 × samples + 7200);
// the same 7200 bytes bound a flush, so this covers both.
constexpr uint32_t WorstCaseBufferSize = FrameSamples * 5 / 4 + 7200;

uint32_t readLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t readLe16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

bool supportedRate(uint32_t rate)
{
    return rate == 32000 || rate == 44100 || rate == 48000;
}

// The MPEG-1 Layer III bit rates (kbit/s), free format excluded.
bool supportedBitrate(uint32_t kbps)
{
    static const uint16_t rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    for (uint16_t r : rates)
        if (r == kbps)
            return true;
    return false;
}

struct Stream {
    ~Stream()
    {
        if (lame)
            lame_close(lame);
    }
    std::mutex mutex;  // one call at a time on a stream
    lame_t lame = nullptr;
    int channels = 2;
    uint32_t samplesPerChunk = 0;
    bool flushed = false;
};

class StreamTable {
public:
    uint32_t add(std::shared_ptr<Stream> stream)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        do {
            ++next_;
        } while (next_ == 0 || streams_.count(next_));
        streams_[next_] = std::move(stream);
        return next_;
    }
    std::shared_ptr<Stream> find(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = streams_.find(handle);
        return it == streams_.end() ? nullptr : it->second;
    }
    std::shared_ptr<Stream> take(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = streams_.find(handle);
        if (it == streams_.end())
            return nullptr;
        std::shared_ptr<Stream> stream = std::move(it->second);
        streams_.erase(it);
        return stream;
    }

private:
    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Stream>> streams_;
    uint32_t next_ = 0;
};

StreamTable &streams()
{
    static StreamTable table;
    return table;
}

// Sets up lame as `lame -m s|m -t --resample KHZ -b RATE` does, with the header flags
// of the configuration; false when lame refuses.
bool configure(lame_t lame, uint32_t rate, int channels, uint32_t kbps, bool isPrivate,
               bool crc, bool copyright, bool original)
{
    return lame_set_num_channels(lame, channels) == 0
        && lame_set_in_samplerate(lame, int(rate)) == 0
        && lame_set_out_samplerate(lame, int(rate)) == 0
        && lame_set_mode(lame, channels == 2 ? STEREO : MONO) == 0
        && lame_set_VBR(lame, vbr_off) == 0
        && lame_set_brate(lame, int(kbps)) == 0
        && lame_set_bWriteVbrTag(lame, 0) == 0
        && lame_set_extension(lame, isPrivate) == 0
        && lame_set_error_protection(lame, crc) == 0
        && lame_set_copyright(lame, copyright) == 0
        && lame_set_original(lame, original) == 0
        && lame_init_params(lame) == 0;
}

}  // namespace

BE_EXPORT uint32_t beInitStream(const void *config, uint32_t *samples, uint32_t *bufferSize,
                                uint32_t *stream)
{
    if (!config || !samples || !bufferSize || !stream)
        return ErrInvalidArgument;
    const uint8_t *c = static_cast<const uint8_t *>(config);
    const uint32_t format = readLe32(c + BE_CONFIG_OFFSET_FORMAT);
    const uint32_t rate = readLe32(c + BE_CONFIG_OFFSET_SAMPLERATE);
    const uint8_t mode = c[BE_CONFIG_OFFSET_MODE];
    const uint32_t kbps = readLe16(c + BE_CONFIG_OFFSET_BITRATE);
    if (format != BE_CONFIG_MP3 || !supportedRate(rate) || !supportedBitrate(kbps)
        || (mode != BE_MODE_STEREO && mode != BE_MODE_MONO))
        return ErrInvalidArgument;

    try {
        auto s = std::make_shared<Stream>();
        s->channels = mode == BE_MODE_MONO ? 1 : 2;
        s->samplesPerChunk = FrameSamples * uint32_t(s->channels);
        s->lame = lame_init();
        if (!s->lame)
            return ErrOutOfMemory;
        if (!configure(s->lame, rate, s->channels, kbps,
                       readLe32(c + BE_CONFIG_OFFSET_PRIVATE) != 0,
                       readLe32(c + BE_CONFIG_OFFSET_CRC) != 0,
                       readLe32(c + BE_CONFIG_OFFSET_COPYRIGHT) != 0,
                       readLe32(c + BE_CONFIG_OFFSET_ORIGINAL) != 0))
            return ErrEngine;
        const uint32_t chunkSamples = s->samplesPerChunk;
        *stream = streams().add(std::move(s));
        *samples = chunkSamples;
        *bufferSize = WorstCaseBufferSize;
        return Ok;
    } catch (const std::bad_alloc &) {
        return ErrOutOfMemory;
    }
}

BE_EXPORT uint32_t beEncodeChunk(uint32_t stream, uint32_t sampleCount, const int16_t *samples,
                                 uint8_t *output, uint32_t *outputBytes)
{
    if (!output || !outputBytes || (sampleCount > 0 && !samples))
        return ErrInvalidArgument;
    std::shared_ptr<Stream> s = streams().find(stream);
    if (!s)
        return ErrInvalidHandle;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->flushed)
        return ErrStreamFlushed;
    if (sampleCount > s->samplesPerChunk)
        return ErrInvalidArgument;
    // A stereo chunk with an odd count ends in half a sample pair, which is dropped.
    const int frames = int(sampleCount / uint32_t(s->channels));
    int written = 0;
    if (frames > 0) {
        short *pcm = const_cast<short *>(reinterpret_cast<const short *>(samples));
        written = s->channels == 2
            ? lame_encode_buffer_interleaved(s->lame, pcm, frames, output, int(WorstCaseBufferSize))
            : lame_encode_buffer(s->lame, pcm, pcm, frames, output, int(WorstCaseBufferSize));
    }
    if (written < 0)
        return ErrEngine;
    *outputBytes = uint32_t(written);
    return Ok;
}

BE_EXPORT uint32_t beDeinitStream(uint32_t stream, uint8_t *output, uint32_t *outputBytes)
{
    if (!output || !outputBytes)
        return ErrInvalidArgument;
    std::shared_ptr<Stream> s = streams().find(stream);
    if (!s)
        return ErrInvalidHandle;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->flushed)
        return ErrStreamFlushed;
    s->flushed = true;
    const int written = lame_encode_flush(s->lame, output, int(WorstCaseBufferSize));
    if (written < 0)
        return ErrEngine;
    *outputBytes = uint32_t(written);
    return Ok;
}

BE_EXPORT uint32_t beCloseStream(uint32_t stream)
{
    std::shared_ptr<Stream> s = streams().take(stream);
    if (!s)
        return ErrInvalidHandle;
    // The context goes when the last call still running on it lets go.
    return Ok;
}

BE_EXPORT void beVersion(void *version)
{
    if (!version)
        return;
    lame_version_t engine;
    std::memset(&engine, 0, sizeof engine);
    get_lame_version_numerical(&engine);
    uint8_t *v = static_cast<uint8_t *>(version);
    v[0] = DllMajorVersion;
    v[1] = DllMinorVersion;
    v[2] = uint8_t(engine.major);
    v[3] = uint8_t(engine.minor);
}
