// The encoder library BLADEENC.DLL on its own, byte for byte against the lame command
// line: VBR and the info frame through the extension, and many streams on many threads.
#include "bladeenc.h"
#include "encodeconfig.h"
#include "lameoracle.h"
#include "testencoder/wavefixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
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

}  // namespace

class TestLibraryOracle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        QVERIFY2(LoadBladeEnc(), qPrintable(BladeEncLoadError()));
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

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestLibraryOracle)
#include "tst_encoder_libraryoracle.moc"
