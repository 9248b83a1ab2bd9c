// Fuzz target: the encoder library's entry points, the five, the extension's two, the
// wide samples' one and the tags' one, called in any order with any BE_CONFIG and
// BE_CONFIG_EX bytes (versions 1 and 2) and lengths, sample counts and formats, float
// values, tag records of either size (or any other) with texts and pictures of any bytes
// and sizes, handles and null pointers. Buffers and records are exactly as long as the
// contract asks, so a read or write past them is caught; a bad call must return non-zero,
// and a picture that libmp3lame takes must end the ID3v2 tag byte for byte.
#include "bladeencapi.h"
#include "fuzzsupport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

extern "C" {
uint32_t beInitStream(const void *config, uint32_t *samples, uint32_t *bufferSize, uint32_t *stream);
uint32_t beEncodeChunk(uint32_t stream, uint32_t sampleCount, const int16_t *samples, uint8_t *output,
                       uint32_t *outputBytes);
uint32_t beDeinitStream(uint32_t stream, uint8_t *output, uint32_t *outputBytes);
uint32_t beCloseStream(uint32_t stream);
void beVersion(void *version);
uint32_t beInitStreamEx(const void *config, uint32_t configBytes, uint32_t *samples, uint32_t *bufferSize,
                        uint32_t *stream);
uint32_t beInfoFrame(uint32_t stream, uint8_t *output, uint32_t *outputBytes);
uint32_t beEncodeChunkWide(uint32_t stream, uint32_t sampleCount, const void *samples, uint32_t sampleFormat,
                           uint8_t *output, uint32_t *outputBytes);
uint32_t beSetTags(uint32_t stream, const BE_TAGS *tags, uint32_t *bufferSize, uint32_t *id3v2Bytes);
}

#include <QStringDecoder>
#include <cmath>

