// The cover picture that goes with a recording, and the texts that TagLib finds besides
// the decoder's, reach its MP3 byte for byte as `lame --ti PICTURE --tt ...` writes them
// for the same samples, texts and picture. Each input, picture and tag is made here by a
// real tool (ffmpeg, flac, lame, vorbiscomment). Integer inputs are compared with lame's
// MP3 of their 16-bit decode; lossy ones (MP3, Ogg Vorbis) with lame's tags (for ffmpeg's
// decode of the same length) around the program's own frames of the input without tags.
#include "bladeencbinding.h"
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

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// lame's tags around the program's own frames: lame's ID3v2 tag, the frames, then lame's
// ID3v1 tag when it wrote one.
QByteArray withLameTags(const QByteArray &lameTagged, const QByteArray &frames)
{
    const int front = id3v2Length(lameTagged);
    const bool id3v1 = lameTagged.size() >= front + 128 && lameTagged.right(128).startsWith("TAG");
    return lameTagged.left(front) + frames + (id3v1 ? lameTagged.right(128) : QByteArray());
}

int ffmpeg(const QStringList &args)
{
    return spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + args);
}

}  // namespace

class TestCovers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("pictures"))));
        // The pictures: a JPEG and a PNG drawn by ffmpeg's test source, a JPEG of noise over
        // 1 MiB, a BMP, and a text file named as a JPEG.
        QCOMPARE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=120x90", "-frames:v", "1", pic("front.jpg")}), 0);
        QCOMPARE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=80x80", "-frames:v", "1", pic("other.jpg")}), 0);
        QCOMPARE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x64", "-frames:v", "1", pic("front.png")}), 0);
        QCOMPARE(ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=1400x1100,geq=random(1)*255:random(1)*255:random(1)*255",
                         "-frames:v", "1", "-q:v", "1", pic("large.jpg")}),
                 0);
        QVERIFY(QFileInfo(pic("large.jpg")).size() > 1024 * 1024);
        QCOMPARE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=32x32", "-frames:v", "1", pic("front.bmp")}), 0);
        QVERIFY(writeAll(pic("text.jpg"), "This is no picture at all.\n"));
        QCOMPARE(ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=44100:d=2.2", "-ac", "2", "-c:a", "pcm_s16le", pic("tone.wav")}),
                 0);
    }

    void coverReachesTheMp3_data()
    {
        QTest::addColumn<QString>("kind");     // how the input is made, see below
        QTest::addColumn<QString>("inside");   // the picture the input holds; empty: none
        QTest::addColumn<QString>("beside");   // the picture file beside it, as "name=picture"
        QTest::addColumn<QString>("expected"); // the picture lame is given; empty: none
        QTest::addColumn<bool>("cover");       // WriteCover
        QTest::newRow("FLAC with a front cover") << "flac3" << "front.jpg" << "" << "front.jpg" << true;
        QTest::newRow("FLAC with only an other picture") << "flac0" << "other.jpg" << "" << "other.jpg" << true;
        QTest::newRow("FLAC with a front cover and a cover.jpg beside it, the embedded one wins")
            << "flac3" << "front.jpg" << "cover.jpg=other.jpg" << "front.jpg" << true;
        QTest::newRow("FLAC with a PNG cover") << "flac3" << "front.png" << "" << "front.png" << true;
        QTest::newRow("FLAC with a BMP picture, left out") << "flac3" << "front.bmp" << "" << "" << true;
        QTest::newRow("M4A with covr") << "m4a" << "front.jpg" << "" << "front.jpg" << true;
        QTest::newRow("MP3 with APIC, re-encoded") << "mp3" << "front.jpg" << "" << "front.jpg" << true;
        QTest::newRow("Ogg Vorbis with a picture") << "ogg" << "front.jpg" << "" << "front.jpg" << true;
        QTest::newRow("WAVE with only Folder.JPG beside it")
            << "wav" << "" << "Folder.JPG=front.jpg" << "front.jpg" << true;
        QTest::newRow("WAVE with a large JPEG beside it") << "wav" << "" << "cover.jpg=large.jpg" << "large.jpg"
                                                          << true;
        QTest::newRow("WAVE with a cover.jpg that is a text file, left out")
            << "wav" << "" << "cover.jpg=text.jpg" << "" << true;
        QTest::newRow("WAVE with a picture beside it not named as a cover, left out")
            << "wav" << "" << "holiday.jpg=front.jpg" << "" << true;
        QTest::newRow("FLAC with a front cover, the cover off") << "flac3" << "front.jpg" << "" << "" << false;
    }
    void coverReachesTheMp3()
    {
        QFETCH(QString, kind);
        QFETCH(QString, inside);
        QFETCH(QString, beside);
        QFETCH(QString, expected);
        QFETCH(bool, cover);
        // Each row in a folder of its own, so that pictures beside one input are not beside
        // another.
        const QString folder = dir_.filePath(QStringLiteral("row%1").arg(++rows_));
        QVERIFY(QDir().mkpath(folder));
        const InputTags texts = lameoracle::texts(QStringLiteral("Harbour at Dawn"), QStringLiteral("The Band"));
        const QStringList tagged{"-metadata", "title=Harbour at Dawn", "-metadata", "artist=The Band"};
        const QString tone = pic("tone.wav");
        bool lossy = false;
        QString in;
        if (kind.startsWith(QLatin1String("flac"))) {
            in = folder + QStringLiteral("/in.flac");
            QCOMPARE(spawn::run("flac", {"-s", "-f", "--tag=TITLE=Harbour at Dawn", "--tag=ARTIST=The Band",
                                         "--picture=" + kind.mid(4)
                                             + (inside.endsWith(QLatin1String(".bmp")) ? "|image/bmp||32x32x24|" : "||||")
                                             + pic(inside),
                                         tone, "-o", in}),
                     0);
        } else if (kind == QLatin1String("m4a")) {
            in = folder + QStringLiteral("/in.m4a");
            QCOMPARE(ffmpeg(QStringList{"-i", tone, "-i", pic(inside), "-map", "0", "-map", "1", "-c:a", "alac", "-c:v",
                                        "copy", "-disposition:v", "attached_pic"}
                            + tagged + QStringList{in}),
                     0);
        } else if (kind == QLatin1String("mp3")) {
            in = folder + QStringLiteral("/in.mp3");
            QCOMPARE(spawn::run("lame", {"--quiet", "--ti", pic(inside), "--tt", "Harbour at Dawn", "--ta", "The Band",
                                         tone, in}),
                     0);
            lossy = true;
        } else if (kind == QLatin1String("ogg")) {
            in = folder + QStringLiteral("/in.ogg");
            QCOMPARE(ffmpeg(QStringList{"-i", tone, "-c:a", "libvorbis"} + tagged + QStringList{in}), 0);
            // The picture as a FLAC picture block in base 64, as taggers write it.
            const QByteArray bytes = readAll(pic(inside));
            const auto be32 = [](quint32 v) {
                return QByteArray(1, char(v >> 24)) + char(v >> 16 & 0xFF) + char(v >> 8 & 0xFF) + char(v & 0xFF);
            };
            const QByteArray block = be32(3) + be32(10) + "image/jpeg" + be32(0) + be32(120) + be32(90) + be32(24)
                                     + be32(0) + be32(quint32(bytes.size())) + bytes;
            QCOMPARE(spawn::run("vorbiscomment", {"-a", "-t", "METADATA_BLOCK_PICTURE=" + QString::fromLatin1(block.toBase64()),
                                                  in}),
                     0);
            lossy = true;
        } else {
            in = folder + QStringLiteral("/in.wav");
            QCOMPARE(ffmpeg(QStringList{"-i", tone, "-c:a", "pcm_s16le"} + tagged + QStringList{in}), 0);
        }
        if (!beside.isEmpty())
            QVERIFY(QFile::copy(pic(beside.section('=', 1)), folder + '/' + beside.section('=', 0, 0)));

        const Mode m = mode(2, 44100, -1, 160, false);
        EncodeConfig config;
        applyMode(config, m);
        config.WriteCover = cover;
        QuietSink sink;
        const QString out = in + QStringLiteral(".out.mp3");
        const EncodeOutcome outcome = EncodeRecording(in, out, config, sink);
        QVERIFY2(outcome.Outcome == EncodeOutcome::Done, qPrintable(outcome.Message.Text));
        QVERIFY(sink.warnings.isEmpty());

        const QString wav = in + QStringLiteral(".decoded.wav");
        QCOMPARE(ffmpeg({"-i", in, "-vn", "-map_metadata", "-1", "-c:a", lossy ? "pcm_f32le" : "pcm_s16le", wav}), 0);
        QStringList args = wideLameArgs(m) + tagArgs(texts);
        if (!expected.isEmpty())
            args << "--ti" << pic(expected);
        QByteArray reference = runLameUtf8(args, wav, wav + QStringLiteral(".lame.mp3"));
        QVERIFY(!reference.isEmpty());
        if (lossy) {
            EncodeConfig plain = config;
            plain.WriteTags = false;
            QCOMPARE(int(EncodeRecording(in, in + QStringLiteral(".untagged.mp3"), plain, sink).Outcome),
                     int(EncodeOutcome::Done));
            reference = withLameTags(reference, readAll(in + QStringLiteral(".untagged.mp3")));
        }
        const QByteArray ours = readAll(out);
        QCOMPARE(ours.size(), reference.size());
        QVERIFY(ours == reference);
    }

    // Texts that only TagLib finds: the track number of a WAVE file's IPRT item and a
    // FLAC file's DESCRIPTION reach the MP3 as lame's --tn and --tc.
    void textsBeyondTheDecoders_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("make");  // after the input
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("comment");
        QTest::newRow("WAVE with IPRT") << "iprt.wav" << QStringList{"-c:a", "pcm_s16le", "-metadata", "track=7"}
                                        << "7" << "";
        QTest::newRow("FLAC with DESCRIPTION")
            << "description.flac" << QStringList{"-c:a", "flac", "-metadata", "DESCRIPTION=Recorded live"} << ""
            << "Recorded live";
    }
    void textsBeyondTheDecoders()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, make);
        QFETCH(QString, track);
        QFETCH(QString, comment);
        const QString in = dir_.filePath(file);
        QCOMPARE(ffmpeg(QStringList{"-i", pic("tone.wav"), "-metadata", "title=Song"} + make + QStringList{in}), 0);
        const Mode m = mode(2, 44100, -1, 160, false);
        EncodeConfig config;
        applyMode(config, m);
        QuietSink sink;
        QCOMPARE(int(EncodeRecording(in, in + QStringLiteral(".mp3"), config, sink).Outcome), int(EncodeOutcome::Done));
        const InputTags texts = lameoracle::texts(QStringLiteral("Song"), QString(), QString(), QString(), comment, track);
        const QByteArray reference = runLameUtf8(wideLameArgs(m) + tagArgs(texts), pic("tone.wav"),
                                                 in + QStringLiteral(".lame.mp3"));
        QVERIFY(!reference.isEmpty());
        QVERIFY(readAll(in + QStringLiteral(".mp3")) == reference);
    }

private:
    QString pic(const QString &name) const { return dir_.filePath(QStringLiteral("pictures/") + name); }

    QTemporaryDir dir_;
    int rows_ = 0;
};

QTEST_GUILESS_MAIN(TestCovers)
#include "tst_encoder_covers.moc"
