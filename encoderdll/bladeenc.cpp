// BLADEENC.DLL: the encoder library's entry points on top of libmp3lame.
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
constexpr uint32_t ErrNotFlushed = 6;

// One MPEG-1 Layer III frame holds 1152 samples of each channel.
constexpr uint32_t FrameSamples = 1152;
// lame's own worst case for one call of lame_encode_buffer (1.25 × samples + 7200);
// the same 7200 bytes bound a flush, so this covers both.
constexpr uint32_t WorstCaseBufferSize = FrameSamples * 5 / 4 + 7200;

uint32_t readLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t readLe32Signed(const uint8_t *p)
{
    return int32_t(readLe32(p));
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

// libmp3lame fills tables that all its contexts share (powers for the quantiser, a
// logarithm table) while it sets up a context, each time with the same values: a context
// that encodes meanwhile reads the same numbers whether it reads them before or after
// they are written again. Set-ups run one at a time, so that the tables are only ever
// written by one of them; encoding and flushing take no shared lock, so that a stream
// being set up does not stop the others (with such a lock, 5,000 short files on two
// workers spent a sixth of their time waiting for it).
std::mutex &setUpLock()
{
    static std::mutex lock;
    return lock;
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

// What a configuration record asks for.
struct StreamSettings {
    uint32_t rate = 0;
    int channels = 2;
    uint32_t kbps = 0;
    bool isPrivate = false;
    bool crc = false;
    bool copyright = false;
    bool original = false;
    int32_t vbr = BE_VBR_OFF;
    bool infoFrame = false;
};

// Reads the 27 bytes of BE_CONFIG; false when they ask for what the library cannot do.
// The bit rate is checked only for constant bit rate (`vbr` off).
bool readConfig(const uint8_t *c, int32_t vbr, StreamSettings &s)
{
    const uint8_t mode = c[BE_CONFIG_OFFSET_MODE];
    s.rate = readLe32(c + BE_CONFIG_OFFSET_SAMPLERATE);
    s.kbps = readLe16(c + BE_CONFIG_OFFSET_BITRATE);
    s.vbr = vbr;
    if (readLe32(c + BE_CONFIG_OFFSET_FORMAT) != BE_CONFIG_MP3 || !supportedRate(s.rate)
        || (vbr == BE_VBR_OFF && !supportedBitrate(s.kbps))
        || (mode != BE_MODE_STEREO && mode != BE_MODE_MONO))
        return false;
    s.channels = mode == BE_MODE_MONO ? 1 : 2;
    s.isPrivate = readLe32(c + BE_CONFIG_OFFSET_PRIVATE) != 0;
    s.crc = readLe32(c + BE_CONFIG_OFFSET_CRC) != 0;
    s.copyright = readLe32(c + BE_CONFIG_OFFSET_COPYRIGHT) != 0;
    s.original = readLe32(c + BE_CONFIG_OFFSET_ORIGINAL) != 0;
    return true;
}

// Sets up lame as the command line `lame -m s|m --resample KHZ` does with `-b RATE -t`
// (constant bit rate, no info frame), `-b RATE` (with the info frame) or `-V Q` (VBR),
// with the header flags of the configuration; false when lame refuses. ReplayGain is
// analysed whenever the info frame is written, as the command line does, because the
// frame carries the track's gain.
bool configure(lame_t lame, const StreamSettings &s)
{
    const bool vbr = s.vbr != BE_VBR_OFF;
    return lame_set_num_channels(lame, s.channels) == 0
        && lame_set_in_samplerate(lame, int(s.rate)) == 0
        && lame_set_out_samplerate(lame, int(s.rate)) == 0
        && lame_set_mode(lame, s.channels == 2 ? STEREO : MONO) == 0
        && lame_set_VBR(lame, vbr ? vbr_default : vbr_off) == 0
        && (vbr ? lame_set_VBR_quality(lame, float(s.vbr)) : lame_set_brate(lame, int(s.kbps))) == 0
        && lame_set_bWriteVbrTag(lame, s.infoFrame) == 0
        && lame_set_findReplayGain(lame, s.infoFrame) == 0
        && lame_set_extension(lame, s.isPrivate) == 0
        && lame_set_error_protection(lame, s.crc) == 0
        && lame_set_copyright(lame, s.copyright) == 0
        && lame_set_original(lame, s.original) == 0
        && lame_init_params(lame) == 0;
}

uint32_t openStream(const StreamSettings &settings, uint32_t *samples, uint32_t *bufferSize,
                    uint32_t *stream)
{
    try {
        auto s = std::make_shared<Stream>();
        s->channels = settings.channels;
        s->samplesPerChunk = FrameSamples * uint32_t(s->channels);
        {
            const std::lock_guard<std::mutex> setUp(setUpLock());
            s->lame = lame_init();
            if (!s->lame)
                return ErrOutOfMemory;
            if (!configure(s->lame, settings))
                return ErrEngine;
        }
        const uint32_t chunkSamples = s->samplesPerChunk;
        *stream = streams().add(std::move(s));
        *samples = chunkSamples;
        *bufferSize = WorstCaseBufferSize;
        return Ok;
    } catch (const std::bad_alloc &) {
        return ErrOutOfMemory;
    }
}

}  // namespace

BE_EXPORT uint32_t beInitStream(const void *config, uint32_t *samples, uint32_t *bufferSize,
                                uint32_t *stream)
{
    if (!config || !samples || !bufferSize || !stream)
        return ErrInvalidArgument;
    StreamSettings settings;
    if (!readConfig(static_cast<const uint8_t *>(config), BE_VBR_OFF, settings))
        return ErrInvalidArgument;
    return openStream(settings, samples, bufferSize, stream);
}

BE_EXPORT uint32_t beInitStreamEx(const void *config, uint32_t configBytes, uint32_t *samples,
                                  uint32_t *bufferSize, uint32_t *stream)
{
    if (!config || configBytes != BE_CONFIG_EX_SIZE || !samples || !bufferSize || !stream)
        return ErrInvalidArgument;
    const uint8_t *c = static_cast<const uint8_t *>(config);
    const int32_t vbr = readLe32Signed(c + BE_CONFIG_EX_OFFSET_VBR);
    StreamSettings settings;
    if (readLe32(c + BE_CONFIG_EX_OFFSET_VERSION) != BE_CONFIG_EX_VERSION
        || vbr < BE_VBR_OFF || vbr > BE_VBR_SMALLEST || !readConfig(c, vbr, settings))
        return ErrInvalidArgument;
    settings.infoFrame = readLe32(c + BE_CONFIG_EX_OFFSET_INFOFRAME) != 0;
    return openStream(settings, samples, bufferSize, stream);
}

namespace {

// Runs `call` on the open stream `stream` under the stream's lock; the output pointers
// must both be given.
template <class Call>
uint32_t onStream(uint32_t stream, uint8_t *output, uint32_t *outputBytes, Call call)
{
    if (!output || !outputBytes)
        return ErrInvalidArgument;
    std::shared_ptr<Stream> s = streams().find(stream);
    if (!s)
        return ErrInvalidHandle;
    std::lock_guard<std::mutex> lock(s->mutex);
    return call(*s);
}

// Answers what lame wrote: its byte count, or the engine's failure when it is negative.
uint32_t written(int bytes, uint32_t *outputBytes)
{
    if (bytes < 0)
        return ErrEngine;
    *outputBytes = uint32_t(bytes);
    return Ok;
}

}  // namespace

BE_EXPORT uint32_t beEncodeChunk(uint32_t stream, uint32_t sampleCount, const int16_t *samples,
                                 uint8_t *output, uint32_t *outputBytes)
{
    if (sampleCount > 0 && !samples)
        return ErrInvalidArgument;
    return onStream(stream, output, outputBytes, [&](Stream &s) {
        if (s.flushed)
            return ErrStreamFlushed;
        if (sampleCount > s.samplesPerChunk)
            return ErrInvalidArgument;
        // A stereo chunk with an odd count ends in half a sample pair, which is dropped.
        const int frames = int(sampleCount / uint32_t(s.channels));
        if (frames == 0)
            return written(0, outputBytes);
        short *pcm = const_cast<short *>(reinterpret_cast<const short *>(samples));
        return written(s.channels == 2
                           ? lame_encode_buffer_interleaved(s.lame, pcm, frames, output, int(WorstCaseBufferSize))
                           : lame_encode_buffer(s.lame, pcm, pcm, frames, output, int(WorstCaseBufferSize)),
                       outputBytes);
    });
}

BE_EXPORT uint32_t beDeinitStream(uint32_t stream, uint8_t *output, uint32_t *outputBytes)
{
    return onStream(stream, output, outputBytes, [&](Stream &s) {
        if (s.flushed)
            return ErrStreamFlushed;
        s.flushed = true;
        return written(lame_encode_flush(s.lame, output, int(WorstCaseBufferSize)), outputBytes);
    });
}

// The frame is made from the stream's own context (its counts, seek table and gain) and
// constant tables only, and reads none of the tables that setting up a stream writes: it
// needs the stream's lock and nothing else.
BE_EXPORT uint32_t beInfoFrame(uint32_t stream, uint8_t *output, uint32_t *outputBytes)
{
    return onStream(stream, output, outputBytes, [&](Stream &s) {
        if (!s.flushed)
            return ErrNotFlushed;
        // 0 when the stream writes no info frame; more than the buffer holds is lame's way
        // of asking for a larger one, which a frame never needs.
        const size_t size = lame_get_lametag_frame(s.lame, output, WorstCaseBufferSize);
        if (size > WorstCaseBufferSize)
            return ErrEngine;
        *outputBytes = uint32_t(size);
        return Ok;
    });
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
