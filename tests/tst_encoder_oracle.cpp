// The encoding core with the real encoder library, byte for byte against the lame
// command line.
#include "bladeenc.h"
#include "encodewave.h"
#include "lameoracle.h"
#include "messageboxrecorder.h"
#include "testencoder/wavefixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace wavefixture;
using namespace lameoracle;

namespace {

// The settings the files are encoded with.
EncodeConfig Config;

// Keeps the last status; shows every message in a box, as the batch run would.
class QuietHost : public EncodeSink {
public:
    QString status;
    void Status(const QString &text) override { status = text; }
    void Consumed(int64_t, int) override {}
    bool WaitWhilePausedThenAskStop() override { return false; }
    void Warning(const EncodeMessage &message) override { show(message); }
    static void show(const EncodeMessage &message)
    {
        platform::MessageBox(nullptr, message.Text, message.Title, message.Icon, platform::MsgButtons::Ok);
    }
};

void EncodeFile(QuietHost &host, const QString &input, const QString &output)
{
    const EncodeOutcome outcome = EncodeWave(input, output, Config, host);
    if (outcome.Outcome != EncodeOutcome::Done)
        QuietHost::show(outcome.Message);
}

// The samples of a WAVE file, found by walking its chunks.
QByteArray samplesOf(const QByteArray &wave)
{
    int pos = 12;
    while (pos + 8 <= wave.size()) {
        const uint32_t size = qFromLittleEndian<uint32_t>(wave.constData() + pos + 4);
        if (wave.mid(pos, 4) == "data")
            return wave.mid(pos + 8, int(size));
        pos += 8 + int(size + (size & 1));
    }
    return QByteArray();
}

}  // namespace

