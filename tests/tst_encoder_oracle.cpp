// The encoding core with the real encoder library, byte for byte against the lame
// command line.
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "messageboxrecorder.h"
#include "recordings.h"
#include "riffchunks.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <numeric>

using namespace wavefixture;
using namespace lameoracle;
using recordings::Recording;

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
    const EncodeOutcome outcome = EncodeRecording(input, output, Config, host);
    if (outcome.Outcome != EncodeOutcome::Done)
        QuietHost::show(outcome.Message);
}

// The samples of a WAVE file, found by walking its chunks.
QByteArray samplesOf(const QByteArray &wave)
{
    QByteArray samples;
    int headersLeft = audio::MaxChunks;
    audio::WalkRiffChunks(12, wave.size(), audio::ReadAtBytes(wave), headersLeft, [&](const audio::RiffChunk &chunk) {
        if (chunk.Id != "data")
            return true;
        samples = wave.mid(int(chunk.bodyOffset()), int(chunk.Size));
        return false;
    });
    return samples;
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
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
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

    // Every kind of file with integer samples, made by a real writer, through the core:
    // the same bytes as lame on the same file. The recordings are the catalogue's: 1.3 s of
    // a tone in each channel at the depth of the row's raw samples, so that every bit of
    // the deeper formats carries sound.
    void everyIntegerKindSameBytesAsTheCommandLine_data()
    {
        QTest::addColumn<Recording>("recording");
        QTest::addColumn<Mode>("m");
        for (const Recording &r : recordings::all())
            if (r.sameAsLame) {
                const recordings::LameMode &e = *r.sameAsLame;
                QTest::newRow(qPrintable(r.name))
                    << r << withFlags(mode(r.raw.channels, uint32_t(r.raw.rate), e.vbr, e.bitrate, e.infoFrame),
                                      e.isPrivate, e.copyright, e.original);
            }
    }
    void everyIntegerKindSameBytesAsTheCommandLine()
    {
        QFETCH(Recording, recording);
        QFETCH(Mode, m);
        const QString in = recordings::make(recording, dir_.path(), recording.raw.rate * 13 / 10);
        QVERIFY(!in.isEmpty());
        applyMode(Config, m);
        QuietHost host;
        platform::MessageBoxRecorder boxes;
        const QString ours = in + QStringLiteral(".mp3");

        EncodeFile(host, in, ours);

        QCOMPARE(boxes.boxes.size(), 0);
        QCOMPARE(host.status, QStringLiteral("Done."));
        const QByteArray expected = oracle(m, in, dir_.filePath(QStringLiteral("lame.mp3")));
        QVERIFY(!expected.isEmpty());
        const QByteArray actual = readFile(ours);
        QCOMPARE(actual.size(), expected.size());
        QVERIFY(actual == expected);
    }

    // Two 24-bit files that differ only in the lowest byte of each sample encode to two
    // different MP3 files, each the one lame writes: the byte is not cut on the way.
    void lowestByteOfTwentyFourBitsMatters()
    {
        const QString a = dir_.filePath(QStringLiteral("a24.wav"));
        const QString b = dir_.filePath(QStringLiteral("b24.wav"));
        QCOMPARE(spawn::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "24", "-t", "wavpcm", a, "synth", "1.2",
                                    "sine", "440", "sine", "660", "gain", "-6"}),
                 0);
        QByteArray wave = readFile(a);
        const int data = int(wave.indexOf("data")) + 8;
        QVERIFY(data > 8);
        for (int i = data; i + 2 < wave.size(); i += 3)
            wave[i] = char(wave[i] ^ 0x5A);
        QVERIFY(writeFile(b, wave));
        const Mode m = mode(2, 44100, -1, 320, false);
        applyMode(Config, m);
        QuietHost host;
        platform::MessageBoxRecorder boxes;
        EncodeFile(host, a, a + QStringLiteral(".mp3"));
        EncodeFile(host, b, b + QStringLiteral(".mp3"));
        QCOMPARE(boxes.boxes.size(), 0);
        const QByteArray fromA = readFile(a + QStringLiteral(".mp3"));
        const QByteArray fromB = readFile(b + QStringLiteral(".mp3"));
        QVERIFY(!fromA.isEmpty());
        QVERIFY(fromA != fromB);
        QVERIFY(fromA == oracle(m, a, dir_.filePath(QStringLiteral("lame-a.mp3"))));
        QVERIFY(fromB == oracle(m, b, dir_.filePath(QStringLiteral("lame-b.mp3"))));
    }

    // Float and lossy files reach the encoder at their own level: the decoded MP3 has the
    // peak and RMS of the MP3 made from the same music as a 24-bit file, within 0.1 dB,
    // at -20 dBFS and near full scale; peaks above full scale stay above it.
    void floatAndLossyFilesKeepTheirLevel_data()
    {
        QTest::addColumn<QStringList>("codec");  // ffmpeg's output options
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<Mode>("m");
        const QStringList f32{"-c:a", "pcm_f32le"};
        const QStringList f64{"-c:a", "pcm_f64le"};
        const QStringList vorbis{"-c:a", "libvorbis", "-q:a", "10"};
        const QStringList opus{"-c:a", "libopus", "-b:a", "256k"};
        QTest::newRow("32-bit float at -20 dBFS") << f32 << "f32.wav" << 44100 << 0.1 << mode(2, 44100, -1, 160, false);
        QTest::newRow("64-bit float near full scale, VBR 2") << f64 << "f64.wav" << 48000 << 0.97
                                                             << mode(2, 48000, 2, 160, false);
        QTest::newRow("32-bit float at -20 dBFS, 96000 resampled") << f32 << "f32-96.wav" << 96000 << 0.1
                                                                   << mode(1, 96000, -1, 128, false);
        QTest::newRow("Ogg Vorbis at -20 dBFS") << vorbis << "v.ogg" << 44100 << 0.1 << mode(2, 44100, -1, 160, false);
        QTest::newRow("Ogg Vorbis near full scale") << vorbis << "v0.ogg" << 44100 << 0.9
                                                    << mode(2, 44100, -1, 192, true);
        QTest::newRow("Ogg Opus at -20 dBFS") << opus << "o.opus" << 48000 << 0.1 << mode(2, 48000, -1, 160, false);
        QTest::newRow("Ogg Opus near full scale") << opus << "o0.opus" << 48000 << 0.9 << mode(1, 48000, 4, 160, false);
        QTest::newRow("32-bit float peaking at 1.5") << f32 << "loud.wav" << 44100 << 1.5 << mode(2, 44100, -1, 192, false);
    }
    void floatAndLossyFilesKeepTheirLevel()
    {
        QFETCH(QStringList, codec);
        QFETCH(QString, file);
        QFETCH(int, rate);
        QFETCH(double, amplitude);
        QFETCH(Mode, m);
        const auto write = [&](const QString &path, const QStringList &options, double a) {
            // Made with the row's channels: ffmpeg would mix two channels into one at
            // another level for integer than for float output.
            const QString tone = QStringLiteral("%1*sin(2*PI*1000*t)").arg(a);
            const QString tones = (m.channels == 2 ? tone + QStringLiteral("|%1*sin(2*PI*1500*t)").arg(a) : tone)
                                  + QStringLiteral(":s=%1:d=2").arg(rate);
            return spawn::run("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                    QStringLiteral("aevalsrc=") + tones}
                                            + options + QStringList{path});
        };
        const QString in = dir_.filePath(file);
        QCOMPARE(write(in, codec, amplitude), 0);
        applyMode(Config, m);
        QuietHost host;
        platform::MessageBoxRecorder boxes;
        EncodeFile(host, in, in + QStringLiteral(".mp3"));
        QCOMPARE(boxes.boxes.size(), 0);
        const Level level = levelOf(decodeToFloat(in + QStringLiteral(".mp3")));
        if (amplitude > 1) {
            qInfo("peaking at %.2f: peak %.3f RMS %.3f dBFS", amplitude, level.peakDb, level.rmsDb);
            QVERIFY(level.peakDb > 20 * std::log10(1.25));
            QVERIFY(std::fabs(level.rmsDb - (20 * std::log10(amplitude) - 3.0103)) < 0.5);
            return;
        }
        // The same music as 24-bit integers: the file itself decoded and converted by ffmpeg,
        // so that a lossy codec's own change of the level counts for both.
        const QString ints = dir_.filePath(file + QStringLiteral(".s24.wav"));
        QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-y", "-i", in, "-c:a", "pcm_s24le", ints}), 0);
        EncodeFile(host, ints, ints + QStringLiteral(".mp3"));
        QCOMPARE(boxes.boxes.size(), 0);
        const Level reference = levelOf(decodeToFloat(ints + QStringLiteral(".mp3")));
        qInfo("%s: peak %.3f RMS %.3f dBFS; from 24 bits: peak %.3f RMS %.3f dBFS", qPrintable(file), level.peakDb,
              level.rmsDb, reference.peakDb, reference.rmsDb);
        QVERIFY(std::fabs(level.peakDb - reference.peakDb) < 0.1);
        QVERIFY(std::fabs(level.rmsDb - reference.rmsDb) < 0.1);
    }

    // A FLAC file cut short promises more frames than it holds: the MP3 holds what could
    // be decoded, flushed and closed, and the file ends with a box naming it instead of
    // "Done.". A damaged frame in the middle ends it the same way.
    void flacWhoseSamplesStopEarly_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut in the middle") << true;
        QTest::newRow("a frame overwritten") << false;
    }
    void flacWhoseSamplesStopEarly()
    {
        QFETCH(bool, cut);
        const QString whole = dir_.filePath(QStringLiteral("whole.flac"));
        const QString in = dir_.filePath(QStringLiteral("damaged.flac"));
        QCOMPARE(spawn::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", whole, "synth", "3", "sine", "440",
                                    "sine", "660", "synth", "3", "whitenoise", "amod", "0.02"}),
                 0);
        QByteArray flac = readFile(whole);
        if (cut)
            flac.truncate(flac.size() / 2);
        else
            flac.replace(flac.size() / 2, 4000, QByteArray(4000, '\xA5'));
        QVERIFY(writeFile(in, flac));
        applyMode(Config, mode(2, 44100, -1, 128, false));
        Config.WriteTags = false;  // sox signs its FLAC files with a comment
        QuietHost host;
        const QString ours = dir_.filePath(QStringLiteral("damaged.mp3"));

        const EncodeOutcome outcome = EncodeRecording(in, ours, Config, host);

        QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Failed));
        QCOMPARE(outcome.Message.Text, in + QStringLiteral(":\rThe samples end early: the file is damaged or was cut."));
        QCOMPARE(outcome.Message.Title, QStringLiteral("Sorvane MP3 Error"));
        QCOMPARE(host.status, QStringLiteral("Closing encoding stream..."));
        // What was decoded is there, as whole frames: about half the music when cut.
        const QByteArray mp3 = readFile(ours);
        QVERIFY(frameLength(mp3, 0) > 0);
        if (cut)
            QVERIFY(mp3.size() > 128000 / 8 * 1.2 && mp3.size() < 128000 / 8 * 1.8);
    }

    // The batch counts input bytes: a compressed file hands out its size in even steps,
    // one per chunk, and in all exactly its size; its gauge moves by frames.
    void compressedFilesMoveTheCountEvenly()
    {
        // Two seconds of 24-bit stereo at 48 kHz.
        const QString in = recordings::make(recordings::named(QStringLiteral("FLAC 24-bit stereo 48000")), dir_.path(),
                                            96000);
        QVERIFY(!in.isEmpty());
        struct CountingHost : QuietHost {
            std::vector<int64_t> steps;
            std::vector<int> percents;
            void Consumed(int64_t units, int percent) override
            {
                steps.push_back(units);
                percents.push_back(percent);
            }
        } host;
        applyMode(Config, mode(2, 48000, -1, 192, false));
        QCOMPARE(int(EncodeRecording(in, in + QStringLiteral(".mp3"), Config, host).Outcome), int(EncodeOutcome::Done));
        const int64_t size = QFileInfo(in).size();
        QCOMPARE(std::accumulate(host.steps.begin(), host.steps.end(), int64_t(0)), size);
        // 96,000 frames in chunks of 1,152: 83 full chunks and a last one of 384 frames.
        QCOMPARE(int(host.steps.size()), 84);
        const int64_t full = host.steps.front();
        for (size_t i = 0; i + 1 < host.steps.size(); ++i)
            QVERIFY(std::abs(host.steps[i] - full) <= 1);
        QVERIFY(std::abs(host.steps.back() - full / 3) <= 1);
        QCOMPARE(host.percents[41], 50);
        QCOMPARE(host.percents.back(), 100);
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestOracle)
#include "tst_encoder_oracle.moc"
