#pragma once
// The lame command line as the oracle of the encoder tests: running it, the arguments
// for a configuration, and the one thing it cannot do itself (the private bit).
#include "bladeencbinding.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QByteArray>
#include <QDebug>
#include <QMetaType>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lameoracle {

// What one encoding asks for.
struct Mode {
    int channels = 2;
    uint32_t rate = 44100;
    int bitrate = 160;        // kbit/s, constant bit rate only
    int vbr = -1;             // -1 constant bit rate, 0 to 9 VBR quality
    bool infoFrame = false;   // constant bit rate only: VBR always has it
    bool isPrivate = false;
    bool copyright = false;
    bool original = false;
};

// A mode: VBR quality `vbr` (-1 for constant bit rate at `bitrate`); `infoFrame` for
// constant bit rate.
inline Mode mode(int channels, uint32_t rate, int vbr, int bitrate, bool infoFrame)
{
    Mode m;
    m.channels = channels;
    m.rate = rate;
    m.vbr = vbr;
    m.bitrate = bitrate;
    m.infoFrame = infoFrame;
    return m;
}

inline Mode withFlags(Mode m, bool isPrivate, bool copyright, bool original)
{
    m.isPrivate = isPrivate;
    m.copyright = copyright;
    m.original = original;
    return m;
}

// Sets what `m` asks for in the program's settings or in the encoding core's
// configuration: both name the fields alike.
template <class Settings>
void applyMode(Settings &settings, const Mode &m)
{
    settings.Bitrate = m.bitrate;
    settings.Private = m.isPrivate;
    settings.Copyright = m.copyright;
    settings.Original = m.original;
    settings.Vbr = m.vbr;
    settings.InfoFrame = m.infoFrame;
}

// `lame -m s|m [-o] [-c] --resample KHZ` and `-V Q`, `-b RATE` or `-b RATE -t`.
inline QStringList lameArgs(const Mode &m)
{
    QStringList args{QStringLiteral("-m"), m.channels == 2 ? QStringLiteral("s") : QStringLiteral("m")};
    if (!m.original)
        args << QStringLiteral("-o");
    if (m.copyright)
        args << QStringLiteral("-c");
    args << QStringLiteral("--resample") << QString::number(m.rate / 1000.0);
    if (m.vbr >= 0)
        args << QStringLiteral("-V") << QString::number(m.vbr);
    else
        args << QStringLiteral("-b") << QString::number(m.bitrate);
    if (m.vbr < 0 && !m.infoFrame)
        args << QStringLiteral("-t");
    return args;
}

// Runs `lame --silent ARGS IN OUT` and answers the bytes of OUT; empty when lame fails.
inline QByteArray runLame(const QStringList &args, const QString &in, const QString &out)
{
    if (spawn::run(QStringLiteral("lame"), QStringList{QStringLiteral("--silent")} + args + QStringList{in, out}) != 0) {
        qWarning() << "lame failed:" << args;
        return QByteArray();
    }
    return wavefixture::readFile(out);
}

// The length of the MPEG-1 Layer III frame whose header starts at `pos`; 0 when there is none.
inline int frameLength(const QByteArray &mp3, int pos)
{
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[] = {44100, 48000, 32000, 0};
    if (pos + 4 > mp3.size())
        return 0;
    const uint8_t b1 = uint8_t(mp3[pos + 1]), b2 = uint8_t(mp3[pos + 2]);
    if (uint8_t(mp3[pos]) != 0xFF || (b1 & 0xFE) != 0xFA)  // sync, MPEG-1, Layer III
        return 0;
    const int bitrate = kbps[b2 >> 4], rate = rates[(b2 >> 2) & 3];
    if (!bitrate || !rate)
        return 0;
    return 144 * bitrate * 1000 / rate + ((b2 >> 1) & 1);
}

// Where the info frame's tag ("Xing" or "Info") starts in a first frame: after the
// 4-byte header and the side information (17 bytes mono, 32 stereo).
inline int infoTagOffset(const QByteArray &mp3)
{
    return mp3.size() > 3 && (uint8_t(mp3[3]) >> 6) == 3 ? 4 + 17 : 4 + 32;
}

inline bool hasInfoFrame(const QByteArray &mp3)
{
    const QByteArray tag = mp3.mid(infoTagOffset(mp3), 4);
    return frameLength(mp3, 0) > 0 && (tag == "Xing" || tag == "Info");
}