class TestOracle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        QVERIFY2(LoadBladeEnc(), qPrintable(BladeEncLoadError()));
    }

    void cleanupTestCase() { UnloadBladeEnc(); }

    void init() { Config = EncodeConfig(); }

    void sameBytesAsTheCommandLine_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<uint32_t>("rate");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("copyright");
        QTest::addColumn<bool>("original");
        QTest::addColumn<QStringList>("lameArgs");  // besides -t --resample and -b
        QTest::newRow("stereo 44100 at 160") << 2 << 44100u << 160 << false << false << false
                                             << QStringList{"-m", "s", "-o"};
        QTest::newRow("mono 32000 at 64") << 1 << 32000u << 64 << false << false << false
                                          << QStringList{"-m", "m", "-o"};
        QTest::newRow("stereo 48000 at 320") << 2 << 48000u << 320 << false << false << false
                                             << QStringList{"-m", "s", "-o"};
        QTest::newRow("copyright") << 2 << 44100u << 128 << false << true << false
                                   << QStringList{"-m", "s", "-o", "-c"};
        QTest::newRow("original") << 2 << 44100u << 128 << false << false << true
                                  << QStringList{"-m", "s"};
        QTest::newRow("private") << 1 << 48000u << 96 << true << false << false
                                 << QStringList{"-m", "m", "-o"};
        QTest::newRow("all three flags") << 2 << 32000u << 224 << true << true << true
                                         << QStringList{"-m", "s", "-c"};
    }
    void sameBytesAsTheCommandLine()
    {
        QFETCH(int, channels);
        QFETCH(uint32_t, rate);
        QFETCH(int, bitrate);
        QFETCH(bool, isPrivate);
        QFETCH(bool, copyright);
        QFETCH(bool, original);
        QFETCH(QStringList, lameArgs);
        const QString wav = dir_.filePath(QStringLiteral("in.wav"));
        const QString ours = dir_.filePath(QStringLiteral("ours.mp3"));
        const QString theirs = dir_.filePath(QStringLiteral("lame.mp3"));
        // Not a whole number of chunks, so that the flush has a part chunk to pad.
        const Format f{1, uint16_t(channels), rate, 16};
        QVERIFY(writeFile(wav, plainWave(f, sinePcm(f.channels, rate, int(rate * 3 / 2) + 77))));
        applyMode(Config, withFlags(mode(channels, rate, -1, bitrate, false), isPrivate, copyright, original));
        QuietHost host;
        platform::MessageBoxRecorder boxes;

        EncodeFile(host, wav, ours);

        QCOMPARE(boxes.boxes.size(), 0);
        QCOMPARE(host.status, QStringLiteral("Done."));
        const QString khz = QString::number(rate / 1000.0);
        QByteArray expected = runLame(lameArgs + QStringList{"-t", "--resample", khz, "-b", QString::number(bitrate)}, wav, theirs);
        QVERIFY(!expected.isEmpty());
        // The command line cannot set the private bit: it is the one difference.
        if (isPrivate) {
            expected = withPrivateBit(expected);
            QVERIFY(!expected.isEmpty());
        }
        const QByteArray actual = readFile(ours);
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    // VBR and the info frame, with the flags and both channel counts at each rate.
    void vbrAndInfoFrameSameBytesAsTheCommandLine_data()
    {
        QTest::addColumn<Mode>("m");
        QTest::newRow("VBR 0 stereo 44100") << mode(2, 44100, 0, 160, false);
        QTest::newRow("VBR 0 mono 32000, original") << withFlags(mode(1, 32000, 0, 160, false), false, false, true);
        QTest::newRow("VBR 2 stereo 48000, copyright") << withFlags(mode(2, 48000, 2, 160, false), false, true, false);
        QTest::newRow("VBR 2 mono 44100, private") << withFlags(mode(1, 44100, 2, 160, false), true, false, false);
        QTest::newRow("VBR 9 stereo 32000, all three flags") << withFlags(mode(2, 32000, 9, 160, true), true, true, true);
        QTest::newRow("VBR 9 mono 48000") << mode(1, 48000, 9, 64, false);
        QTest::newRow("info frame at 32: none fits") << mode(2, 44100, -1, 32, true);
        QTest::newRow("info frame at 128 mono 48000, copyright") << withFlags(mode(1, 48000, -1, 128, true), false, true, false);
        QTest::newRow("info frame at 320 stereo 32000, original") << withFlags(mode(2, 32000, -1, 320, true), false, false, true);
        QTest::newRow("info frame at 160, private") << withFlags(mode(2, 44100, -1, 160, true), true, false, false);
    }
    void vbrAndInfoFrameSameBytesAsTheCommandLine()
    {
        QFETCH(Mode, m);
        const QString wav = dir_.filePath(QStringLiteral("in.wav"));
        const QString ours = dir_.filePath(QStringLiteral("ours.mp3"));
        const Format f{1, uint16_t(m.channels), m.rate, 16};
        QVERIFY(writeFile(wav, plainWave(f, sinePcm(f.channels, m.rate, int(m.rate * 3 / 2) + 77))));
        applyMode(Config, m);
        QuietHost host;
        platform::MessageBoxRecorder boxes;

        EncodeFile(host, wav, ours);

        QCOMPARE(boxes.boxes.size(), 0);
        QCOMPARE(host.status, QStringLiteral("Done."));
        const QByteArray expected = oracle(m, wav, dir_.filePath(QStringLiteral("lame.mp3")));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(hasInfoFrame(expected), m.vbr >= 0 || m.bitrate > 32);
        const QByteArray actual = readFile(ours);
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    void ffmpegFileEncodesLikeThePlainOne()
    {
        const QString written = dir_.filePath(QStringLiteral("ffmpeg.wav"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=523:duration=1.5",
                      "-ac", "2", "-ar", "44100", "-c:a", "pcm_s16le", written});
        QVERIFY(ffmpeg.waitForFinished(120000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        const QByteArray wave = readFile(written);
        QCOMPARE(wave.mid(36, 4), QByteArray("LIST"));  // samples do not start at 44
        const QByteArray pcm = samplesOf(wave);
        QVERIFY(pcm.size() > 100000);
        const QString plain = dir_.filePath(QStringLiteral("plain.wav"));
        QVERIFY(writeFile(plain, plainWave(Format{}, pcm)));

        QuietHost host;
        platform::MessageBoxRecorder boxes;
        const QString fromFfmpeg = dir_.filePath(QStringLiteral("ffmpeg.mp3"));
        const QString fromPlain = dir_.filePath(QStringLiteral("plain.mp3"));
        EncodeFile(host, written, fromFfmpeg);
        EncodeFile(host, plain, fromPlain);
        QCOMPARE(boxes.boxes.size(), 0);
        QVERIFY(!readFile(fromPlain).isEmpty());
        QVERIFY(readFile(fromFfmpeg) == readFile(fromPlain));
    }

    void streamedSizeEncodesEverySample()
    {
        const QByteArray pcm = sinePcm(2, 44100, 44100);
        const QString streamed = dir_.filePath(QStringLiteral("streamed.wav"));
        const QString plain = dir_.filePath(QStringLiteral("plain.wav"));
        QVERIFY(writeFile(streamed, plainWave(Format{}, pcm, 0xFFFFFFFF)));
        QVERIFY(writeFile(plain, plainWave(Format{}, pcm)));
        QuietHost host;
        EncodeFile(host, streamed, dir_.filePath(QStringLiteral("streamed.mp3")));
        EncodeFile(host, plain, dir_.filePath(QStringLiteral("plain.mp3")));
        const QByteArray mp3 = readFile(dir_.filePath(QStringLiteral("plain.mp3")));
        QVERIFY(mp3.size() > 10000);
        QVERIFY(readFile(dir_.filePath(QStringLiteral("streamed.mp3"))) == mp3);
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestOracle)
#include "tst_encoder_oracle.moc"
