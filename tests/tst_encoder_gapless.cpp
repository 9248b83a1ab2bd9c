// Files of the encoding core as players read them: with the info frame, mpg123 and
// ffmpeg trim the encoder's delay and padding and give back exactly the samples of the
// WAVE file, also of a file aborted half-way; ffprobe takes the length from the frame.
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "testencoder/wavefixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace wavefixture;
using namespace lameoracle;

namespace {

// Stops the file after `stopAfter` chunks (0: never) and keeps every warning.
class StoppingSink : public EncodeSink {
public:
    explicit StoppingSink(int stopAfter) : stopAfter_(stopAfter) {}
    QStringList warnings;
    int chunks = 0;
    void Status(const QString &) override {}
    void Consumed(int64_t, int) override { ++chunks; }
    bool WaitWhilePausedThenAskStop() override { return stopAfter_ > 0 && chunks >= stopAfter_; }
    void Warning(const EncodeMessage &message) override { warnings << message.Text; }

private:
    int stopAfter_;
};

QByteArray run(const QString &program, const QStringList &args)
{
    QByteArray out;
    if (spawn::run(program, args, &out) != 0) {
        qWarning() << program << "failed:" << args;
        return QByteArray();
    }
    return out;
}

// Sample frames (one sample of each channel) that mpg123 decodes, gapless as by default.
int64_t mpg123Samples(const QString &mp3, int channels)
{
    return run(QStringLiteral("mpg123"), {"-q", "-s", mp3}).size() / (2 * channels);
}

// Sample frames of every frame that ffmpeg's decoder hands out, as ffprobe lists them.
int64_t ffprobeSamples(const QString &mp3)
{
    int64_t sum = 0;
    const QByteArray out = run(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "frame=nb_samples", "-of", "csv=p=0", mp3});
    for (const QByteArray &line : out.split('\n'))
        sum += line.trimmed().toLongLong();
    return sum;
}

QString ffprobeDuration(const QString &mp3)
{
    return QString::fromLatin1(
        run(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", mp3}).trimmed());
}

// The audio frames after the info frame.
int audioFrames(const QByteArray &mp3)
{
    int frames = 0;
    for (int pos = frameLength(mp3, 0); pos < mp3.size(); ++frames) {
        const int length = frameLength(mp3, pos);
        if (!length)
            return -1;
        pos += length;
    }
    return frames;
}

}  // namespace

class TestGapless : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
    }

    void cleanupTestCase() { UnloadBladeEnc(); }

    // Whole files, and files stopped after 20 chunks: the length is that of the samples
    // encoded, to the sample.
    void decodesToExactlyTheSamplesEncoded_data()
    {
        QTest::addColumn<Mode>("m");
        QTest::addColumn<int>("stopAfter");
        QTest::newRow("VBR 2 stereo 44100") << mode(2, 44100, 2, 160, false) << 0;
        QTest::newRow("VBR 0 mono 32000") << mode(1, 32000, 0, 160, false) << 0;
        QTest::newRow("VBR 9 stereo 48000") << mode(2, 48000, 9, 160, false) << 0;
        QTest::newRow("info frame at 128 mono 44100") << mode(1, 44100, -1, 128, true) << 0;
        QTest::newRow("info frame at 320 stereo 48000") << mode(2, 48000, -1, 320, true) << 0;
        QTest::newRow("VBR 2 aborted half-way") << mode(2, 44100, 2, 160, false) << 20;
        QTest::newRow("info frame at 160 aborted half-way") << mode(2, 32000, -1, 160, true) << 20;
    }
    void decodesToExactlyTheSamplesEncoded()
    {
        QFETCH(Mode, m);
        QFETCH(int, stopAfter);
        const QString wav = dir_.filePath(QStringLiteral("in.wav"));
        const QString mp3 = dir_.filePath(QStringLiteral("out.mp3"));
        // About 1.1 s: 43 chunks and a part chunk.
        const int samples = int(m.rate + m.rate / 10) + 333;
        QVERIFY(writeFile(wav, plainWave(Format{1, uint16_t(m.channels), m.rate, 16}, sinePcm(uint16_t(m.channels), m.rate, samples))));
        StoppingSink sink(stopAfter);
        EncodeConfig config;
        applyMode(config, m);

        const EncodeOutcome outcome = EncodeRecording(wav, mp3, config, sink);

        QCOMPARE(int(outcome.Outcome), int(stopAfter ? EncodeOutcome::Aborted : EncodeOutcome::Done));
        QCOMPARE(sink.warnings, QStringList());
        const int64_t encoded = stopAfter ? int64_t(stopAfter) * 1152 : samples;
        QCOMPARE(mpg123Samples(mp3, m.channels), encoded);
        QCOMPARE(ffprobeSamples(mp3), encoded);
        // ffprobe's duration is that of the audio frames that the info frame counts.
        const QByteArray bytes = readFile(mp3);
        QVERIFY(hasInfoFrame(bytes));
        const int frames = audioFrames(bytes);
        QVERIFY(frames > 0);
        QCOMPARE(ffprobeDuration(mp3), QString::number(double(frames) * 1152 / m.rate, 'f', 6));
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestGapless)
#include "tst_encoder_gapless.moc"