namespace {

// The most samples a chunk may hold (stereo), and the output buffer the host allocates.
constexpr uint32_t MaxChunkSamples = 2 * 1152;
// The MPEG-1 Layer III bit rates; every other rate is refused.
constexpr uint32_t Bitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

QByteArray Config(uint32_t rate, uint8_t mode, uint16_t kbps, uint32_t flags)
{
    QByteArray c;
    fuzz::appendLe32(c, BE_CONFIG_MP3);
    fuzz::appendLe32(c, rate);
    c += char(mode);
    fuzz::appendLe16(c, kbps);
    for (int i = 0; i < 4; ++i)
        fuzz::appendLe32(c, flags & (1u << i) ? 0xFFFFFFFFu : 0);
    return c;
}

QByteArray ConfigEx(uint32_t rate, uint8_t mode, uint16_t kbps, uint32_t flags, int32_t vbr, bool infoFrame,
                    uint32_t version = BE_CONFIG_EX_VERSION)
{
    QByteArray c = Config(rate, mode, kbps, flags);
    fuzz::appendLe32(c, version);
    fuzz::appendLe32(c, uint32_t(vbr));
    fuzz::appendLe32(c, infoFrame ? 0xFFFFFFFFu : 0);
    return c;
}

uint32_t Le32(const QByteArray &b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
           | uint32_t(uint8_t(b[at + 3])) << 24;
}

// Whether the library can do what the 27 bytes of BE_CONFIG ask for; the bit rate
// counts only for constant bit rate. `anyRate` (a version-2 record): any rate from 8000
// to 192000 Hz and any bit rate from 8 to 320 kbit/s.
bool ValidConfig(const QByteArray &bytes, bool constantBitrate, bool anyRate = false)
{
    const uint32_t rate = Le32(bytes, BE_CONFIG_OFFSET_SAMPLERATE);
    const uint32_t kbps = uint32_t(uint8_t(bytes[9])) | uint32_t(uint8_t(bytes[10])) << 8;
    const bool rateOk = anyRate ? rate >= 8000 && rate <= 192000 : (rate == 32000 || rate == 44100 || rate == 48000);
    const bool bitrateOk = anyRate ? kbps >= 8 && kbps <= 320
                                   : std::count(std::begin(Bitrates), std::end(Bitrates), kbps) == 1;
    return Le32(bytes, BE_CONFIG_OFFSET_FORMAT) == BE_CONFIG_MP3 && rateOk
           && (bytes[8] == BE_MODE_STEREO || bytes[8] == BE_MODE_MONO) && (!constantBitrate || bitrateOk);
}

// Each call is an operation byte (modulo 9 it chooses the entry point), a choice byte
// (null pointers, which handle, odd counts and addresses) and the call's own bytes.
enum Op : uint8_t {
    Init = 0, Encode = 1, Deinit = 2, Close = 3, Version = 4, InitEx = 5, InfoFrame = 6, EncodeWide = 7, SetTags = 8
};

// How a SetTags call gives its picture (bits 6-7 of its choice byte).
enum PictureMode : uint8_t {
    NoPicture = 0,      // a null pointer and no bytes
    GivenPicture = 1,   // a 16-bit count (up to 2047) and that many bytes of the input
    NullPicture = 2,    // a null pointer with a 16-bit count
    LargePicture = 3,   // a size kind (see LargePictureSize), the first 4 bytes, a filling byte
};

// The bytes of a SetTags call with a record of the newest size (or, `firstSize`, of the
// first): the length (`length` given, or unknown), then the seven texts (title, artist,
// album, year, comment, genre, track), each a length byte and its bytes, then the
// picture as `mode` reads it from `picture`.
QByteArray TagsCall(bool lengthKnown, uint32_t length, const std::vector<QByteArray> &texts,
                    PictureMode mode = NoPicture, const QByteArray &picture = QByteArray(), bool firstSize = false)
{
    QByteArray s(1, char(SetTags));
    s += char((mode << 6) | (firstSize ? 1 << 4 : 0));
    s += char(lengthKnown ? 1 : 0);
    if (lengthKnown)
        fuzz::appendLe32(s, length);
    for (const QByteArray &t : texts) {
        s += char(t.size());
        s += t;
    }
    if (mode == GivenPicture)
        fuzz::appendLe16(s, uint16_t(picture.size()));
    s += picture;
    return s;
}

// The sizes of a large picture: just over 1 MiB, the most the library takes, one byte
// more, or any size up to a little beyond the most.
uint32_t LargePictureSize(uint8_t kind, uint32_t any)
{
    switch (kind & 3) {
    case 0: return (1u << 20) + 1 + (any & 0xFFFF);
    case 1: return BE_TAGS_MAX_PICTURE_BYTES;
    case 2: return BE_TAGS_MAX_PICTURE_BYTES + 1;
    default: return any % (BE_TAGS_MAX_PICTURE_BYTES + 64);
    }
}

// Whether libmp3lame takes the picture, as it tells a JPEG, PNG or GIF by its first bytes.
bool LameTakesPicture(const uint8_t *p, size_t size)
{
    return (size > 2 && p[0] == 0xFF && p[1] == 0xD8)
           || (size > 4 && p[0] == 0x89 && std::memcmp(p + 1, "PNG", 3) == 0)
           || (size > 4 && std::memcmp(p, "GIF8", 4) == 0);
}

// Whether `text` is UTF-8 as the library takes it: Qt's decoder finds no error in it,
// a byte-order mark at its start kept as a character.
bool ValidUtf8(const QByteArray &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(text);
    return !decoder.hasError();
}

std::vector<QByteArray> Seeds()
{
    // A stream's life: the init call `opening` (its operation, choice and record), a few
    // chunks whose sample pattern steps by `step`, flush, the info frame when asked, close.
    const auto lifeOf = [](const QByteArray &opening, uint8_t mode, int chunks, int step, bool fetchInfoFrame) {
        QByteArray s = opening;
        for (int i = 0; i < chunks; ++i) {
            s += char(Encode);
            s += char(0);  // the newest stream, every pointer given
            fuzz::appendLe16(s, uint16_t(mode == 3 ? 1152 : 2304));
            s += char(i * step);
        }
        s += char(Deinit);
        s += char(0);
        if (fetchInfoFrame) {
            s += char(InfoFrame);
            s += char(0);
        }
        s += char(Close);
        s += char(0);
        return s;
    };
    // Opened with the plain record, every pointer given.
    const auto life = [&](uint32_t rate, uint8_t mode, uint16_t kbps, uint32_t flags, int chunks) {
        return lifeOf(QByteArray(1, char(Init)) + char(0) + Config(rate, mode, kbps, flags), mode, chunks, 31, false);
    };
    // The same with the extension: VBR or the info frame, which is fetched after the flush;
    // every pointer given and the record's own length.
    const auto lifeEx = [&](uint32_t rate, uint8_t mode, uint16_t kbps, int32_t vbr, bool infoFrame, int chunks) {
        return lifeOf(QByteArray(1, char(InitEx)) + char(0) + ConfigEx(rate, mode, kbps, 0, vbr, infoFrame), mode, chunks, 29, true);
    };
    // A version-2 stream at any rate fed wide chunks: `format` (1 integers, 2 floats), the
    // pattern `pattern` repeated over the samples.
    const auto lifeWide = [&](uint32_t rate, uint8_t mode, uint16_t kbps, int32_t vbr, bool infoFrame, int chunks,
                              uint8_t format, const QByteArray &pattern) {
        QByteArray s = QByteArray(1, char(InitEx)) + char(0)
                       + ConfigEx(rate, mode, kbps, 0, vbr, infoFrame, BE_CONFIG_EX_VERSION_ANY_RATE);
        for (int i = 0; i < chunks; ++i) {
            s += char(EncodeWide);
            s += char(0);
            fuzz::appendLe16(s, uint16_t(mode == 3 ? 1152 : 2304));
            s += char(format - 1);
            s += char(pattern.size());
            s += pattern;
        }
        s += char(Deinit);
        s += char(0);
        s += char(InfoFrame);
        s += char(0);
        s += char(Close);
        s += char(0);
        return s;
    };
    // A stream opened with the extension, then given tags.
    const auto lifeTagged = [&](uint32_t rate, uint8_t mode, uint16_t kbps, int32_t vbr, bool infoFrame, int chunks,
                                const QByteArray &tags) {
        const QByteArray init = QByteArray(1, char(InitEx)) + char(0) + ConfigEx(rate, mode, kbps, 0, vbr, infoFrame);
        return lifeOf(init + tags, mode, chunks, 23, true);
    };
    const QByteArray ints = QByteArray::fromHex("00001040" "0000f0bf" "00a0ff7f" "00000080");
    const QByteArray floats = QByteArray::fromHex("0000c03f" "0000c0bf" "cdcccc3d" "00000000");  // 1.5, -1.5, 0.1, 0
    return {
        lifeTagged(44100, 0, 160, 2, true, 3,
                   TagsCall(true, 3456, {"Title", "Artist", "Album", "1999", "Comment", "Rock", "3/12"})),
        lifeTagged(48000, 3, 128, -1, true, 2,
                   TagsCall(false, 0, {"T\xC5\x8Dky\xC5\x8D", "\xE5\xA4\x9C", "", "", "\xE2\x82\xAC", "Chiptune", "300"})),
        lifeTagged(32000, 0, 320, -1, false, 1, TagsCall(true, 0, {"", "", "", "", "", "17", ""})),
        lifeTagged(44100, 3, 64, -1, false, 1, TagsCall(true, 100, {"bad \xC0\xAF", "", "", "", "", "", ""})),
        lifeTagged(44100, 0, 192, 4, true, 2, TagsCall(true, 100, {"", "", "", "", "", "255", ""})),
        lifeTagged(44100, 0, 160, 2, true, 2,
                   TagsCall(true, 3456, {"Title", "Artist", "", "", "", "", "1"}, GivenPicture,
                            QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22))),
        lifeTagged(48000, 3, 128, -1, true, 1,
                   TagsCall(false, 0, {"", "", "", "", "", "", ""}, GivenPicture,
                            QByteArray("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR", 16))),
        lifeTagged(32000, 0, 128, -1, false, 1, TagsCall(true, 0, {"T", "", "", "", "", "", ""}, GivenPicture, "GIF89a\x01")),
        lifeTagged(44100, 0, 128, -1, true, 1, TagsCall(true, 10, {"T", "", "", "", "", "", ""}, GivenPicture, "BM:\x01")),
        lifeTagged(44100, 3, 64, 4, true, 1,
                   TagsCall(true, 10, {"", "", "", "", "", "Rock", ""}, LargePicture,
                            QByteArray("\x00" "\x00\x01\x00\x00" "\xFF\xD8\xFF\xE0" "\x5A", 10))),
        lifeTagged(48000, 0, 192, -1, true, 1,
                   TagsCall(true, 10, {"Title", "", "", "", "", "", ""}, GivenPicture, "\xFF\xD8\xFF", true)),
        lifeWide(96000, 0, 320, -1, false, 3, BE_SAMPLES_INT32, ints),
        lifeWide(22050, 3, 320, -1, true, 2, BE_SAMPLES_INT32, ints),
        lifeWide(37800, 0, 128, 2, true, 2, BE_SAMPLES_FLOAT32, floats),
        lifeWide(8001, 3, 8, -1, false, 2, BE_SAMPLES_FLOAT32, floats),
        lifeWide(44100, 0, 192, -1, true, 2, BE_SAMPLES_FLOAT32, QByteArray::fromHex("0000c07f")),  // NaN: refused
        lifeEx(44100, 0, 160, 2, true, 3),
        lifeEx(32000, 3, 0, 9, true, 2),
        lifeEx(48000, 0, 320, -1, true, 2),
        lifeEx(44100, 3, 32, -1, true, 1),
        lifeEx(48000, 3, 128, 0, false, 2),
        QByteArray(1, char(InitEx)) + char(0x10) + ConfigEx(44100, 0, 128, 0, 10, true),
        life(44100, 0, 128, 0, 3),
        life(32000, 3, 32, 0xF, 2),
        life(48000, 0, 320, 0x5, 4),
        life(44100, 3, 160, 0x2, 1),
        QByteArray(1, char(Version)) + char(0),
        QByteArray(1, char(Init)) + char(0x0F) + Config(22050, 1, 127, 0),
        QByteArray(1, char(Encode)) + char(0x40) + QByteArray("\xff\xff\xff\xff\x10\x00\x01", 7),
    };
}

