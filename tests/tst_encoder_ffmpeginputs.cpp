// Recordings that FFmpeg's libraries read, each made by ffmpeg itself: integer codecs
// (ALAC) give exactly lame's MP3 of ffmpeg's decode as integers of the codec's depth, with
// the tags the container holds; float and lossy codecs (AAC) exactly the program's own MP3
// of ffmpeg's decode as 32-bit floats, so that length and level are what ffmpeg decodes.
// Files that are no sound, protected or damaged are refused, and nothing hangs.
#include "audioreader.h"
#include "bladeencbinding.h"
#include "checkinputfile.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "quietsink.h"
#include "spawnprocess.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lameoracle;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two seconds and a bit of a tone on each channel, as ffmpeg's generator makes it.
QStringList tone(int rate, int channels)
{
    const QString each = QStringLiteral("0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)");
    return {"-f", "lavfi", "-i",
            QStringLiteral("aevalsrc=%1:s=%2:d=2.3").arg(channels == 2 ? each : each.section('|', 0, 0)).arg(rate)};
}

}  // namespace

class TestFfmpegInputs : public QObject {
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

    void kinds_data()
    {
        QTest::addColumn<QStringList>("make");     // ffmpeg's options after the input
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("format");       // as the reader names the codec
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("decodeAs");     // ffmpeg's codec for the oracle's WAVE file
        QTest::addColumn<Mode>("m");
        QTest::newRow("ALAC 16-bit in M4A") << QStringList{"-c:a", "alac", "-sample_fmt", "s16p"} << "alac16.m4a"
                                            << 44100 << 2 << "ALAC" << "16" << "pcm_s16le"
                                            << mode(2, 44100, -1, 160, false);
        QTest::newRow("ALAC 24-bit in M4A, VBR") << QStringList{"-c:a", "alac", "-sample_fmt", "s32p"}
                                                 << "alac24.m4a" << 48000 << 2 << "ALAC" << "24" << "pcm_s24le"
                                                 << mode(2, 48000, 2, 160, false);
        QTest::newRow("ALAC 16-bit mono at 96 kHz") << QStringList{"-c:a", "alac", "-sample_fmt", "s16p"}
                                                    << "alac96.m4a" << 96000 << 1 << "ALAC" << "16" << "pcm_s16le"
                                                    << mode(1, 96000, -1, 128, true);
        QTest::newRow("AAC in M4A at 44.1 kHz") << QStringList{"-c:a", "aac", "-b:a", "256k"} << "aac44.m4a" << 44100
                                                << 2 << "AAC" << "32 (float)" << "pcm_f32le"
                                                << mode(2, 44100, -1, 192, false);
        QTest::newRow("AAC in M4A at 48 kHz, mono, VBR") << QStringList{"-c:a", "aac", "-b:a", "128k"} << "aac48.m4a"
                                                         << 48000 << 1 << "AAC" << "32 (float)" << "pcm_f32le"
                                                         << mode(1, 48000, 4, 160, false);
        QTest::newRow("the sound of an MP4 video")
            << QStringList{"-f", "lavfi", "-i", "testsrc=s=64x48:d=2.3", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"}
            << "video.mp4" << 44100 << 2 << "AAC" << "32 (float)" << "pcm_f32le" << mode(2, 44100, -1, 160, true);
    }
    void kinds()
    {
        QFETCH(QStringList, make);
        QFETCH(QString, file);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QString, format);
        QFETCH(QString, bits);
        QFETCH(QString, decodeAs);
        QFETCH(Mode, m);
        const QString in = dir_.filePath(file);
        QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + tone(rate, channels) + make + QStringList{in}),
                 0);
        {
            const audio::AudioReader reader = audio::AudioReader::open(in);
            QCOMPARE(reader.verdict(), audio::Verdict::Opened);
            QCOMPARE(reader.info().Kind, audio::Container::Mp4);
            QCOMPARE(reader.info().Format, format);
            QCOMPARE(reader.info().Bits, bits);
            QCOMPARE(reader.info().SampleRate, rate);
            QCOMPARE(reader.info().Channels, channels);
        }
        QVERIFY(CheckInputFile(in, LimitsOfLoadedLibrary()).Accepted());

        // ffmpeg's own decode, at the codec's depth or as floats.
        const QString wav = in + QStringLiteral(".wav");
        QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-y", "-i", in, "-vn", "-c:a", decodeAs, wav}), 0);
        EncodeConfig config;
        applyMode(config, m);
        QuietSink sink;
        const EncodeOutcome outcome = EncodeRecording(in, in + QStringLiteral(".mp3"), config, sink);
        QVERIFY2(outcome.Outcome == EncodeOutcome::Done, qPrintable(outcome.Message.Text));
        QVERIFY(sink.warnings.isEmpty());
        const QByteArray ours = readAll(in + QStringLiteral(".mp3"));
        QByteArray expected;
        if (decodeAs == QLatin1String("pcm_f32le")) {
            QCOMPARE(int(EncodeRecording(wav, wav + QStringLiteral(".mp3"), config, sink).Outcome),
                     int(EncodeOutcome::Done));
            expected = readAll(wav + QStringLiteral(".mp3"));
        } else {
            expected = runLame(wideLameArgs(m), wav, wav + QStringLiteral(".lame.mp3"));
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ours.size(), expected.size());
        QVERIFY(ours == expected);
    }

    // The container's texts reach the MP3 as lame writes them for the texts ffprobe shows.
    void tagsOfAnM4a()
    {
        const QString in = dir_.filePath(QStringLiteral("tagged.m4a"));
        QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + tone(44100, 2)
                                          + QStringList{"-c:a", "alac", "-sample_fmt", "s16p", "-metadata",
                                                        "title=Tōkyō Nights", "-metadata", "artist=The Band",
                                                        "-metadata", "album=Roads", "-metadata", "date=2004",
                                                        "-metadata", "comment=Live", "-metadata", "genre=Rock",
                                                        "-metadata", "track=3/12", in}),
                 0);
        QByteArray shown;
        QCOMPARE(spawn::run("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", in}, &shown),
                 0);
        const auto tag = [&shown](const char *key) {
            for (const QByteArray &line : shown.split('\n'))
                if (line.startsWith(QByteArray("TAG:") + key + '='))
                    return QString::fromUtf8(line.mid(int(qstrlen(key)) + 5));
            return QString();
        };
        const InputTags texts = lameoracle::texts(tag("title"), tag("artist"), tag("album"), tag("date"), tag("comment"),
                                                  tag("track"), tag("genre"));
        QCOMPARE(texts.Title, QStringLiteral("Tōkyō Nights"));
        QCOMPARE(texts.TrackNumber, QStringLiteral("3/12"));

        const Mode m = mode(2, 44100, -1, 160, false);
        EncodeConfig config;
        applyMode(config, m);
        QuietSink sink;
        QCOMPARE(int(EncodeRecording(in, in + QStringLiteral(".mp3"), config, sink).Outcome), int(EncodeOutcome::Done));
        const QString wav = in + QStringLiteral(".wav");
        QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-y", "-i", in, "-map_metadata", "-1", "-c:a", "pcm_s16le", wav}),
                 0);
        const QByteArray expected = runLameUtf8(wideLameArgs(m) + tagArgs(texts), wav, wav + QStringLiteral(".mp3"));
        QVERIFY(!expected.isEmpty());
        QVERIFY(readAll(in + QStringLiteral(".mp3")) == expected);
    }

    // Refused when added, each with its box, and by the encoder; none of them hangs.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("make");  // ffmpeg's options; empty: the bytes
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("keep");          // bytes kept of the made file; 0 all
        QTest::addColumn<QString>("text");
        const QString invalid = QStringLiteral("Invalid wave file.");
        const QStringList aac{"-c:a", "aac"};
        QTest::newRow("a video with no sound")
            << QStringList{"-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-c:v", "mpeg4"} << QByteArray() << 0 << invalid;
        QTest::newRow("an encrypted MP4")
            << tone(44100, 2) + aac + QStringList{"-encryption_scheme", "cenc-aes-ctr", "-encryption_key",
                                                  "76a6c65c5ea762046bd749a2e632ccbb", "-encryption_kid",
                                                  "a7e61c373e219033c21091fa607bf3b8"}
            << QByteArray() << 0 << QStringLiteral("Unsupported sample format. (the file is protected)");
        QTest::newRow("an MP4 cut before its index")
            << tone(44100, 2) + aac << QByteArray() << 2000 << invalid;
        QTest::newRow("random bytes after an ftyp box")
            << QStringList() << QByteArray("\0\0\0\x18" "ftypM4A \0\0\0\0M4A isom", 24) + QByteArray(4000, '\x5a')
            << 0 << invalid;
        QTest::newRow("an MP4 of MP3 sound, a codec not taken here")
            << tone(44100, 2) + QStringList{"-c:a", "libmp3lame"} << QByteArray() << 0 << invalid;
    }
    void refusals()
    {
        QFETCH(QStringList, make);
        QFETCH(QByteArray, bytes);
        QFETCH(int, keep);
        QFETCH(QString, text);
        const QString in = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".mp4");
        if (make.isEmpty()) {
            QFile file(in);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        } else {
            QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + make + QStringList{"-f", "mp4", in}), 0);
        }
        if (keep)
            QVERIFY(QFile::resize(in, keep));
        QElapsedTimer clock;
        clock.start();
        const InputFileCheck check = CheckInputFile(in, LimitsOfLoadedLibrary());
        QVERIFY(!check.Accepted());
        QCOMPARE(check.WarningText, text);
        QuietSink sink;
        const EncodeOutcome outcome = EncodeRecording(in, in + QStringLiteral(".mp3"), EncodeConfig(), sink);
        QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Failed));
        QVERIFY(!QFile::exists(in + QStringLiteral(".mp3")));
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestFfmpegInputs)
#include "tst_encoder_ffmpeginputs.moc"
