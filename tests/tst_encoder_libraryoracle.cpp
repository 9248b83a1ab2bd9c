// The encoder library BLADEENC.DLL on its own, byte for byte against the lame command
// line: VBR and the info frame through the extension, many streams on many threads, and
// 8- to 32-bit files at any rate through the wide entry point; float samples keep their
// level and their peaks beyond full scale.
#include "bladeencbinding.h"
#include "encodeconfig.h"
#include "lameoracle.h"
#include "riffchunks.h"
#include "testencoder/wavefixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace wavefixture;
using namespace lameoracle;

namespace {

// What a stream gave back: the file as a program writes it (the info frame over the
// first frame) and the info frame's length.
struct Encoded {
    QByteArray mp3;
    int infoBytes = -1;
    QString error;  // empty when every call succeeded
};

// Encodes `pcm` chunk by chunk as the program does; through beInitStreamEx when
// `extension` is set, else through beInitStream. Calls nothing but the library, so that
// it may run on any thread.
Encoded encodeThroughLibrary(const Mode &m, const QByteArray &pcm, bool extension)
{
    using namespace bladeenc;
    Encoded e;
    EncodeConfig k;
    applyMode(k, m);
    const BE_CONFIG config = MakeBeConfig(m.rate, uint16_t(m.channels), k);
    const BE_CONFIG_EX configEx = MakeBeConfigEx(config, m.vbr, m.infoFrame || m.vbr >= 0);
    uint32_t samples = 0, bufferSize = 0, handle = 0;
    const uint32_t opened = extension ? beInitStreamEx(configEx.data(), uint32_t(configEx.size()), &samples, &bufferSize, &handle)
                                      : beInitStream(config.data(), &samples, &bufferSize, &handle);
    if (opened != 0) {
        e.error = QStringLiteral("init");
        return e;
    }
    std::vector<uint8_t> out(bufferSize);
    uint32_t count = 0;
    for (int offset = 0; offset < pcm.size(); offset += int(2 * samples)) {
        const int bytes = std::min(int(2 * samples), int(pcm.size()) - offset);
        if (beEncodeChunk(handle, uint32_t(bytes / 2), reinterpret_cast<const int16_t *>(pcm.constData() + offset),
                          out.data(), &count) != 0) {
            e.error = QStringLiteral("encode");
            return e;
        }
        e.mp3.append(reinterpret_cast<const char *>(out.data()), int(count));
    }
    if (beDeinitStream(handle, out.data(), &count) != 0)
        e.error = QStringLiteral("flush");
    e.mp3.append(reinterpret_cast<const char *>(out.data()), int(count));
    if (extension) {
        if (beInfoFrame(handle, out.data(), &count) != 0)
            e.error = QStringLiteral("info frame");
        e.infoBytes = int(count);
        e.mp3.replace(0, int(count), QByteArray(reinterpret_cast<const char *>(out.data()), int(count)));
    }
    if (beCloseStream(handle) != 0)
        e.error = QStringLiteral("close");
    return e;
}

// Not a whole number of chunks, so that the flush has a part chunk to pad.
QByteArray pcmFor(const Mode &m, double seconds)
{
    return sinePcm(uint16_t(m.channels), m.rate, int(m.rate * seconds) + 77);
}

// Encodes interleaved wide samples (`format` BE_SAMPLES_INT32 or BE_SAMPLES_FLOAT32, four
// bytes each) chunk by chunk through beEncodeChunkWide, on a stream of a version-2 record.
Encoded encodeWide(const Mode &m, const void *samples, size_t count, uint32_t format)
{
    using namespace bladeenc;
    Encoded e;
    EncodeConfig k;
    applyMode(k, m);
    const BE_CONFIG_EX config = MakeBeConfigEx(MakeBeConfig(m.rate, uint16_t(m.channels), k), m.vbr,
                                               m.infoFrame || m.vbr >= 0, BE_CONFIG_EX_VERSION_ANY_RATE);
    uint32_t chunk = 0, bufferSize = 0, handle = 0;
    if (beInitStreamEx(config.data(), uint32_t(config.size()), &chunk, &bufferSize, &handle) != 0) {
        e.error = QStringLiteral("init");
        return e;
    }
    std::vector<uint8_t> out(bufferSize);
    uint32_t bytes = 0;
    const char *at = static_cast<const char *>(samples);
    for (size_t done = 0; done < count; done += chunk) {
        const uint32_t n = uint32_t(std::min<size_t>(chunk, count - done));
        if (beEncodeChunkWide(handle, n, at + 4 * done, format, out.data(), &bytes) != 0) {
            e.error = QStringLiteral("encode");
            return e;
        }
        e.mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
    }
    if (beDeinitStream(handle, out.data(), &bytes) != 0)
        e.error = QStringLiteral("flush");
    e.mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
    if (beInfoFrame(handle, out.data(), &bytes) != 0)
        e.error = QStringLiteral("info frame");
    e.infoBytes = int(bytes);
    e.mp3.replace(0, int(bytes), QByteArray(reinterpret_cast<const char *>(out.data()), int(bytes)));
    if (beCloseStream(handle) != 0)
        e.error = QStringLiteral("close");
    return e;
}

// Interleaved samples of `bits` bits as integers of that width: a sine for each channel
// (440 Hz left, 660 Hz right) at -6 dBFS with noise at -60 dBFS, so that every bit
// carries something. `twin` changes the lowest byte of every sample of 24 bits or more.
std::vector<int32_t> wideSamples(int bits, int channels, uint32_t rate, int frames, bool twin)
{
    std::vector<int32_t> v;
    v.reserve(size_t(frames) * size_t(channels));
    const double full = std::ldexp(1.0, bits - 1);
    uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.002;
            const double x = 0.5 * std::sin(2.0 * M_PI * (c == 0 ? 440.0 : 660.0) * i / rate) + noise;
            int32_t s = int32_t(std::max(-full, std::min(full - 1.0, std::round(x * full))));
            if (twin && bits >= 24)
                s ^= 0x5A;
            v.push_back(s);
        }
    return v;
}

