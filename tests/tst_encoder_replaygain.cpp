// ReplayGain written by the encoding core: each MP3 file's track gain and peak, measured
// as it decodes, against what loudgain finds for the same file, and everything else the
// file holds byte for byte as without ReplayGain.
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "loudgainoracle.h"
#include "quietsink.h"
#include "replaygain.h"
#include "spawnprocess.h"
#include "trackmeter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using lameoracle::id3v2Length;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The frames of the ID3v2.3 tag at the start of `mp3`, up to its room: the bytes between
// the header and the first zero byte where a frame would start.
QByteArray framesOf(const QByteArray &mp3)
{
    const int end = id3v2Length(mp3);
    int at = 10;
    while (at + 10 <= end && mp3[at] != '\0') {
        const int size = int(uint8_t(mp3[at + 4])) << 24 | int(uint8_t(mp3[at + 5])) << 16
                         | int(uint8_t(mp3[at + 6])) << 8 | int(uint8_t(mp3[at + 7]));
        at += 10 + size;
    }
    return mp3.mid(10, at - 10);
}

}  // namespace

class TestEncoderReplayGain : public QObject {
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

    // Each row: an input that sox (or ffmpeg) makes, and the mode. The track frames hold
    // loudgain's figures for the finished MP3 file (gain within 0.05 dB, peak within
    // 0.5 %), and with ReplayGain off the same input gives the same audio, info frame,
    // ID3v1 tag and tag frames: only the room and the TXXX frames in it differ.
    void trackGainMatchesLoudgain_data()
    {
        QTest::addColumn<QStringList>("make");  // the sox command after "sox -n", or ffmpeg's
        QTest::addColumn<int>("vbr");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<bool>("infoFrame");
        QTest::addColumn<QString>("title");
        QTest::newRow("quiet pink noise, CBR 160")
            << QStringList{"-r", "44100", "-c", "2", "-b", "16", "IN", "synth", "6", "pinknoise", "gain", "-32"} << -1
            << 160 << false << QString();
        QTest::newRow("loud tones, CBR 128 with the info frame, a title")
            << QStringList{"-r", "44100", "-c", "2", "-b", "16", "IN", "synth", "6", "sine", "440", "sine", "2500",
                           "gain", "-1"}
            << -1 << 128 << true << QStringLiteral("Loud");
        QTest::newRow("mono, VBR 2")
            << QStringList{"-r", "44100", "-c", "1", "-b", "16", "IN", "synth", "6", "pinknoise", "tremolo", "3", "60",
                           "gain", "-12"}
            << 2 << 160 << true << QStringLiteral("Mono");
        QTest::newRow("96 kHz 24-bit, VBR 4")
            << QStringList{"-r", "96000", "-c", "2", "-b", "24", "IN", "synth", "5", "brownnoise", "gain", "-6"} << 4
            << 160 << true << QString();
        QTest::newRow("48 kHz, CBR 320, bright noise")
            << QStringList{"-r", "48000", "-c", "2", "-b", "16", "IN", "synth", "5", "whitenoise", "gain", "-10"} << -1
            << 320 << false << QStringLiteral("Bright");
        QTest::newRow("float above full scale, CBR 192")
            << QStringList{"-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", "IN", "synth", "5", "sine",
                           "300", "sine", "1700", "gain", "+4"}
            << -1 << 192 << false << QString();
    }
    void trackGainMatchesLoudgain()
    {
        QFETCH(QStringList, make);
        QFETCH(int, vbr);
        QFETCH(int, bitrate);
        QFETCH(bool, infoFrame);
        QFETCH(QString, title);
        const QString in = dir_.filePath(QStringLiteral("in.wav"));
        QFile::remove(in);
        make.replace(int(make.indexOf(QStringLiteral("IN"))), in);
        QCOMPARE(spawn::run(QStringLiteral("sox"), QStringList{"-n"} + make), 0);
        if (!title.isEmpty()) {
            // A title in the WAVE file's INFO list, as ffmpeg writes it.
            const QString tagged = dir_.filePath(QStringLiteral("tagged.wav"));
            QCOMPARE(spawn::run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", in, "-c", "copy", "-metadata",
                                                          "title=" + title, tagged}),
                     0);
            QVERIFY(QFile::remove(in) && QFile::rename(tagged, in));
        }

        EncodeConfig config;
        config.Vbr = vbr;
        config.Bitrate = bitrate;
        config.InfoFrame = infoFrame;
        const QString plain = dir_.filePath(QStringLiteral("plain.mp3"));
        const QString gained = dir_.filePath(QStringLiteral("gained.mp3"));
        QuietSink sink;
        QCOMPARE(EncodeRecording(in, plain, config, sink).Outcome, EncodeOutcome::Done);
        config.ReplayGain = 1;
        const EncodeOutcome outcome = EncodeRecording(in, gained, config, sink);
        QCOMPARE(outcome.Outcome, EncodeOutcome::Done);
        QVERIFY2(sink.warnings.isEmpty(), qPrintable(sink.warnings.join('\n')));
        QVERIFY(outcome.Loudness);

        // The figures, against loudgain's for the same file.
        const QMap<QString, QString> texts = loudgainoracle::replayGainTexts(gained);
        QCOMPARE(texts.keys(), QStringList({"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK"}));
        const QMap<QString, loudgainoracle::Figures> oracle = loudgainoracle::measure({gained}, false);
        QVERIFY(oracle.contains(gained));
        const double gain = loudgainoracle::gainOf(texts.value("REPLAYGAIN_TRACK_GAIN"));
        const double peak = texts.value("REPLAYGAIN_TRACK_PEAK").toDouble();
        QVERIFY2(std::abs(gain - oracle[gained].gain) <= 0.05,
                 qPrintable(QStringLiteral("gain %1, loudgain %2").arg(gain).arg(oracle[gained].gain)));
        QVERIFY2(std::abs(peak - oracle[gained].peak) <= 0.005 * oracle[gained].peak,
                 qPrintable(QStringLiteral("peak %1, loudgain %2").arg(peak).arg(oracle[gained].peak)));
        QCOMPARE(texts.value("REPLAYGAIN_TRACK_GAIN"), loudness::GainText(loudness::ReferenceLufs - outcome.Loudness->loudness()));
        QCOMPARE(texts.value("REPLAYGAIN_TRACK_PEAK"), loudness::PeakText(outcome.Loudness->truePeak()));

        // Everything else as without ReplayGain.
        const QByteArray a = readAll(plain), b = readAll(gained);
        const int tagA = id3v2Length(a), tagB = id3v2Length(b);
        QVERIFY(tagB > 0);
        QVERIFY(a.mid(tagA) == b.mid(tagB));
        const QByteArray framesA = framesOf(a), framesB = framesOf(b);
        if (tagA > 0)
            QVERIFY(framesB.startsWith(framesA));
        // With room, lame's own frames come first (TSSE at least), then the two TXXX frames.
        QVERIFY(framesB.startsWith("TSSE"));
        QCOMPARE(framesB.count("TXXX"), 2);
    }

    // A silent file has no loudness to bring to the reference: it gets no frames, and no
    // warning; its tag keeps the room.
    void silenceGetsNoFrames()
    {
        const QString in = dir_.filePath(QStringLiteral("silence.wav"));
        QCOMPARE(spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", in, "trim", "0", "3"}), 0);
        EncodeConfig config;
        config.ReplayGain = 1;
        const QString out = dir_.filePath(QStringLiteral("silence.mp3"));
        QuietSink sink;
        const EncodeOutcome outcome = EncodeRecording(in, out, config, sink);
        QCOMPARE(outcome.Outcome, EncodeOutcome::Done);
        QVERIFY(sink.warnings.isEmpty());
        QVERIFY(loudgainoracle::replayGainTexts(out).isEmpty());
        QVERIFY(std::isinf(outcome.Loudness->loudness()));
        const QByteArray mp3 = readAll(out);
        QCOMPARE(mp3.mid(id3v2Length(mp3) - int(ReplayGainRoom), int(ReplayGainRoom)), QByteArray(int(ReplayGainRoom), '\0'));
    }

    // A stop while the file is measured ends it as aborted, without frames; the MP3 file
    // is whole.
    void stopWhileMeasuring()
    {
        const QString in = dir_.filePath(QStringLiteral("stop.wav"));
        QCOMPARE(spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", in, "synth", "4",
                                                    "pinknoise", "gain", "-10"}),
                 0);
        class StopWhenMeasuring : public QuietSink {
        public:
            bool measuring = false;
            void Status(const QString &text) override { measuring = text == QStringLiteral("Measuring loudness..."); }
            bool WaitWhilePausedThenAskStop() override { return measuring; }
        } sink;
        EncodeConfig config;
        config.ReplayGain = 2;
        const QString out = dir_.filePath(QStringLiteral("stop.mp3"));
        const EncodeOutcome outcome = EncodeRecording(in, out, config, sink);
        QCOMPARE(outcome.Outcome, EncodeOutcome::Aborted);
        QVERIFY(!outcome.Loudness);
        QVERIFY(loudgainoracle::replayGainTexts(out).isEmpty());
        QVERIFY(sink.warnings.isEmpty());
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestEncoderReplayGain)
#include "tst_encoder_replaygain.moc"