struct Stream {
    uint32_t handle;
    uint32_t samples;
    uint32_t bufferSize;  // as the init call answered, then as beSetTags answers
    bool infoFrame;
    uint32_t initBufferSize = 0;
    bool started = false;    // a chunk was encoded
    uint32_t id3v2 = 0;      // the ID3v2 tag that the next output begins with
    bool tagged = false;     // the flush ends with an ID3v1 tag
    QByteArray picture{};    // the picture that ends that ID3v2 tag's frames
    uint32_t padding = 0;    // the zero bytes that end that ID3v2 tag
};

// Whether lame takes every float sample of a chunk: finite and within +-32768.
bool EncodableFloats(const uint8_t *bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        float f;
        std::memcpy(&f, bytes + 4 * i, 4);
        if (!(std::fabs(f) <= BE_FLOAT_MAX_MAGNITUDE))
            return false;
    }
    return true;
}

// A heap block of exactly `size` bytes, so that ASan sees any access past it.
std::unique_ptr<uint8_t[]> Block(size_t size, uint8_t fill)
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    std::memset(block.get(), fill, size ? size : 1);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::WriteSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return -1;
    fuzz::Input in(data, size);
    std::vector<Stream> open;        // streams opened and not yet closed
    std::set<uint32_t> closed;       // handles closed by this input
    std::set<uint32_t> flushed;

    // Which handle a call uses: bits 0-1 of `choice` pick the newest open stream, an
    // older one, a closed one or a number taken from the input.
    const auto pickHandle = [&](uint8_t choice, Stream **stream) -> uint32_t {
        *stream = nullptr;
        switch (choice & 3) {
        case 0:
        case 1:
            if (!open.empty()) {
                *stream = &open[(choice & 1) ? (choice >> 4) % open.size() : open.size() - 1];
                return (*stream)->handle;
            }
            return 0;
        case 2:
            return closed.empty() ? 0 : *closed.begin();
        default: {
            const uint32_t h = in.u32();
            for (Stream &s : open)
                if (s.handle == h)
                    *stream = &s;
            return h;
        }
        }
    };

    // A stream that an init call opened from the record `bytes`: what the call answered
    // must fit the record, and the handle must be new.
    const auto opened = [&](const QByteArray &bytes, uint32_t handle, uint32_t samples, uint32_t bufferSize, bool infoFrame) {
        const uint8_t mode = uint8_t(bytes[BE_CONFIG_OFFSET_MODE]);
        FUZZ_CHECK(samples == (mode == BE_MODE_MONO ? 1152u : 2304u));
        FUZZ_CHECK(bufferSize >= 1152 * 5 / 4 + 7200 && bufferSize < 1 << 20);
        FUZZ_CHECK(handle != 0);
        for (const Stream &s : open)
            FUZZ_CHECK(s.handle != handle);
        open.push_back({handle, samples, bufferSize, infoFrame, bufferSize});
        closed.erase(handle);
    };

    // The ID3v2 tag at the start of an output: "ID3", and the picture, byte for byte, at
    // its end. It is given once.
    const auto id3v2Tag = [](Stream &stream, const uint8_t *output) {
        if (stream.id3v2) {
            FUZZ_CHECK(std::memcmp(output, "ID3", 3) == 0);
            const uint32_t picture = uint32_t(stream.picture.size());
            FUZZ_CHECK(stream.id3v2 > picture + stream.padding);
            const uint8_t *end = output + stream.id3v2 - stream.padding;
            FUZZ_CHECK(std::memcmp(end - picture, stream.picture.constData(), picture) == 0);
            FUZZ_CHECK(std::all_of(end, output + stream.id3v2, [](uint8_t b) { return b == 0; }));
        }
        stream.id3v2 = 0;
        stream.picture.clear();
        stream.padding = 0;
    };

    // The output of a chunk that succeeded: within the buffer, and beginning with the
    // ID3v2 tag when it is the stream's first.
    const auto firstOutput = [&](Stream &stream, const uint8_t *output, uint32_t outBytes, uint32_t outSize) {
        FUZZ_CHECK(outBytes <= outSize);
        FUZZ_CHECK(outBytes >= stream.id3v2);
        id3v2Tag(stream, output);
        stream.started = true;
    };

    for (int step = 0; step < 64 && in.remaining() > 0; ++step) {
        const uint8_t op = in.u8() % 9;
        const uint8_t choice = in.u8();
        // Bits 2-3 of `choice`: the output pointer and the byte count pointer left null.
        const bool nullOutput = choice & 4;
        const bool nullCount = choice & 8;
        switch (op) {
        case Init: {
            const QByteArray bytes = in.bytes(BE_CONFIG_SIZE).leftJustified(BE_CONFIG_SIZE, '\0');
            auto config = Block(BE_CONFIG_SIZE, 0);
            std::memcpy(config.get(), bytes.constData(), BE_CONFIG_SIZE);
            uint32_t samples = 0xDEAD, bufferSize = 0xDEAD, handle = 0xDEAD;
            const uint32_t r = beInitStream(choice & 1 ? nullptr : config.get(), choice & 2 ? nullptr : &samples,
                                            nullOutput ? nullptr : &bufferSize, nullCount ? nullptr : &handle);
            const bool valid = ValidConfig(bytes, true);
            FUZZ_CHECK((r == 0) == (valid && !(choice & 15)));
            if (r == 0)
                opened(bytes, handle, samples, bufferSize, false);
            break;
        }
        case InitEx: {
            // Bits 4-5 of `choice`: the record's length as it should be, the plain record's,
            // one byte more, or any length up to 255. The block holds exactly that many bytes.
            uint32_t length = BE_CONFIG_EX_SIZE;
            switch ((choice >> 4) & 3) {
            case 1: length = BE_CONFIG_SIZE; break;
            case 2: length = BE_CONFIG_EX_SIZE + 1; break;
            case 3: length = in.u8(); break;
            default: break;
            }
            const QByteArray bytes = in.bytes(length).leftJustified(int(length), '\0');
            auto config = Block(length, 0);
            std::memcpy(config.get(), bytes.constData(), length);
            uint32_t samples = 0xDEAD, bufferSize = 0xDEAD, handle = 0xDEAD;
            const uint32_t r = beInitStreamEx(choice & 1 ? nullptr : config.get(), length, choice & 2 ? nullptr : &samples,
                                              nullOutput ? nullptr : &bufferSize, nullCount ? nullptr : &handle);
            bool valid = length == BE_CONFIG_EX_SIZE;
            bool infoFrame = false;
            if (valid) {
                const int32_t vbr = int32_t(Le32(bytes, BE_CONFIG_EX_OFFSET_VBR));
                const uint32_t version = Le32(bytes, BE_CONFIG_EX_OFFSET_VERSION);
                infoFrame = Le32(bytes, BE_CONFIG_EX_OFFSET_INFOFRAME) != 0;
                valid = (version == BE_CONFIG_EX_VERSION || version == BE_CONFIG_EX_VERSION_ANY_RATE) && vbr >= -1
                        && vbr <= 9 && ValidConfig(bytes, vbr == -1, version == BE_CONFIG_EX_VERSION_ANY_RATE);
            }
            FUZZ_CHECK((r == 0) == (valid && !(choice & 15)));
            if (r == 0)
                opened(bytes, handle, samples, bufferSize, infoFrame);
            break;
        }
        case InfoFrame: {
            Stream *stream = nullptr;
            const uint32_t handle = pickHandle(choice, &stream);
            const uint32_t outSize = stream ? stream->bufferSize : 8192;
            auto output = Block(outSize, 0);
            uint32_t outBytes = 0xDEADBEEF;
            const uint32_t r = beInfoFrame(handle, nullOutput ? nullptr : output.get(), nullCount ? nullptr : &outBytes);
            FUZZ_CHECK((r == 0) == (stream && !nullOutput && !nullCount && flushed.count(handle)));
            if (r == 0) {
                FUZZ_CHECK(outBytes <= outSize);
                // A stream that was not asked for an info frame has none.
                if (!stream->infoFrame)
                    FUZZ_CHECK(outBytes == 0);
            }
            break;
        }
        case Encode: {
            Stream *stream = nullptr;
            const uint32_t handle = pickHandle(choice, &stream);
            // The count: as asked, one sample more, an odd one, or any 16-bit number.
            const uint16_t raw = in.u16();
            const uint32_t count = (choice & 0x30) == 0x10 && stream ? stream->samples + 1 : raw;
            const bool nullSamples = choice & 0x80;
            // The samples the caller holds: never more than a chunk, so that a library
            // reading past its own limit reads past the block. Some calls pass them at an
            // odd address, as a byte buffer may hold them.
            const uint32_t held = std::min(count, MaxChunkSamples);
            const int odd = (choice & 0x40) ? 1 : 0;
            auto samples = Block(held * 2 + odd, in.u8());
            const int16_t *at = reinterpret_cast<const int16_t *>(samples.get() + odd);
            const uint32_t outSize = stream ? stream->bufferSize : 8192;
            auto output = Block(outSize, 0);
            uint32_t outBytes = 0xDEADBEEF;
            const uint32_t r = beEncodeChunk(handle, count, nullSamples && count > 0 ? nullptr : at,
                                             nullOutput ? nullptr : output.get(), nullCount ? nullptr : &outBytes);
            // A call as the contract has it succeeds; any other fails.
            const bool valid = stream && !nullOutput && !nullCount && !(nullSamples && count > 0)
                               && count <= stream->samples && !flushed.count(handle);
            FUZZ_CHECK((r == 0) == valid);
            if (r == 0)
                firstOutput(*stream, output.get(), outBytes, outSize);
            break;
        }
        case EncodeWide: {
            // As Encode, then a format byte (integers, floats, 0 or a number from the input)
            // and a pattern of up to 15 bytes repeated over the samples.
            Stream *stream = nullptr;
            const uint32_t handle = pickHandle(choice, &stream);
            const uint16_t raw = in.u16();
            const uint32_t count = (choice & 0x30) == 0x10 && stream ? stream->samples + 1 : raw;
            const uint8_t formatChoice = in.u8() & 3;
            const uint32_t format = formatChoice == 0 ? uint32_t(BE_SAMPLES_INT32)
                                    : formatChoice == 1 ? uint32_t(BE_SAMPLES_FLOAT32)
                                    : formatChoice == 2 ? 0u
                                                        : in.u32();
            const QByteArray pattern = in.bytes(in.u8() & 15);
            const bool nullSamples = choice & 0x80;
            const uint32_t held = std::min(count, MaxChunkSamples);
            const int odd = (choice & 0x40) ? 1 : 0;
            auto samples = Block(size_t(held) * 4 + odd, 0);
            if (!pattern.isEmpty())
                for (size_t i = 0; i < size_t(held) * 4; ++i)
                    samples[i + odd] = uint8_t(pattern[int(i % size_t(pattern.size()))]);
            const uint32_t outSize = stream ? stream->bufferSize : 8192;
            auto output = Block(outSize, 0);
            uint32_t outBytes = 0xDEADBEEF;
            const uint32_t r = beEncodeChunkWide(handle, count, nullSamples && count > 0 ? nullptr : samples.get() + odd,
                                                 format, nullOutput ? nullptr : output.get(),
                                                 nullCount ? nullptr : &outBytes);
            bool valid = stream && !nullOutput && !nullCount && !(nullSamples && count > 0) && count <= stream->samples
                         && !flushed.count(handle) && (format == BE_SAMPLES_INT32 || format == BE_SAMPLES_FLOAT32);
            // Only the whole sample pairs (stereo) are read, and so checked.
            if (valid && format == BE_SAMPLES_FLOAT32) {
                const uint32_t channels = stream->samples == 1152 ? 1 : 2;
                valid = EncodableFloats(samples.get() + odd, count / channels * channels);
            }
            FUZZ_CHECK((r == 0) == valid);
            if (r == 0)
                firstOutput(*stream, output.get(), outBytes, outSize);
            else
                FUZZ_CHECK(outBytes == 0xDEADBEEF);
            break;
        }
        case Deinit: {
            Stream *stream = nullptr;
            const uint32_t handle = pickHandle(choice, &stream);
            const uint32_t outSize = stream ? stream->bufferSize : 8192;
            auto output = Block(outSize, 0);
            uint32_t outBytes = 0;
            const uint32_t r = beDeinitStream(handle, nullOutput ? nullptr : output.get(), nullCount ? nullptr : &outBytes);
            FUZZ_CHECK((r == 0) == (stream && !nullOutput && !nullCount && !flushed.count(handle)));
            if (r == 0) {
                // The ID3v2 tag when no chunk took it, the last frames, the ID3v1 tag.
                const uint32_t id3v2 = stream->id3v2;
                FUZZ_CHECK(outBytes <= outSize);
                FUZZ_CHECK(outBytes >= id3v2 + (stream->tagged ? 128 : 0));
                id3v2Tag(*stream, output.get());
                if (stream->tagged)
                    FUZZ_CHECK(std::memcmp(output.get() + outBytes - 128, "TAG", 3) == 0);
                flushed.insert(handle);
            }
            break;
        }
        case SetTags: {
            // Bits 2-3 of `choice` leave the record or an answer's pointer null; bits 4-5:
            // the record's size, the newest, the first, the second, a size between or
            // beyond them, or any number; bits 6-7 how the picture is given (PictureMode).
            Stream *stream = nullptr;
            const uint32_t handle = pickHandle(choice, &stream);
            uint32_t recordSize = BE_TAGS_SIZE;
            switch ((choice >> 4) & 3) {
            case 1: recordSize = BE_TAGS_SIZE_1; break;
            case 2: {
                static const uint32_t others[] = {BE_TAGS_SIZE_2, BE_TAGS_SIZE + 8, BE_TAGS_SIZE - 4, BE_TAGS_SIZE_2 + 4};
                recordSize = others[in.u8() & 3];
                break;
            }
            case 3: recordSize = in.u32(); break;
            default: break;
            }
            const bool nullTags = choice & 4;
            const bool nullAnswer = choice & 8;
            const bool lengthKnown = in.flag();
            const uint32_t length = lengthKnown ? in.u32() : BE_TAGS_LENGTH_UNKNOWN;
            // Each text in a block of exactly its bytes and the closing zero.
            std::unique_ptr<uint8_t[]> texts[7];
            const char *pointers[7];
            bool textsValid = true;
            bool anyText = false;
            bool genre = false;
            for (int i = 0; i < 7; ++i) {
                const QByteArray bytes = in.bytes(in.u8() & 63);
                texts[i] = Block(size_t(bytes.size()) + 1, 0);
                std::memcpy(texts[i].get(), bytes.constData(), size_t(bytes.size()));
                // A zero byte ends the text; an empty one is absent, and a few are null.
                const QByteArray text(bytes.constData(), qsizetype(std::strlen(bytes.constData())));
                pointers[i] = bytes.isEmpty() && (i & 1) ? nullptr : reinterpret_cast<const char *>(texts[i].get());
                textsValid = textsValid && ValidUtf8(text);
                anyText = anyText || !text.isEmpty();
                genre = genre || (i == 5 && !text.isEmpty());
            }
            // The picture in a block of exactly its bytes.
            const PictureMode pictureMode = PictureMode(choice >> 6);
            std::unique_ptr<uint8_t[]> picture;
            uint32_t pictureBytes = 0;
            if (pictureMode == GivenPicture) {
                const QByteArray bytes = in.bytes(in.u16() & 2047);
                pictureBytes = uint32_t(bytes.size());
                picture = Block(pictureBytes, 0);
                std::memcpy(picture.get(), bytes.constData(), pictureBytes);
            } else if (pictureMode == NullPicture) {
                pictureBytes = in.u16();
            } else if (pictureMode == LargePicture) {
                const uint8_t kind = in.u8();
                pictureBytes = LargePictureSize(kind, in.u32());
                const QByteArray first = in.bytes(4);
                picture = Block(pictureBytes, in.u8());
                std::memcpy(picture.get(), first.constData(), std::min<size_t>(size_t(first.size()), pictureBytes));
            }
            // The room: none, a little, or any count (beyond the largest one is refused).
            uint64_t padding = 0;
            switch (in.u8() & 3) {
            case 1: padding = in.u16() & 4095; break;
            case 2: padding = uint64_t(in.u32()) << (in.u8() & 31); break;
            case 3: padding = BE_TAGS_MAX_PADDING_BYTES + (in.u8() & 1); break;
            default: break;
            }
            const bool knownSize = recordSize == BE_TAGS_SIZE_1 || recordSize == BE_TAGS_SIZE_2 || recordSize == BE_TAGS_SIZE_3;
            const bool pictureRead = (recordSize == BE_TAGS_SIZE_2 || recordSize == BE_TAGS_SIZE_3) && picture
                                     && pictureBytes > 0 && pictureBytes <= BE_TAGS_MAX_PICTURE_BYTES;
            const uint64_t room = recordSize == BE_TAGS_SIZE_3 ? padding : 0;
            const bool pictureTaken = pictureRead && LameTakesPicture(picture.get(), pictureBytes);
            BE_TAGS record;
            std::memset(&record, 0, sizeof record);
            record.size = recordSize;
            record.lengthSamples = length;
            record.title = pointers[0];
            record.artist = pointers[1];
            record.album = pointers[2];
            record.year = pointers[3];
            record.comment = pointers[4];
            record.genre = pointers[5];
            record.track = pointers[6];
            record.picture = picture.get();
            record.pictureBytes = pictureBytes;
            record.id3v2Padding = padding;
            // A record of a smaller size in a block of just that size (its size field at
            // least): the library reads no field beyond it.
            const size_t recordBytes = std::clamp<size_t>(recordSize, sizeof record.size, sizeof record);
            auto tags = Block(recordBytes, 0);
            std::memcpy(tags.get(), &record, recordBytes);
            uint32_t bufferSize = 0xDEADBEEF, id3v2 = 0xDEADBEEF;
            const uint32_t r = beSetTags(handle, nullTags ? nullptr : reinterpret_cast<const BE_TAGS *>(tags.get()),
                                         nullAnswer && (choice & 1) ? nullptr : &bufferSize,
                                         nullAnswer && !(choice & 1) ? nullptr : &id3v2);
            const bool settable = stream && !stream->started && !flushed.count(handle);
            const bool valid = settable && !nullTags && !nullAnswer
                               && knownSize && room <= BE_TAGS_MAX_PADDING_BYTES && textsValid;
            // A valid call fails only for a genre that is a number ID3v1's list lacks.
            FUZZ_CHECK(r == 0 ? valid : !valid || genre);
            if (r != 0) {
                FUZZ_CHECK(bufferSize == 0xDEADBEEF && id3v2 == 0xDEADBEEF);
                if (settable) {
                    stream->bufferSize = stream->initBufferSize;
                    stream->id3v2 = 0;
                    stream->tagged = false;
                    stream->picture.clear();
                    stream->padding = 0;
                }
                break;
            }
            // A picture that libmp3lame takes ends the ID3v2 tag's frames; any other is
            // left out, and without a text or room leaves the stream without tags. The
            // room ends the tag.
            FUZZ_CHECK(bufferSize == stream->initBufferSize + id3v2);
            FUZZ_CHECK(anyText || pictureTaken || room > 0 || id3v2 == 0);
            FUZZ_CHECK(room == 0 || id3v2 > room);
            FUZZ_CHECK(!pictureTaken || id3v2 > pictureBytes + room);
            stream->bufferSize = bufferSize;
            stream->id3v2 = id3v2;
            stream->padding = uint32_t(room);
            stream->tagged = anyText || pictureTaken;
            stream->picture = pictureTaken ? QByteArray(reinterpret_cast<const char *>(picture.get()), qsizetype(pictureBytes))
                                           : QByteArray();
            break;
        }
        case Close: {
            Stream *stream = nullptr;
            const uint32_t handle = pickHandle(choice, &stream);
            const uint32_t r = beCloseStream(handle);
            FUZZ_CHECK((r == 0) == (stream != nullptr));
            if (stream) {
                open.erase(open.begin() + (stream - open.data()));
                closed.insert(handle);
                flushed.erase(handle);
            }
            break;
        }
        case Version: {
            auto version = Block(BE_VERSION_MAX_SIZE, 0xEE);
            beVersion(choice & 1 ? nullptr : version.get());
            if (!(choice & 1))
                FUZZ_CHECK(version[0] == 1 && version[2] >= 3);
            break;
        }
        default:
            break;
        }
    }
    // Streams left open are closed, so that the library's table is empty for the next input.
    for (const Stream &s : open)
        FUZZ_CHECK(beCloseStream(s.handle) == 0);
    return 0;
}
