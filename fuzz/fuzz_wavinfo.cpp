// Fuzz target: a WAVE file given as bytes through the header record and the wave info
// texts, and the same bytes as the picture the file holds through the picture line.
#include "fuzzsupport.h"
#include "wavelayout.h"
#include "wavinfo.h"

#include <QRegularExpression>

namespace {

struct Chunk {
    QByteArray id;
    QByteArray body;
    uint32_t declaredSize;  // what the chunk header says
};

// A RIFF WAVE file: the format chunk with `fmtExtra` bytes after its 16, then the chunks.
QByteArray WaveFile(const char *riff, uint16_t format, uint16_t channels, uint32_t rate,
                    uint16_t bits, int fmtExtra, const std::vector<Chunk> &chunks)
{
    QByteArray body("WAVE");
    body += "fmt ";
    fuzz::appendLe32(body, uint32_t(16 + fmtExtra));
    fuzz::appendLe16(body, format);
    fuzz::appendLe16(body, channels);
    fuzz::appendLe32(body, rate);
    fuzz::appendLe32(body, rate * channels * (bits / 8));
    fuzz::appendLe16(body, uint16_t(channels * (bits / 8)));
    fuzz::appendLe16(body, bits);
    body += QByteArray(fmtExtra, '\0');
    for (const Chunk &c : chunks) {
        body += c.id;
        fuzz::appendLe32(body, c.declaredSize);
        body += c.body;
        if (c.body.size() & 1)
            body += '\0';
    }
    QByteArray file(riff);
    fuzz::appendLe32(file, uint32_t(body.size()));
    return file + body;
}

QByteArray Samples(int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char(i * 37);
    return out;
}

std::vector<QByteArray> Seeds()
{
    const QByteArray pcm = Samples(64);
    const Chunk data{"data", pcm, uint32_t(pcm.size())};
    const Chunk list{"LIST", QByteArray("INFOISFT\x05\0\0\0Lavf\0", 17), 17};
    const Chunk fact{"fact", QByteArray(4, '\x10'), 4};
    return {
        WaveFile("RIFF", 1, 2, 44100, 16, 0, {data}),                          // plain 44 bytes
        WaveFile("RIFF", 1, 1, 32000, 16, 2, {fact, data}),                    // longer format chunk
        WaveFile("RIFF", 1, 2, 48000, 16, 0, {list, data}),                    // odd chunk, padded
        WaveFile("RIFF", 1, 2, 44100, 16, 0, {{"data", pcm, 0xFFFFFFFFu}}),    // streamed size
        WaveFile("RIFF", 1, 2, 44100, 16, 0, {{"data", pcm, 1000}}),           // size past the end
        WaveFile("RIFF", 1, 2, 44100, 16, 0, {list}),                          // no data chunk
        WaveFile("RIFX", 1, 2, 44100, 16, 0, {data}),
        WaveFile("riff", 1, 2, 44100, 16, 0, {data}),
        WaveFile("RIFF", 3, 2, 44100, 32, 0, {data}),                          // floating point
        WaveFile("RIFF", 65534, 2, 48000, 24, 22, {data}),                     // extensible
        WaveFile("RIFF", 1, 3, 44100, 8, 0, {data}),
        WaveFile("RIFF", 1, 1, 22050, 16, 0, {data}),
        WaveFile("RIFF", 1, 2, 44100, 16, 0, {data}).left(40),                 // ends in the chunk header
        WaveFile("RIFF", 1, 2, 44100, 16, 0, {data}).left(20),                 // shorter than the record
    };
}

const QRegularExpression TimeText(QStringLiteral("^\\d{2,}:\\d{2}:\\d{2}$"));
const QRegularExpression PictureLine(QStringLiteral("^(JPEG|PNG|GIF)( [1-9]\\d* \u00d7 [1-9]\\d*)?, in the file$"));

void CheckWavInfo(const QByteArray &head, int64_t dataSize)
{
    const WavInfoTexts texts = WavInfo(QStringLiteral("/music/take.wav"), WavInfoBytes{head, dataSize});
    FUZZ_CHECK(texts.File == QStringLiteral(" take.wav"));
    const bool pcm = head.size() == WaveHeaderSize && ReadLe16(head, waveoffset::FormatTag) == 1;
    FUZZ_CHECK(texts.Format == (pcm ? QStringLiteral("Wave PCM") : QStringLiteral("unknown")));
    FUZZ_CHECK(texts.Time.isEmpty() || TimeText.match(texts.Time).hasMatch());
    if (!pcm)
        FUZZ_CHECK(texts.Samplerate.isEmpty() && texts.Channels.isEmpty() && texts.Time.isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::WriteSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return -1;
    // Raw data: a read past the input is a read past the fuzzer's own buffer.
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray head = file.left(WaveHeaderSize);

    // The record looks at the first 36 bytes only.
    const std::optional<TWaveHeader> header = TWaveHeader::parse(file);
    FUZZ_CHECK(header.has_value() == (file.size() >= WaveHeaderSize));

    // The wave info window: the bytes after the record as the file's size says, and a
    // size taken from the input.
    CheckWavInfo(head, file.size() - head.size());
    if (file.size() >= 44) {
        const uint64_t dataSize = uint64_t(ReadLe32(file, 40)) << 32 | ReadLe32(file, 36);
        CheckWavInfo(head, int64_t(dataSize & INT64_MAX));
    }

    // The picture line: the kind and size from the picture's header, and where it is.
    TagPicture picture;
    picture.Bytes = file;
    picture.From = TagPicture::Origin::InFile;
    const QString line =
        WavInfo(QStringLiteral("/music/take.wav"), WavInfoBytes{head, 0, 0, std::nullopt, picture}).Picture;
    FUZZ_CHECK(line == PictureText(picture));
    FUZZ_CHECK(line == QStringLiteral("none") || PictureLine.match(line).hasMatch());
    return 0;
}