// The samples as raw little-endian bytes of their width (8 bits unsigned, as WAVE has them).
QByteArray rawBytes(const std::vector<int32_t> &samples, int bits)
{
    QByteArray raw;
    raw.reserve(int(samples.size()) * bits / 8);
    for (int32_t s : samples) {
        const uint32_t u = bits == 8 ? uint32_t(s + 128) : uint32_t(s);
        for (int b = 0; b < bits / 8; ++b)
            raw.append(char(u >> (8 * b)));
    }
    return raw;
}

// Reads the integer samples of a WAVE file as full-scale 32-bit integers, as libsndfile's
// integer reads deliver them to lame: a sample of b bits shifted up by 32 - b, 8-bit ones
// made signed first. Empty unless the file is PCM of `bits` bits and `channels` channels.
std::vector<int32_t> readWaveAsInt32(const QByteArray &wav, int bits, int channels)
{
    const auto le = [&](int at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(uint8_t(wav[at + i])) << (8 * i);
        return v;
    };
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    bool pcm = false;
    std::vector<int32_t> samples;
    int headersLeft = audio::MaxChunks;
    audio::WalkRiffChunks(12, wav.size(), audio::ReadAtBytes(wav), headersLeft, [&](const audio::RiffChunk &chunk) {
        const int size = int(chunk.Size);
        const int body = int(chunk.bodyOffset());
        if (chunk.Id == "fmt " && size >= 16) {
            const uint32_t tag = le(body, 2);
            // WAVE_FORMAT_EXTENSIBLE names PCM by the first two bytes of its sub-format.
            const uint32_t format = tag == 0xFFFE && size >= 40 ? le(body + 24, 2) : tag;
            pcm = format == 1 && int(le(body + 2, 2)) == channels && int(le(body + 14, 2)) == bits;
        } else if (chunk.Id == "data" && pcm) {
            const int width = bits / 8;
            for (int p = body; p + width <= std::min(body + size, int(wav.size())); p += width) {
                const uint32_t u = le(p, width);
                samples.push_back(bits == 8 ? int32_t((u ^ 0x80) << 24) : int32_t(u << (32 - bits)));
            }
            return false;
        }
        return true;
    });
    return samples;
}

}  // namespace

