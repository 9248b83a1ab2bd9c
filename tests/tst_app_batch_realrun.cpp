// Batches through the real encoder library: every output equals, byte for byte, what the
// lame command line writes for the same input, one file at a time and several at once.
#include "batchrun.h"
#include "batchtesthost.h"
#include "bladeencbinding.h"
#include "konfig.h"
#include "lameoracle.h"
#include "messageboxrecorder.h"
#include "testencoder/wavefixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

constexpr int Rate = 44100;
constexpr int Frames = 120 * Rate;

// Stereo (or, with `channels` 1, mono) music-like sound, different for each `seed`: two
// tones that glide and swell, with a little noise. Two minutes at 44.1 kHz by default.
QByteArray twoMinutes(int seed, int channels = 2, int rate = Rate, int frames = Frames)
{
    QByteArray pcm;
    pcm.reserve(frames * 2 * channels);
    uint32_t noise = 12345u + uint32_t(seed);
    const double f1 = 110.0 * (seed + 2), f2 = 165.0 * (seed + 1);
    double p1 = 0, p2 = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        p1 += 2 * M_PI * f1 * (1.0 + 0.05 * std::sin(0.3 * t)) / rate;
        p2 += 2 * M_PI * f2 / rate;
        const double swell = 0.6 + 0.4 * std::sin(0.5 * t + seed);
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.02;
        const double left = swell * (0.4 * std::sin(p1) + 0.2 * std::sin(3 * p2)) + n;
        const double right = swell * (0.3 * std::sin(p2) + 0.2 * std::sin(2 * p1)) - n;
        wavefixture::putLe16(pcm, uint16_t(int16_t(std::lround(left * 32767.0))));
        if (channels == 2)
            wavefixture::putLe16(pcm, uint16_t(int16_t(std::lround(right * 32767.0))));
    }
    return pcm;
}

// A file of a batch: its format and how many sample frames of sound it holds.
struct Take {
    int channels;
    int rate;
    int frames;
};

}  // namespace

Q_DECLARE_METATYPE(Take)

namespace {

// One take for each (channels, rate) in `formats`: `seconds` long, take k (from 0) longer
// by k times `extra` sample frames, so that no two end alike.
QList<Take> takesOf(const QList<std::pair<int, int>> &formats, int seconds, int extra)
{
    QList<Take> takes;
    for (int k = 0; k < formats.size(); ++k)
        takes << Take{formats.at(k).first, formats.at(k).second, seconds * formats.at(k).second + extra * k};
    return takes;
}

// Makes the folders in/, out/ and lame/ in `dir`, writes take K (from 1) as "in/take K.wav"
// with the sound of twoMinutes(firstSeed + K - 1) and lists the files in `host`.
bool writeTakes(const QTemporaryDir &dir, const QList<Take> &takes, int firstSeed, TestBatchHost &host)
{
    for (const char *folder : {"in", "out", "lame"})
        if (!QDir(dir.path()).mkpath(QLatin1String(folder)))
            return false;
    for (int k = 0; k < takes.size(); ++k) {
        const Take &t = takes.at(k);
        const QString path = dir.filePath(QStringLiteral("in/take %1.wav").arg(k + 1));
        const wavefixture::Format format{1, uint16_t(t.channels), uint32_t(t.rate), 16};
        if (!wavefixture::writeFile(path, wavefixture::plainWave(format, twoMinutes(firstSeed + k, t.channels, t.rate, t.frames))))
            return false;
        host.files << path;
    }
    return true;
}

// Encodes the host's files with the settings in Konfig, into out/ of `dir`, through the
// encoder library that the build made.
void encodeBatch(const QTemporaryDir &dir, TestBatchHost &host)
{
    Konfig.OutputDir = dir.filePath(QStringLiteral("out"));
    SetBladeEncLibraryPath(QStringLiteral(SORVANE_BIN_DIR "/BLADEENC.DLL"));
    BtnEncodeClick(host);
    SetBladeEncLibraryPath(QString());
}

QByteArray output(const QTemporaryDir &dir, int k)
{
    return wavefixture::readFile(dir.filePath(QStringLiteral("out/take %1.mp3").arg(k + 1)));
}

// What lame writes for take `k` (from 0) of the host's files in mode `m`.
QByteArray lameOutput(const QTemporaryDir &dir, const TestBatchHost &host, int k, const lameoracle::Mode &m)
{
    return lameoracle::oracle(m, host.files.at(k), dir.filePath(QStringLiteral("lame/take %1.mp3").arg(k + 1)));
}

}  // namespace

class TstBatchRealRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    // Each row is a batch: its files (formats and lengths), the sound of its first file,
    // the workers that encode at once and the mode. One worker, or more files than
    // workers, each with its own format: every output is what lame writes for its file
    // alone in that mode.
    void batchEqualsTheLameOracle_data()
    {
        QTest::addColumn<QList<Take>>("takes");
        QTest::addColumn<int>("firstSeed");
        QTest::addColumn<int>("workers");
        QTest::addColumn<lameoracle::Mode>("mode");  // its channels and rate are those of each take
        QTest::addColumn<int>("minSize");            // bytes each output exceeds
        const QList<Take> sixFormats = takesOf({{2, 44100}, {1, 32000}, {2, 48000}, {1, 44100}, {2, 32000}, {1, 48000}}, 20, 333);
        const QList<Take> fourFormats = takesOf({{2, 44100}, {1, 32000}, {2, 48000}, {1, 44100}}, 8, 555);
        // 160 kbit/s, no private, copyright or original bit: the settings as they start.
        QTest::newRow("five of two minutes, one worker, 160 kbit/s")
            << QList<Take>(5, Take{2, Rate, Frames}) << 1 << 1 << lameoracle::mode(2, Rate, -1, 160, false)
            << 2000000;  // about 2.4 MB for two minutes at 160 kbit/s
        QTest::newRow("six formats, four workers, 128 kbit/s")
            << sixFormats << 10 << 4 << lameoracle::mode(2, Rate, -1, 128, false)
            << 250000;  // about 320 kB for twenty seconds at 128 kbit/s
        // VBR and the info frame: each file has its own stream.
        QTest::newRow("four formats, three workers, VBR 2")
            << fourFormats << 20 << 3 << lameoracle::mode(2, Rate, 2, 160, false) << 0;
        QTest::newRow("four formats, three workers, VBR 0, copyright and original")
            << fourFormats << 20 << 3 << lameoracle::withFlags(lameoracle::mode(2, Rate, 0, 160, false), false, true, true) << 0;
        QTest::newRow("four formats, three workers, VBR 9, private")
            << fourFormats << 20 << 3 << lameoracle::withFlags(lameoracle::mode(2, Rate, 9, 160, false), true, false, false) << 0;
        QTest::newRow("four formats, three workers, info frame at 192")
            << fourFormats << 20 << 3 << lameoracle::mode(2, Rate, -1, 192, true) << 0;
    }
    void batchEqualsTheLameOracle()
    {
        QFETCH(QList<Take>, takes);
        QFETCH(int, firstSeed);
        QFETCH(int, workers);
        QFETCH(lameoracle::Mode, mode);
        QFETCH(int, minSize);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TestBatchHost host;
        QVERIFY(writeTakes(dir, takes, firstSeed, host));
        Konfig = TKonfig();
        lameoracle::applyMode(Konfig, mode);
        Konfig.Threads = workers;
        platform::MessageBoxRecorder boxes;

        encodeBatch(dir, host);

        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Done.\r%1 files have been encoded successfully.\r").arg(takes.size())}));
        for (int k = 0; k < takes.size(); ++k) {
            lameoracle::Mode m = mode;
            m.channels = takes.at(k).channels;
            m.rate = uint32_t(takes.at(k).rate);
            const QByteArray expected = lameOutput(dir, host, k, m);
            QVERIFY(!expected.isEmpty());
            const QByteArray ours = output(dir, k);
            QVERIFY(ours.size() > minSize);
            // VBR files always get the info frame, constant bit rate ones when asked.
            QCOMPARE(lameoracle::hasInfoFrame(ours), mode.vbr >= 0 || mode.infoFrame);
            QVERIFY2(ours == expected, qPrintable(QStringLiteral("take %1").arg(k + 1)));
        }
    }

private:
    QTemporaryDir config_;
};

QTEST_GUILESS_MAIN(TstBatchRealRun)
#include "tst_app_batch_realrun.moc"
