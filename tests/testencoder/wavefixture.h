#pragma once
// Helpers for tests that need WAVE files: headers and samples written in a few lines.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QtEndian>
#include <cmath>
#include <cstdint>

namespace wavefixture {

struct Format {
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
};

inline void putLe16(QByteArray &b, uint16_t v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

inline void putLe32(QByteArray &b, uint32_t v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

// "RIFF" size "WAVE" and a 16-byte "fmt " chunk: the 36 bytes the program reads as one record.
inline QByteArray riffAndFormat(const Format &f, uint32_t riffSize)
{
    QByteArray b("RIFF");
    putLe32(b, riffSize);
    b.append("WAVEfmt ");
    putLe32(b, 16);
    putLe16(b, f.formatTag);
    putLe16(b, f.channels);
    putLe32(b, f.rate);
    putLe32(b, f.rate * f.channels * (f.bits / 8));
    putLe16(b, uint16_t(f.channels * (f.bits / 8)));
    putLe16(b, f.bits);
    return b;
}

inline QByteArray chunk(const QByteArray &id, uint32_t size)
{
    QByteArray b = id;
    putLe32(b, size);
    return b;
}

// A plain 44-byte header followed by the samples; `dataSize` overrides the data
// chunk's length field when given.
inline QByteArray plainWave(const Format &f, const QByteArray &pcm, int64_t dataSize = -1)
{
    const uint32_t size = dataSize < 0 ? uint32_t(pcm.size()) : uint32_t(dataSize);
    return riffAndFormat(f, 36 + size) + chunk("data", size) + pcm;
}

// The items of a LIST/INFO chunk: each identifier ("INAM" title, "IART" artist, "IPRD"
// album, "ICRD" date, "IGNR" genre, "ITRK" track, ...) with its text.
using InfoItems = QList<QPair<QByteArray, QByteArray>>;

// A LIST chunk of type INFO holding `items` in their order: each text with a closing NUL
// counted in its size, and one more NUL after an odd size.
inline QByteArray infoList(const InfoItems &items)
{
    QByteArray info("INFO");
    for (const auto &[id, text] : items) {
        info += chunk(id, uint32_t(text.size() + 1)) + text + '\0';
        if (info.size() % 2)
            info += '\0';
    }
    return chunk("LIST", uint32_t(info.size())) + info;
}

// A plain WAVE file (plainWave) with the LIST/INFO chunk of `items` after its samples.
inline QByteArray taggedWave(const Format &f, const QByteArray &pcm, const InfoItems &items)
{
    QByteArray wave = plainWave(f, pcm) + infoList(items);
    wave.replace(4, 4, chunk("", uint32_t(wave.size() - 8)));
    return wave;
}

// Interleaved 16-bit samples of a sine for each channel (440 Hz left, 660 Hz right),
// at three quarters of full scale.
inline QByteArray sinePcm(uint16_t channels, uint32_t rate, int frames)
{
    QByteArray pcm;
    pcm.reserve(frames * channels * 2);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double freq = c == 0 ? 440.0 : 660.0;
            const double v = 0.75 * 32767.0 * std::sin(2.0 * M_PI * freq * i / rate);
            putLe16(pcm, uint16_t(int16_t(std::lround(v))));
        }
    return pcm;
}

// A counting byte pattern: easy to recognise where a part of it ends up.
inline QByteArray patternPcm(int bytes)
{
    QByteArray pcm(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        pcm[i] = char(i * 7 + i / 251);
    return pcm;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace wavefixture
