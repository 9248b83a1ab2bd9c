// The tags of an MP3 file made anew on their own (RewriteTags) equal what encoding the
// changed input again writes, byte for byte: a FLAC file retagged with metaflac, given a
// picture, or losing its tags; an M4A file retagged by mutagen; each with and without the
// info frame, at VBR, and with ReplayGain (whose frames come over from the old tag, or are
// measured when the old file had none). The audio frames are never written anew: a file
// whose frames were marked keeps the mark. A library without the entry point, and an MP3
// file that cannot be read, fail with their box and leave the file as it was.
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "quietsink.h"
#include "replaygainframes.h"
#include "spawnprocess.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int run(const QString &command, const QStringList &args) { return spawn::run(command, args); }

EncodeOutcome encode(const QString &input, const QString &output, const EncodeConfig &config)
{
    QuietSink sink;
    return EncodeRecording(input, output, config, sink);
}

}  // namespace

class TstEncoderTagsRewrite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        QVERIFY(BladeEncHasTagsAlone());
        QCOMPARE(run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x48", "-frames:v", "1",
                                path("cover.jpg")}),
                 0);
        QCOMPARE(run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", path("tone.wav"), "synth", "2.5", "sine",
                             "330", "sine", "550", "gain", "-4"}),
                 0);
    }

    void sameAsEncodingAgain_data()
    {
        QTest::addColumn<QString>("kind");    // flac, m4a
        QTest::addColumn<QString>("change");  // what is done to the input's tags
        QTest::addColumn<int>("vbr");         // -1: constant bit rate
        QTest::addColumn<bool>("infoFrame");
        QTest::addColumn<int>("replayGain");
        const auto rows = [](const char *kind, const char *change) {
            const QString name = QStringLiteral("%1, %2").arg(QLatin1String(kind), QLatin1String(change));
            QTest::newRow(qPrintable(name + ", CBR")) << kind << change << -1 << false << 0;
            QTest::newRow(qPrintable(name + ", CBR with the info frame")) << kind << change << -1 << true << 0;
            QTest::newRow(qPrintable(name + ", VBR 2")) << kind << change << 2 << false << 0;
            QTest::newRow(qPrintable(name + ", ReplayGain")) << kind << change << -1 << true << 1;
        };
        rows("flac", "retitled");
        rows("flac", "picture added");
        rows("flac", "tags removed");
        rows("m4a", "retagged");
        QTest::newRow("flac, ReplayGain asked for after the encoding") << "flac" << "gain added" << -1 << true << 1;
        QTest::newRow("flac, ReplayGain no longer asked for") << "flac" << "gain dropped" << -1 << true << 0;
    }
    void sameAsEncodingAgain()
    {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QFETCH(int, vbr);
        QFETCH(bool, infoFrame);
        QFETCH(int, replayGain);
        const QString row = QStringLiteral("row%1").arg(++rows_);
        QVERIFY(QDir(dir_.path()).mkpath(row));
        const QString input = path(row + (kind == QLatin1String("flac") ? "/in.flac" : "/in.m4a"));
        if (kind == QLatin1String("flac")) {
            QCOMPARE(run("flac", {"-s", "-f", "--tag=TITLE=First Light", "--tag=ARTIST=The Band", "--tag=ALBUM=Tides",
                                  path("tone.wav"), "-o", input}),
                     0);
        } else {
            QCOMPARE(run("ffmpeg", {"-v", "error", "-y", "-i", path("tone.wav"), "-c:a", "alac", "-metadata",
                                    "title=First Light", "-metadata", "artist=The Band", input}),
                     0);
        }
        EncodeConfig config;
        config.Bitrate = 128;
        config.Vbr = vbr;
        config.InfoFrame = infoFrame;
        config.ReplayGain = change == QLatin1String("gain added") ? 0 : replayGain;
        const QString mp3 = path(row + "/in.mp3");
        QCOMPARE(encode(input, mp3, config).Outcome, EncodeOutcome::Done);

        if (change == QLatin1String("retitled")) {
            QCOMPARE(run("metaflac", {"--remove-tag=TITLE", "--set-tag=TITLE=Last Light — Reprise",
                                      "--set-tag=DATE=2024", input}),
                     0);
        } else if (change == QLatin1String("picture added")) {
            QCOMPARE(run("metaflac", {"--import-picture-from=" + path("cover.jpg"), input}), 0);
        } else if (change == QLatin1String("tags removed")) {
            QCOMPARE(run("metaflac", {"--remove-all-tags", input}), 0);
        } else if (change == QLatin1String("retagged")) {
            static const char *script = "import sys\nfrom mutagen.mp4 import MP4, MP4Cover\nf = MP4(sys.argv[1])\n"
                                        "f['\\xa9nam'] = ['Évening Tide']\nf['\\xa9alb'] = ['Tides']\n"
                                        "f['trkn'] = [(3, 9)]\n"
                                        "f['covr'] = [MP4Cover(open(sys.argv[2], 'rb').read(), MP4Cover.FORMAT_JPEG)]\n"
                                        "f.save()\n";
            QCOMPARE(run("/usr/bin/python3", {"-c", script, input, path("cover.jpg")}), 0);
        }
        config.ReplayGain = change == QLatin1String("gain dropped") ? 0 : replayGain;
        const QByteArray before = readAll(mp3);

        const EncodeOutcome rewritten = RewriteTags(input, mp3, config);
        QCOMPARE(rewritten.Outcome, EncodeOutcome::Done);
        const QString again = path(row + "/again.mp3");
        QCOMPARE(encode(input, again, config).Outcome, EncodeOutcome::Done);
        const QByteArray expected = readAll(again);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(readAll(mp3).size(), expected.size());
        QVERIFY(readAll(mp3) == expected);
        QVERIFY(QDir(path(row)).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".retag")).isEmpty());
        if (change != QLatin1String("gain added") && change != QLatin1String("gain dropped"))
            QVERIFY(before != expected);
    }

    // The audio frames are carried, never encoded again: bytes changed inside them stay.
    void audioFramesAreCarried()
    {
        const QString input = path("carried.flac");
        QCOMPARE(run("flac", {"-s", "-f", "--tag=TITLE=One", path("tone.wav"), "-o", input}), 0);
        EncodeConfig config;
        config.Bitrate = 128;
        const QString mp3 = path("carried.mp3");
        QCOMPARE(encode(input, mp3, config).Outcome, EncodeOutcome::Done);
        QByteArray bytes = readAll(mp3);
        const int middle = bytes.size() / 2;
        bytes[middle] = char(bytes[middle] ^ 0x5A);
        QFile file(mp3);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QCOMPARE(run("metaflac", {"--remove-tag=TITLE", "--set-tag=TITLE=Two", input}), 0);
        QCOMPARE(RewriteTags(input, mp3, config).Outcome, EncodeOutcome::Done);
        const QByteArray after = readAll(mp3);
        QVERIFY(after.contains(bytes.mid(middle - 200, 400)));
        QVERIFY(after.contains(QByteArray("\xff\xfeT\0w\0o\0", 8)));  // the new title, in UTF-16
    }

    // What cannot be done leaves the file as it was, with a box that names it.
    void failuresLeaveTheFile()
    {
        const QString input = path("kept.flac");
        QCOMPARE(run("flac", {"-s", "-f", "--tag=TITLE=Kept", path("tone.wav"), "-o", input}), 0);
        EncodeConfig config;
        config.Bitrate = 128;
        const QString mp3 = path("kept.mp3");
        QCOMPARE(encode(input, mp3, config).Outcome, EncodeOutcome::Done);
        const QByteArray before = readAll(mp3);

        // An input that is gone.
        EncodeOutcome outcome = RewriteTags(path("gone.flac"), mp3, config);
        QVERIFY(outcome.Outcome != EncodeOutcome::Done);
        QCOMPARE(readAll(mp3), before);

        // An MP3 file that is gone.
        outcome = RewriteTags(input, path("gone.mp3"), config);
        QVERIFY(outcome.Outcome != EncodeOutcome::Done);
        QVERIFY(outcome.Message.Text.contains(path("gone.mp3")));

        // A library without the entry point: the test library that stands in for an older one.
        SetBladeEncLibraryPath(QStringLiteral(SORVANE_BIN_DIR "/testencoder.so"));
        QVERIFY(LoadBladeEnc());
        QVERIFY(!BladeEncHasTagsAlone());
        outcome = RewriteTags(input, mp3, config);
        QCOMPARE(outcome.Outcome, EncodeOutcome::Failed);
        QVERIFY2(outcome.Message.Text.contains(QStringLiteral("cannot write tags on their own")),
                 qPrintable(outcome.Message.Text));
        QCOMPARE(readAll(mp3), before);
        SetBladeEncLibraryPath(QString());
        QVERIFY(LoadBladeEnc());
    }

private:
    QString path(const QString &name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    int rows_ = 0;
};

QTEST_GUILESS_MAIN(TstEncoderTagsRewrite)
#include "tst_encoder_tagsrewrite.moc"
