// Recordings of 3 to 8 channels, mixed down to stereo after the decoder as `ffmpeg -ac 2`
// mixes them: each MP3 has the peak and RMS, within 0.1 dB, of the program's own MP3 of
// ffmpeg's stereo mix as 32-bit floats. Files of more channels are refused as before.
#include "audioreader.h"
#include "bladeencbinding.h"
#include "checkinputfile.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "quietsink.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace lameoracle;

namespace {

// A tone of its own on each channel of `layout` (an ffmpeg channel layout name).
QString tones(int channels, const QString &layout, int rate)
{
    QStringList each;
    for (int c = 0; c < channels; ++c)
        each << QStringLiteral("0.3*sin(2*PI*%1*t)").arg(300 + 170 * c);
    return QStringLiteral("aevalsrc=%1:c=%2:s=%3:d=2").arg(each.join(QLatin1Char('|')), layout).arg(rate);
}

}  // namespace

class TestMixdown : public QObject {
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

    void likeFfmpegsStereoMix_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("layout");   // as ffmpeg writes it; empty: a file that names none
        QTest::addColumn<QStringList>("codec");  // ffmpeg's output options
        QTest::addColumn<QString>("file");
        QTest::addColumn<quint64>("mask");     // the channel mask the reader finds
        QTest::newRow("5.1 WAVE with a channel mask") << 6 << "5.1" << QStringList{"-c:a", "pcm_s24le"}
                                                      << "surround.wav" << quint64(0x3F);
        QTest::newRow("5.1 FLAC") << 6 << "5.1" << QStringList{"-c:a", "flac", "-sample_fmt", "s32"}
                                  << "surround.flac" << quint64(0);
        QTest::newRow("4 channels, WAVE") << 4 << "quad" << QStringList{"-c:a", "pcm_s16le"} << "quad.wav"
                                          << quint64(0x33);
        QTest::newRow("7.1 WAVE of 32-bit floats") << 8 << "7.1" << QStringList{"-c:a", "pcm_f32le"} << "7.1.wav"
                                                   << quint64(0x63F);
        QTest::newRow("AC-3 5.1") << 6 << "5.1" << QStringList{"-c:a", "ac3", "-b:a", "448k"} << "surround.ac3"
                                  << quint64(0x60F);  // the decoder names the surrounds as side speakers
        QTest::newRow("E-AC-3 5.1") << 6 << "5.1" << QStringList{"-c:a", "eac3", "-b:a", "384k"} << "surround.eac3"
                                    << quint64(0x60F);
        QTest::newRow("AAC 5.1 in M4A") << 6 << "5.1" << QStringList{"-c:a", "aac", "-b:a", "384k"} << "surround.m4a"
                                        << quint64(0x3F);
        QTest::newRow("4 channels, WavPack") << 4 << "quad" << QStringList{"-c:a", "wavpack"} << "quad.wv"
                                             << quint64(0x33);
        QTest::newRow("3 channels, plain WAVE without a mask") << 3 << "" << QStringList() << "three.wav"
                                                               << quint64(0);
    }
    void likeFfmpegsStereoMix()
    {
        QFETCH(int, channels);
        QFETCH(QString, layout);
        QFETCH(QStringList, codec);
        QFETCH(QString, file);
        QFETCH(quint64, mask);
        const QString in = dir_.filePath(file);
        if (layout.isEmpty()) {
            // A format-tag-1 WAVE file of 16-bit samples, which names no speakers.
            QByteArray raw;
            QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", tones(channels, "3.0", 44100), "-f",
                                           "s16le", "-"},
                                &raw),
                     0);
            QVERIFY(wavefixture::writeFile(in, wavefixture::plainWave(wavefixture::Format{1, uint16_t(channels), 44100, 16}, raw)));
        } else {
            QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", tones(channels, layout, 48000)}
                                              + codec + QStringList{in}),
                     0);
        }

        {
            const audio::AudioReader reader = audio::AudioReader::open(in);
            QCOMPARE(reader.verdict(), audio::Verdict::Opened);
            QCOMPARE(reader.info().Channels, 2);
            QCOMPARE(reader.info().SourceChannels, channels);
            QCOMPARE(reader.info().Samples, audio::SampleKind::Float);
            QCOMPARE(quint64(reader.info().ChannelMask), mask);
        }
        QVERIFY(CheckInputFile(in, LimitsOfLoadedLibrary()).Accepted());

        // ffmpeg's own mix, as 32-bit floats, which the program encodes at their level.
        const QString mixed = in + QStringLiteral(".ffmpeg-stereo.wav");
        QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-y", "-i", in, "-ac", "2", "-c:a", "pcm_f32le", mixed}), 0);
        EncodeConfig config;
        config.Bitrate = 192;
        QuietSink sink;
        const EncodeOutcome outcome = EncodeRecording(in, in + QStringLiteral(".mp3"), config, sink);
        QVERIFY2(outcome.Outcome == EncodeOutcome::Done, qPrintable(outcome.Message.Text));
        QCOMPARE(int(EncodeRecording(mixed, mixed + QStringLiteral(".mp3"), config, sink).Outcome),
                 int(EncodeOutcome::Done));
        QVERIFY(sink.warnings.isEmpty());
        const std::vector<float> ours = decodeToFloat(in + QStringLiteral(".mp3"));
        const std::vector<float> theirs = decodeToFloat(mixed + QStringLiteral(".mp3"));
        QCOMPARE(ours.size(), theirs.size());
        const Level level = levelOf(ours);
        const Level reference = levelOf(theirs);
        qInfo("%s: peak %.3f RMS %.3f dBFS; ffmpeg's mix: peak %.3f RMS %.3f dBFS", qPrintable(file), level.peakDb,
              level.rmsDb, reference.peakDb, reference.rmsDb);
        QVERIFY(std::fabs(level.peakDb - reference.peakDb) < 0.1);
        QVERIFY(std::fabs(level.rmsDb - reference.rmsDb) < 0.1);
    }

    // Nine channels are more than are mixed down: refused when added, with the text of
    // old, and by the encoder as an unsupported file.
    void moreThanEightChannelsAreRefused()
    {
        const QString in = dir_.filePath(QStringLiteral("nine.wav"));
        QVERIFY(wavefixture::writeFile(
            in, wavefixture::plainWave(wavefixture::Format{1, 9, 44100, 16}, QByteArray(9 * 2 * 4410, '\0'))));
        QCOMPARE(audio::AudioReader::open(in).verdict(), audio::Verdict::UnsupportedChannels);
        const InputFileCheck check = CheckInputFile(in, LimitsOfLoadedLibrary());
        QCOMPARE(int(check.Verdict), int(InputCheck::UnsupportedChannels));
        QCOMPARE(check.WarningText, QStringLiteral("Unsupported wave format.(has to be PCM, Mono or Stereo)"));
        QuietSink sink;
        const EncodeOutcome outcome = EncodeRecording(in, in + QStringLiteral(".mp3"), EncodeConfig(), sink);
        QCOMPARE(outcome.Message.Text, in + QStringLiteral(":\rUnsupported wave file."));
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestMixdown)
#include "tst_encoder_mixdown.moc"