// CRC-16 as the info frame's two check sums use it (polynomial 0x8005, reflected, start 0).
inline uint16_t crc16(const char *data, int size, uint16_t crc = 0)
{
    for (int i = 0; i < size; ++i) {
        crc ^= uint8_t(data[i]);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

inline void putBe16(QByteArray &b, int pos, uint16_t v)
{
    b[pos] = char(v >> 8);
    b[pos + 1] = char(v);
}

// Recomputes the info frame's two check sums: of the audio frames after it (at 152 bytes
// past the tag's start) and of the info frame itself up to its own check sum (at 154).
inline void fixInfoFrameChecksums(QByteArray &mp3)
{
    if (!hasInfoFrame(mp3))
        return;
    const int first = frameLength(mp3, 0);
    const int tag = infoTagOffset(mp3);
    putBe16(mp3, tag + 152, crc16(mp3.constData() + first, int(mp3.size()) - first));
    putBe16(mp3, tag + 154, crc16(mp3.constData(), tag + 154));
}

// Sets the private bit (the lowest bit of a frame header's third byte) in every frame of
// an MPEG-1 Layer III stream and fixes the info frame's check sums over the changed
// bytes; empty when the bytes are no such stream.
inline QByteArray withPrivateBit(QByteArray mp3)
{
    int pos = 0;
    int frames = 0;
    while (pos < mp3.size()) {
        const int length = frameLength(mp3, pos);
        if (!length)
            return QByteArray();
        mp3[pos + 2] = char(mp3[pos + 2] | 1);
        pos += length;
        ++frames;
    }
    if (pos != mp3.size() || frames == 0)
        return QByteArray();
    fixInfoFrameChecksums(mp3);
    return mp3;
}

inline bool isMpegRate(uint32_t rate)
{
    for (uint32_t r : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
        if (r == rate)
            return true;
    return false;
}

// The command line for `m`; at a rate that MPEG has not, without --resample, so that
// lame chooses the output rate.
inline QStringList wideLameArgs(const Mode &m)
{
    QStringList args = lameArgs(m);
    if (!isMpegRate(m.rate)) {
        const int at = int(args.indexOf(QStringLiteral("--resample")));
        args.remove(at, 2);
    }
    return args;
}

// The decoded float samples of an MP3 file (ffmpeg, unclipped), all channels in one.
inline std::vector<float> decodeToFloat(const QString &mp3)
{
    QByteArray raw;
    if (spawn::run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), mp3,
                                               QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")},
                   &raw) != 0)
        return {};
    std::vector<float> samples(size_t(raw.size()) / 4);
    std::memcpy(samples.data(), raw.constData(), samples.size() * 4);
    return samples;
}

struct Level {
    double peakDb = -1000;
    double rmsDb = -1000;
};

// Peak and RMS in dB of full scale, past the first and before the last 4,096 samples
// (the encoder's delay and padding).
inline Level levelOf(const std::vector<float> &s)
{
    double peak = 0, sum = 0;
    size_t n = 0;
    for (size_t i = 4096; i + 4096 < s.size(); ++i, ++n) {
        peak = std::max(peak, double(std::fabs(s[i])));
        sum += double(s[i]) * double(s[i]);
    }
    if (n == 0)
        return Level();
    return Level{20 * std::log10(peak), 10 * std::log10(sum / double(n))};
}

// Tag texts, in the order of the command line's options (see tagArgs).
inline InputTags texts(const QString &title, const QString &artist = QString(), const QString &album = QString(),
                      const QString &year = QString(), const QString &comment = QString(),
                      const QString &track = QString(), const QString &genre = QString())
{
    InputTags t;
    t.Title = title;
    t.Artist = artist;
    t.Album = album;
    t.Date = year;
    t.Comment = comment;
    t.TrackNumber = track;
    t.Genre = genre;
    return t;
}

// The command line's tag options for `texts`, in the order of its manual page's list.
inline QStringList tagArgs(const InputTags &texts)
{
    QStringList args;
    const std::pair<const char *, QString> options[] = {
        {"--tt", texts.Title}, {"--ta", texts.Artist},  {"--tl", texts.Album}, {"--ty", texts.Date},
        {"--tc", texts.Comment}, {"--tn", texts.TrackNumber}, {"--tg", texts.Genre},
    };
    for (const auto &[option, text] : options)
        if (!text.isEmpty())
            args << QLatin1String(option) << text;
    return args;
}

// `lame --silent ARGS IN OUT` in the C.UTF-8 locale, in which it reads the tag options'
// texts as UTF-8; the bytes of OUT, empty when lame fails.
inline QByteArray runLameUtf8(const QStringList &args, const QString &in, const QString &out)
{
    if (spawn::run(QStringLiteral("env"), QStringList{QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("lame"),
                                                     QStringLiteral("--silent")}
                                             + args + QStringList{in, out})
        != 0) {
        qWarning() << "lame failed:" << args;
        return QByteArray();
    }
    return wavefixture::readFile(out);
}

// The length of the ID3v2 tag at the start of `mp3` (header and size), 0 without one.
inline int id3v2Length(const QByteArray &mp3)
{
    if (!mp3.startsWith("ID3") || mp3.size() < 10)
        return 0;
    int size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (uint8_t(mp3[i]) & 0x7F);
    return 10 + size;
}

// The bytes lame writes for `m`, with the private bit that it cannot set itself.
inline QByteArray oracle(const Mode &m, const QString &wav, const QString &out)
{
    QByteArray expected = runLame(wideLameArgs(m), wav, out);
    return m.isPrivate ? withPrivateBit(expected) : expected;
}

}  // namespace lameoracle

Q_DECLARE_METATYPE(lameoracle::Mode)