class TestLibraryOracle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        QVERIFY(BladeEncHasVbr());
    }

    void cleanupTestCase() { UnloadBladeEnc(); }

    // Eight streams of different rates, channels and modes, each on a thread of its own,
    // all encoding at once: every file is what lame writes for it.
    void eightStreamsOnEightThreads()
    {
        const std::vector<Mode> modes{
            mode(2, 44100, -1, 160, false), mode(1, 32000, -1, 64, false),
            mode(2, 48000, -1, 320, false), withFlags(mode(1, 44100, -1, 128, false), true, true, true),
            mode(2, 32000, 2, 160, true),   mode(1, 48000, 0, 160, true),
            mode(2, 44100, -1, 192, true),  mode(1, 44100, 9, 160, true),
        };
        std::vector<QByteArray> pcm;
        for (size_t i = 0; i < modes.size(); ++i)
            pcm.push_back(pcmFor(modes[i], 3.0 + 0.25 * double(i)));
        std::vector<Encoded> results(modes.size());
        std::mutex gateMutex;
        std::condition_variable gate;
        bool open = false;
        std::vector<std::thread> threads;
        for (size_t i = 0; i < modes.size(); ++i)
            threads.emplace_back([&, i] {
                {
                    std::unique_lock<std::mutex> lock(gateMutex);
                    gate.wait(lock, [&] { return open; });
                }
                const Mode &m = modes[i];
                results[i] = encodeThroughLibrary(m, pcm[i], m.vbr >= 0 || m.infoFrame);
            });
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            open = true;
        }
        gate.notify_all();
        for (std::thread &t : threads)
            t.join();

        for (size_t i = 0; i < modes.size(); ++i) {
            const Mode &m = modes[i];
            const QString wav = dir_.filePath(QStringLiteral("in%1.wav").arg(i));
            QVERIFY(writeFile(wav, plainWave(Format{1, uint16_t(m.channels), m.rate, 16}, pcm[i])));
            const QByteArray expected = oracle(m, wav, dir_.filePath(QStringLiteral("lame%1.mp3").arg(i)));
            QVERIFY2(results[i].error.isEmpty(), qPrintable(results[i].error));
            QVERIFY(!expected.isEmpty());
            QVERIFY2(results[i].mp3 == expected, qPrintable(QStringLiteral("stream %1").arg(i)));
        }
    }

    void sameBytesAsTheCommandLine_data()
    {
        QTest::addColumn<Mode>("m");
        QTest::addColumn<bool>("extension");
        QTest::newRow("VBR 0 stereo 44100") << mode(2, 44100, 0, 160, true) << true;
        QTest::newRow("VBR 0 mono 48000") << mode(1, 48000, 0, 160, true) << true;
        QTest::newRow("VBR 2 stereo 48000") << mode(2, 48000, 2, 160, true) << true;
        QTest::newRow("VBR 2 mono 32000") << mode(1, 32000, 2, 160, true) << true;
        QTest::newRow("VBR 9 stereo 32000") << mode(2, 32000, 9, 160, true) << true;
        QTest::newRow("VBR 9 mono 44100") << mode(1, 44100, 9, 160, true) << true;
        QTest::newRow("VBR 2, bit rate field 0 not read") << mode(2, 44100, 2, 0, true) << true;
        QTest::newRow("VBR 2 copyright original") << withFlags(mode(2, 44100, 2, 160, true), false, true, true) << true;
        QTest::newRow("VBR 0 private") << withFlags(mode(2, 32000, 0, 160, true), true, false, false) << true;
        QTest::newRow("VBR 9 all three flags") << withFlags(mode(1, 48000, 9, 160, true), true, true, true) << true;
        QTest::newRow("CBR 32 info frame: none fits") << mode(2, 44100, -1, 32, true) << true;
        QTest::newRow("CBR 32 info frame mono 32000") << mode(1, 32000, -1, 32, true) << true;
        QTest::newRow("CBR 128 info frame mono 48000") << mode(1, 48000, -1, 128, true) << true;
        QTest::newRow("CBR 320 info frame stereo 32000") << mode(2, 32000, -1, 320, true) << true;
        QTest::newRow("CBR 320 info frame stereo 44100") << mode(2, 44100, -1, 320, true) << true;
        QTest::newRow("CBR 128 info frame copyright original") << withFlags(mode(2, 44100, -1, 128, true), false, true, true) << true;
        QTest::newRow("CBR 160 info frame private") << withFlags(mode(2, 48000, -1, 160, true), true, false, false) << true;
        QTest::newRow("CBR 128 through the extension without the info frame") << mode(2, 44100, -1, 128, false) << true;
        QTest::newRow("CBR 64 plain, private copyright") << withFlags(mode(1, 32000, -1, 64, false), true, true, false) << false;
    }
    void sameBytesAsTheCommandLine()
    {
        QFETCH(Mode, m);
        QFETCH(bool, extension);
        const QString wav = dir_.filePath(QStringLiteral("in.wav"));
        const QByteArray pcm = pcmFor(m, 1.5);
        QVERIFY(writeFile(wav, plainWave(Format{1, uint16_t(m.channels), m.rate, 16}, pcm)));

        const Encoded ours = encodeThroughLibrary(m, pcm, extension);

        QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
        const QByteArray expected = oracle(m, wav, dir_.filePath(QStringLiteral("lame.mp3")));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ours.mp3.size(), expected.size());
        QVERIFY(ours.mp3 == expected);
        // The info frame is the first frame, or there is none and nothing is rewritten.
        if (m.vbr >= 0 || m.infoFrame) {
            QCOMPARE(ours.infoBytes, hasInfoFrame(expected) ? frameLength(expected, 0) : 0);
            if (m.bitrate == 32 && m.vbr < 0)
                QCOMPARE(ours.infoBytes, 0);
        } else {
            QVERIFY(!hasInfoFrame(expected));
            QCOMPARE(ours.infoBytes, extension ? 0 : -1);
        }
        // The check sums that the private bit changes are recomputed as lame computes them.
        if (!m.isPrivate) {
            QByteArray recomputed = expected;
            fixInfoFrameChecksums(recomputed);
            QVERIFY(recomputed == expected);
        }
    }

    // Files of 8 to 32 bits at any rate, written by sox and read back as lame reads them:
    // the library's wide entry point gives lame's bytes. `twin` encodes a second file that
    // differs in the lowest byte of each sample only: its MP3 is lame's too, and differs.
    void wideSamplesSameBytesAsTheCommandLine_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<Mode>("m");
        QTest::addColumn<bool>("twin");
        QTest::newRow("24-bit stereo 44100, and a twin in the lowest byte") << 24 << mode(2, 44100, -1, 192, false) << true;
        QTest::newRow("24-bit mono 48000") << 24 << mode(1, 48000, -1, 128, false) << false;
        QTest::newRow("32-bit stereo 44100") << 32 << mode(2, 44100, -1, 256, false) << false;
        QTest::newRow("8-bit stereo 44100") << 8 << mode(2, 44100, -1, 128, false) << false;
        QTest::newRow("8-bit mono 32000 private") << 8 << withFlags(mode(1, 32000, -1, 64, false), true, false, true) << false;
        QTest::newRow("16-bit stereo 22050 at 320: lame takes 160") << 16 << mode(2, 22050, -1, 320, false) << false;
        QTest::newRow("16-bit mono 8000 at 320: lame takes 64") << 16 << mode(1, 8000, -1, 320, false) << false;
        QTest::newRow("16-bit stereo 11025 VBR 4") << 16 << mode(2, 11025, 4, 160, true) << false;
        QTest::newRow("24-bit stereo 96000, resampled") << 24 << mode(2, 96000, -1, 320, false) << false;
        QTest::newRow("16-bit stereo 88200, resampled") << 16 << mode(2, 88200, -1, 192, false) << false;
        QTest::newRow("16-bit mono 37800, resampled") << 16 << mode(1, 37800, -1, 128, false) << false;
        QTest::newRow("24-bit mono 96000 VBR 0, resampled") << 24 << mode(1, 96000, 0, 160, true) << false;
        QTest::newRow("24-bit stereo 44100 VBR 2") << 24 << mode(2, 44100, 2, 160, true) << false;
        QTest::newRow("24-bit stereo 48000 info frame") << 24 << mode(2, 48000, -1, 160, true) << false;
        QTest::newRow("32-bit stereo 24000 info frame, copyright") << 32 << withFlags(mode(2, 24000, -1, 96, true), false, true, false) << false;
    }
    void wideSamplesSameBytesAsTheCommandLine()
    {
        QFETCH(int, bits);
        QFETCH(Mode, m);
        QFETCH(bool, twin);
        QVERIFY(BladeEncHasWideSamples());
        const int frames = int(m.rate * 1.5) + 77;
        QByteArray previous;
        for (bool other : twin ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
            const std::vector<int32_t> made = wideSamples(bits, m.channels, m.rate, frames, other);
            const QString raw = dir_.filePath(QStringLiteral("wide.raw"));
            const QString wav = dir_.filePath(QStringLiteral("wide.wav"));
            QVERIFY(writeFile(raw, rawBytes(made, bits)));
            QCOMPARE(spawn::run(QStringLiteral("sox"),
                                {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                 bits == 8 ? QStringLiteral("unsigned-integer") : QStringLiteral("signed-integer"),
                                 QStringLiteral("-b"), QString::number(bits), QStringLiteral("-L"), QStringLiteral("-r"),
                                 QString::number(m.rate), QStringLiteral("-c"), QString::number(m.channels), raw, wav}),
                     0);
            const std::vector<int32_t> samples = readWaveAsInt32(readFile(wav), bits, m.channels);
            QCOMPARE(samples.size(), made.size());
            QCOMPARE(samples[1000], bits == 8 ? made[1000] * (1 << 24) : int32_t(uint32_t(made[1000]) << (32 - bits)));

            const Encoded ours = encodeWide(m, samples.data(), samples.size(), BE_SAMPLES_INT32);

            QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
            QByteArray expected = runLame(wideLameArgs(m), wav, dir_.filePath(QStringLiteral("wide.mp3")));
            QVERIFY(!expected.isEmpty());
            if (m.isPrivate) {
                expected = withPrivateBit(expected);
                QVERIFY(!expected.isEmpty());
            }
            QCOMPARE(ours.mp3.size(), expected.size());
            QVERIFY(ours.mp3 == expected);
            if (other)
                QVERIFY(ours.mp3 != previous);
            previous = ours.mp3;
        }
    }

    // Wide streams at any rate, each on a thread of its own and all at once, give what
    // each gives alone: resampling and float input share nothing between streams.
    void wideStreamsOnThreads()
    {
        const std::vector<Mode> modes{mode(2, 96000, -1, 320, false), mode(1, 22050, 2, 160, true),
                                      mode(2, 37800, -1, 128, true), mode(1, 8000, -1, 320, false)};
        std::vector<std::vector<int32_t>> ints;
        std::vector<std::vector<float>> floats;
        for (const Mode &m : modes) {
            ints.push_back(wideSamples(24, m.channels, m.rate, int(m.rate) + 77, false));
            floats.emplace_back();
            for (int32_t v : ints.back())
                floats.back().push_back(float(v) / 8388608.0f * 1.25f);
        }
        const auto encodeAll = [&](std::vector<Encoded> &results, bool together) {
            results.assign(2 * modes.size(), Encoded());
            std::vector<std::thread> threads;
            for (size_t i = 0; i < results.size(); ++i) {
                const auto run = [&, i] {
                    const size_t k = i / 2;
                    results[i] = i % 2 ? encodeWide(modes[k], floats[k].data(), floats[k].size(), BE_SAMPLES_FLOAT32)
                                       : encodeWide(modes[k], ints[k].data(), ints[k].size(), BE_SAMPLES_INT32);
                };
                if (together)
                    threads.emplace_back(run);
                else
                    run();
            }
            for (std::thread &t : threads)
                t.join();
        };
        std::vector<Encoded> alone, together;
        encodeAll(alone, false);
        encodeAll(together, true);
        for (size_t i = 0; i < alone.size(); ++i) {
            QVERIFY2(alone[i].error.isEmpty() && together[i].error.isEmpty(), qPrintable(QString::number(i)));
            QVERIFY(!alone[i].mp3.isEmpty());
            QVERIFY2(together[i].mp3 == alone[i].mp3, qPrintable(QStringLiteral("stream %1").arg(i)));
        }
    }

    // Floats are no lame file: a -20 dBFS sine given as floats decodes at the level of
    // the same sine given as 24-bit integers, and one with peaks at 1.5 keeps them.
    void floatSamplesKeepTheirLevel_data()
    {
        QTest::addColumn<Mode>("m");
        QTest::newRow("stereo 44100 CBR 192") << mode(2, 44100, -1, 192, false);
        QTest::newRow("mono 48000 VBR 2") << mode(1, 48000, 2, 160, true);
        QTest::newRow("stereo 96000 CBR 256, resampled") << mode(2, 96000, -1, 256, false);
    }
    void floatSamplesKeepTheirLevel()
    {
        QFETCH(Mode, m);
        const int frames = int(m.rate * 2);
        const auto sine = [&](double amplitude) {
            std::vector<float> f;
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < m.channels; ++c)
                    f.push_back(float(amplitude * std::sin(2.0 * M_PI * (c == 0 ? 1000.0 : 1500.0) * i / m.rate)));
            return f;
        };
        const auto decoded = [&](const Encoded &e, const QString &name) {
            const QString path = dir_.filePath(name);
            return writeFile(path, e.mp3) ? levelOf(decodeToFloat(path)) : Level();
        };
        const std::vector<float> quiet = sine(0.1);
        std::vector<int32_t> quietInts;
        for (float f : quiet)
            quietInts.push_back(int32_t(std::lround(double(f) * 8388608.0)) * 256);
        const Encoded fromFloat = encodeWide(m, quiet.data(), quiet.size(), BE_SAMPLES_FLOAT32);
        const Encoded fromInts = encodeWide(m, quietInts.data(), quietInts.size(), BE_SAMPLES_INT32);
        QVERIFY2(fromFloat.error.isEmpty() && fromInts.error.isEmpty(), qPrintable(fromFloat.error + fromInts.error));
        const Level f = decoded(fromFloat, QStringLiteral("float.mp3"));
        const Level i = decoded(fromInts, QStringLiteral("ints.mp3"));
        qInfo("-20 dBFS sine: float peak %.3f RMS %.3f dBFS, 24-bit peak %.3f RMS %.3f dBFS", f.peakDb, f.rmsDb,
              i.peakDb, i.rmsDb);
        QVERIFY(std::fabs(f.peakDb - i.peakDb) < 0.1);
        QVERIFY(std::fabs(f.rmsDb - i.rmsDb) < 0.1);
        // Near -20 dBFS itself (a sine's RMS is 3 dB under its peak): the samples are not
        // scaled on the way, whatever lame's coding takes off.
        QVERIFY(std::fabs(f.rmsDb - (-20.0 - 3.0103)) < 0.5);

        const std::vector<float> loud = sine(1.5);
        const Encoded beyond = encodeWide(m, loud.data(), loud.size(), BE_SAMPLES_FLOAT32);
        QVERIFY2(beyond.error.isEmpty(), qPrintable(beyond.error));
        const Level l = decoded(beyond, QStringLiteral("loud.mp3"));
        qInfo("sine peaking at 1.5: peak %.3f RMS %.3f dBFS", l.peakDb, l.rmsDb);
        QVERIFY(l.peakDb > 20 * std::log10(1.25));
        QVERIFY(std::fabs(l.rmsDb - (20 * std::log10(1.5) - 3.0103)) < 0.5);
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestLibraryOracle)
#include "tst_encoder_libraryoracle.moc"
