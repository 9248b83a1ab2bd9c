// BLADEENC.DLL: the encoder library's entry points on top of libmp3lame.
// Each stream is a lame context in a table of its own, reached by a 32-bit handle.
#include "bladeencapi.h"
#include "tagtextconversion.h"

#include <lame/lame.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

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
constexpr uint32_t ErrStreamStarted = 7;
constexpr uint32_t ErrBufferTooSmall = BE_ERR_BUFFER_TOO_SMALL;

static_assert(sizeof(int) == 4 && sizeof(float) == 4, "lame's wide samples are the interface's 32-bit ones");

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

// The rates of MPEG-1, MPEG-2 and MPEG-2.5 Layer III: kept as the output rate.
bool mpegRate(uint32_t rate)
{
    static const uint32_t rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (uint32_t r : rates)
        if (r == rate)
            return true;
    return false;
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
// being set up does not stop the others (with such a lock, a batch of many short files
// spends much of its time waiting for it).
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
    uint32_t bufferSize = WorstCaseBufferSize;
    bool flushed = false;
    bool started = false;  // a chunk was encoded
    // The tags that beSetTags made: the ID3v2 tag until the first output takes it, and
    // the ID3v1 tag that ends the flush's output; both empty for a stream without tags.
    std::vector<uint8_t> id3v2;
    std::vector<uint8_t> id3v1;
    // Aligned copies of a wide chunk, made when the first one comes.
    std::vector<int> ints;
    std::vector<float> floats;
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
    bool anyRate = false;  // a version-2 record: any input rate, lame's bit rate choice
};

// Reads the 27 bytes of BE_CONFIG; false when they ask for what the library cannot do.
// The bit rate is checked only for constant bit rate (`vbr` off). With `anyRate` (a
// version-2 record) the rate may be any input rate and the bit rate any from 8 to 320
// kbit/s; lame picks the nearest one that its output rate offers.
bool readConfig(const uint8_t *c, int32_t vbr, bool anyRate, StreamSettings &s)
{
    const uint8_t mode = c[BE_CONFIG_OFFSET_MODE];
    s.rate = readLe32(c + BE_CONFIG_OFFSET_SAMPLERATE);
    s.kbps = readLe16(c + BE_CONFIG_OFFSET_BITRATE);
    s.vbr = vbr;
    s.anyRate = anyRate;
    const bool rateOk = anyRate ? s.rate >= BE_MIN_INPUT_RATE && s.rate <= BE_MAX_INPUT_RATE : supportedRate(s.rate);
    const bool bitrateOk = anyRate ? s.kbps >= BE_MIN_BITRATE && s.kbps <= BE_MAX_BITRATE : supportedBitrate(s.kbps);
    if (readLe32(c + BE_CONFIG_OFFSET_FORMAT) != BE_CONFIG_MP3 || !rateOk
        || (vbr == BE_VBR_OFF && !bitrateOk)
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
// frame carries the track's gain. A rate that MPEG has not (version 2 only) leaves the
// output rate to lame, as the command line without --resample does. lame writes no tag
// into the stream by itself: tags are set after this set-up, and the library places
// them (see beSetTags).
bool configure(lame_t lame, const StreamSettings &s)
{
    const bool vbr = s.vbr != BE_VBR_OFF;
    const bool keepRate = !s.anyRate || mpegRate(s.rate);
    lame_set_write_id3tag_automatic(lame, 0);
    return lame_set_num_channels(lame, s.channels) == 0
        && lame_set_in_samplerate(lame, int(s.rate)) == 0
        && (!keepRate || lame_set_out_samplerate(lame, int(s.rate)) == 0)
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

// The output buffer for a chunk of `inRate` samples encoded at `outRate`: lame's worst
// case for the samples a chunk becomes once resampled (WorstCaseBufferSize without).
uint32_t bufferSizeFor(uint32_t inRate, uint32_t outRate)
{
    if (outRate <= inRate)
        return WorstCaseBufferSize;
    const uint64_t resampled = (uint64_t(FrameSamples) * outRate + inRate - 1) / inRate;
    return uint32_t(resampled * 5 / 4 + 1 + 7200);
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
            s->bufferSize = bufferSizeFor(settings.rate, uint32_t(lame_get_out_samplerate(s->lame)));
        }
        const uint32_t chunkSamples = s->samplesPerChunk;
        const uint32_t chunkBuffer = s->bufferSize;
        *stream = streams().add(std::move(s));
        *samples = chunkSamples;
        *bufferSize = chunkBuffer;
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
    if (!readConfig(static_cast<const uint8_t *>(config), BE_VBR_OFF, false, settings))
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
    const uint32_t version = readLe32(c + BE_CONFIG_EX_OFFSET_VERSION);
    StreamSettings settings;
    if ((version != BE_CONFIG_EX_VERSION && version != BE_CONFIG_EX_VERSION_ANY_RATE)
        || vbr < BE_VBR_OFF || vbr > BE_VBR_SMALLEST
        || !readConfig(c, vbr, version == BE_CONFIG_EX_VERSION_ANY_RATE, settings))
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

// Runs `encode(stream, frames, mp3, size)` for a chunk of `sampleCount` interleaved
// samples on the open stream, after the rules every chunk keeps: not after the flush, no
// more than a chunk, and nothing to do for no whole frame. `encode` writes at most `size`
// bytes to `mp3` and answers their count, as written() does. The first chunk that
// succeeds begins its output with the stream's ID3v2 tag, placed ahead of lame's bytes.
template <class Encode>
uint32_t onChunk(uint32_t stream, uint32_t sampleCount, uint8_t *output, uint32_t *outputBytes, Encode encode)
{
    return onStream(stream, output, outputBytes, [&](Stream &s) {
        if (s.flushed)
            return ErrStreamFlushed;
        if (sampleCount > s.samplesPerChunk)
            return ErrInvalidArgument;
        const size_t tag = s.id3v2.size();
        if (tag)
            std::memcpy(output, s.id3v2.data(), tag);
        // A stereo chunk with an odd count ends in half a sample pair, which is dropped.
        const int frames = int(sampleCount / uint32_t(s.channels));
        uint32_t bytes = 0;
        const uint32_t result = frames == 0 ? Ok : encode(s, frames, output + tag, int(s.bufferSize), &bytes);
        if (result != Ok)
            return result;
        s.started = true;
        s.id3v2.clear();
        *outputBytes = uint32_t(tag) + bytes;
        return Ok;
    });
}

}  // namespace

BE_EXPORT uint32_t beEncodeChunk(uint32_t stream, uint32_t sampleCount, const int16_t *samples,
                                 uint8_t *output, uint32_t *outputBytes)
{
    if (sampleCount > 0 && !samples)
        return ErrInvalidArgument;
    return onChunk(stream, sampleCount, output, outputBytes, [&](Stream &s, int frames, uint8_t *mp3, int size, uint32_t *bytes) {
        short *pcm = const_cast<short *>(reinterpret_cast<const short *>(samples));
        return written(s.channels == 2 ? lame_encode_buffer_interleaved(s.lame, pcm, frames, mp3, size)
                                       : lame_encode_buffer(s.lame, pcm, pcm, frames, mp3, size),
                       bytes);
    });
}

// The flush's output: the ID3v2 tag when no chunk took it, lame's last frames, then the
// ID3v1 tag. lame's flush needs at most 7200 bytes, so that the 128 of the ID3v1 tag fit
// in the buffer beside them.
BE_EXPORT uint32_t beDeinitStream(uint32_t stream, uint8_t *output, uint32_t *outputBytes)
{
    return onStream(stream, output, outputBytes, [&](Stream &s) {
        if (s.flushed)
            return ErrStreamFlushed;
        s.flushed = true;
        size_t at = s.id3v2.size();
        if (at)
            std::memcpy(output, s.id3v2.data(), at);
        s.id3v2.clear();
        uint32_t frames = 0;
        const uint32_t result = written(
            lame_encode_flush(s.lame, output + at, int(s.bufferSize - uint32_t(s.id3v1.size()))), &frames);
        if (result != Ok)
            return result;
        at += frames;
        if (!s.id3v1.empty())
            std::memcpy(output + at, s.id3v1.data(), s.id3v1.size());
        *outputBytes = uint32_t(at + s.id3v1.size());
        return Ok;
    });
}

namespace {

// Copies `count` samples of 4 bytes from wherever the caller holds them into `to`.
template <class T>
T *alignedCopy(std::vector<T> &to, const void *from, size_t count)
{
    to.resize(count);
    std::memcpy(to.data(), from, count * sizeof(T));
    return to.data();
}

// Whether lame can take every float sample: finite, and not so loud that its sums of
// squares leave the range of a float.
bool encodableFloats(const float *samples, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!(std::fabs(samples[i]) <= BE_FLOAT_MAX_MAGNITUDE))  // also false for NaN
            return false;
    return true;
}

}  // namespace

// The samples go to lame's own entry points for 32-bit integers and floats, which scale
// them to its internal range themselves: integers exactly as the command line encodes
// what it reads from a WAVE file, floats without clipping.
BE_EXPORT uint32_t beEncodeChunkWide(uint32_t stream, uint32_t sampleCount, const void *samples,
                                     uint32_t sampleFormat, uint8_t *output, uint32_t *outputBytes)
{
    if ((sampleCount > 0 && !samples) || (sampleFormat != BE_SAMPLES_INT32 && sampleFormat != BE_SAMPLES_FLOAT32))
        return ErrInvalidArgument;
    return onChunk(stream, sampleCount, output, outputBytes, [&](Stream &s, int frames, uint8_t *mp3, int size, uint32_t *bytes) {
        const size_t count = size_t(frames) * size_t(s.channels);
        try {
            if (sampleFormat == BE_SAMPLES_INT32) {
                const int *pcm = alignedCopy(s.ints, samples, count);
                return written(s.channels == 2 ? lame_encode_buffer_interleaved_int(s.lame, pcm, frames, mp3, size)
                                               : lame_encode_buffer_int(s.lame, pcm, pcm, frames, mp3, size),
                               bytes);
            }
            const float *pcm = alignedCopy(s.floats, samples, count);
            if (!encodableFloats(pcm, count))
                return ErrInvalidArgument;
            return written(s.channels == 2 ? lame_encode_buffer_interleaved_ieee_float(s.lame, pcm, frames, mp3, size)
                                           : lame_encode_buffer_ieee_float(s.lame, pcm, pcm, frames, mp3, size),
                           bytes);
        } catch (const std::bad_alloc &) {
            return ErrOutOfMemory;
        }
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
        const size_t size = lame_get_lametag_frame(s.lame, output, s.bufferSize);
        if (size > s.bufferSize)
            return ErrEngine;
        *outputBytes = uint32_t(size);
        return Ok;
    });
}

namespace {

// A text of the record: its bytes and code points; absent when null or empty.
struct TagText {
    const char *utf8 = nullptr;
    size_t length = 0;
    std::u32string points;
    bool present() const { return length > 0; }
};

// The sizes of the versions of BE_TAGS that this library reads.
static_assert(BE_TAGS_SIZE_1 == offsetof(BE_TAGS, track) + sizeof(const char *), "the first version ends with track");
static_assert(BE_TAGS_SIZE_2 == offsetof(BE_TAGS, id3v2Padding) && BE_TAGS_SIZE_2 >= offsetof(BE_TAGS, pictureBytes) + sizeof(uint32_t),
              "the second version ends with the picture's count");
static_assert(BE_TAGS_SIZE_3 == sizeof(BE_TAGS) && BE_TAGS_SIZE_3 == offsetof(BE_TAGS, id3v2Padding) + sizeof(uint64_t),
              "the third version is the whole record, the room its last field");
bool knownTagsSize(uint32_t size)
{
    return size == BE_TAGS_SIZE_1 || size == BE_TAGS_SIZE_2 || size == BE_TAGS_SIZE_3;
}

// The room asked for after the ID3v2 tag's frames: none in a record older than the third
// version.
uint64_t paddingOf(const BE_TAGS &tags)
{
    return tags.size >= BE_TAGS_SIZE_3 ? tags.id3v2Padding : 0;
}

// The record's picture, when its version has one and it is not too large to be held;
// libmp3lame then tells whether it takes it.
struct Picture {
    const unsigned char *bytes = nullptr;
    size_t size = 0;
    bool present() const { return size > 0; }
};

Picture pictureOf(const BE_TAGS &tags)
{
    Picture picture;
    if (tags.size >= BE_TAGS_SIZE_2 && tags.picture && tags.pictureBytes > 0
        && tags.pictureBytes <= BE_TAGS_MAX_PICTURE_BYTES) {
        picture.bytes = tags.picture;
        picture.size = tags.pictureBytes;
    }
    return picture;
}

// Hands the texts to lame's tag functions as the command line does for --tt, --ta,
// --tl, --ty, --tc, --tn and --tg in that order: for each present text, lame's Latin-1
// function with the transliterated text (which fills ID3v1), then its UTF-16 function
// with the whole text (which writes the ID3v2 frame). ErrInvalidArgument for a genre
// number that ID3v1's list lacks.
uint32_t setTagTexts(lame_t lame, const TagText (&t)[7])
{
    enum { Title, Artist, Album, Year, Comment, Track, Genre };
    static const char *const frames[] = {"TIT2", "TPE1", "TALB", "TYER", "COMM", "TRCK", "TCON"};
    for (int field = Title; field <= Genre; ++field) {
        const TagText &text = t[field];
        if (!text.present())
            continue;
        const std::string narrow = tagtext::latin1(text.utf8, text.length, text.points);
        const std::vector<unsigned short> wide = tagtext::utf16(text.points);
        switch (field) {
        case Title: id3tag_set_title(lame, narrow.c_str()); break;
        case Artist: id3tag_set_artist(lame, narrow.c_str()); break;
        case Album: id3tag_set_album(lame, narrow.c_str()); break;
        case Year: id3tag_set_year(lame, narrow.c_str()); break;
        case Comment: id3tag_set_comment(lame, narrow.c_str()); break;
        // A track beyond ID3v1's range is left out of ID3v1 only.
        case Track: id3tag_set_track(lame, narrow.c_str()); break;
        default:
            // -2, a name not in the list, is ID3v1's "Other" and the name in ID3v2.
            if (id3tag_set_genre(lame, narrow.c_str()) == -1)
                return ErrInvalidArgument;
            break;
        }
        static const unsigned short noDescription[] = {0};
        const int result = field == Comment ? id3tag_set_comment_utf16(lame, "eng", noDescription, wide.data())
                                            : id3tag_set_textinfo_utf16(lame, frames[field], wide.data());
        if (result != 0)
            return ErrEngine;
    }
    return Ok;
}

}  // namespace

// The tags are made here, whole, from the stream's own context: the ID3v2 tag waits for
// the first output, the ID3v1 tag for the flush. A refused call leaves no tags behind. A
// picture that libmp3lame does not take is left out: the texts are written without it, as
// they would be without a picture, and a picture alone leaves the stream without tags.
BE_EXPORT uint32_t beSetTags(uint32_t stream, const BE_TAGS *tags, uint32_t *bufferSize, uint32_t *id3v2Bytes)
{
    std::shared_ptr<Stream> s = streams().find(stream);
    if (!s)
        return ErrInvalidHandle;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->flushed)
        return ErrStreamFlushed;
    if (s->started)
        return ErrStreamStarted;
    s->id3v2.clear();
    s->id3v1.clear();
    if (!tags || !bufferSize || !id3v2Bytes || !knownTagsSize(tags->size)
        || paddingOf(*tags) > BE_TAGS_MAX_PADDING_BYTES)
        return ErrInvalidArgument;
    try {
        TagText texts[7];
        const char *const given[7] = {tags->title, tags->artist, tags->album, tags->year,
                                      tags->comment, tags->track, tags->genre};
        size_t total = 0;
        bool any = false;
        for (int i = 0; i < 7; ++i) {
            if (!given[i])
                continue;
            TagText &t = texts[i];
            t.utf8 = given[i];
            t.length = strnlen(given[i], BE_TAGS_MAX_TEXT_BYTES - total + 1);
            total += t.length;
            if (total > BE_TAGS_MAX_TEXT_BYTES || !tagtext::decodeUtf8(t.utf8, t.length, t.points))
                return ErrInvalidArgument;
            any = any || t.present();
        }
        const Picture picture = pictureOf(*tags);
        const size_t padding = size_t(paddingOf(*tags));
        if (any || picture.present() || padding > 0) {
            // A fresh set of tags: lame's own TSSE frame first, then the texts, then TLEN
            // from the length (lame's "unknown" is the same number as the record's), then
            // the picture, which lame writes last whenever it is given.
            id3tag_init(s->lame);
            lame_set_num_samples(s->lame, tags->lengthSamples);
            const uint32_t result = setTagTexts(s->lame, texts);
            if (result != Ok)
                return result;
            const bool pictured = picture.present()
                && id3tag_set_albumart(s->lame, reinterpret_cast<const char *>(picture.bytes), picture.size) == 0;
            // The room makes lame write its ID3v2 tag whatever the texts.
            if (padding > 0)
                id3tag_set_pad(s->lame, padding);
            if (!any && !pictured && padding == 0) {
                *bufferSize = s->bufferSize;
                *id3v2Bytes = 0;
                return Ok;
            }
            const size_t v2 = lame_get_id3v2_tag(s->lame, nullptr, 0);
            std::vector<uint8_t> id3v2(v2);
            if (v2 && lame_get_id3v2_tag(s->lame, id3v2.data(), v2) != v2)
                return ErrEngine;
            std::vector<uint8_t> id3v1(128);
            const size_t v1 = lame_get_id3v1_tag(s->lame, id3v1.data(), id3v1.size());
            if (v1 > id3v1.size())
                return ErrEngine;
            id3v1.resize(v1);
            // lame's own copy of the picture is not needed once the tags are made: a fresh
            // set of tags lets it go, so that the stream holds the picture once, in its tag.
            if (pictured)
                id3tag_init(s->lame);
            s->id3v2 = std::move(id3v2);
            s->id3v1 = std::move(id3v1);
        }
        *bufferSize = s->bufferSize + uint32_t(s->id3v2.size());
        *id3v2Bytes = uint32_t(s->id3v2.size());
        return Ok;
    } catch (const std::bad_alloc &) {
        return ErrOutOfMemory;
    }
}

// The tags as beSetTags made them, copied out; the stream keeps its own.
BE_EXPORT uint32_t beGetTags(uint32_t stream, uint8_t *id3v2, uint32_t *id3v2Bytes, uint8_t *id3v1,
                             uint32_t *id3v1Bytes)
{
    std::shared_ptr<Stream> s = streams().find(stream);
    if (!s)
        return ErrInvalidHandle;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!id3v2Bytes || !id3v1Bytes)
        return ErrInvalidArgument;
    if (s->flushed)
        return ErrStreamFlushed;
    if (s->started)
        return ErrStreamStarted;
    const uint32_t v2 = uint32_t(s->id3v2.size());
    const uint32_t v1 = uint32_t(s->id3v1.size());
    const bool fits = (v2 == 0 || (id3v2 && *id3v2Bytes >= v2)) && (v1 == 0 || (id3v1 && *id3v1Bytes >= v1));
    *id3v2Bytes = v2;
    *id3v1Bytes = v1;
    if (!fits)
        return ErrBufferTooSmall;
    if (v2)
        std::memcpy(id3v2, s->id3v2.data(), v2);
    if (v1)
        std::memcpy(id3v1, s->id3v1.data(), v1);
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
