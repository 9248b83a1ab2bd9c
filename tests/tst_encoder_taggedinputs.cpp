// Tagged recordings through the encoding core: the tags that libsndfile reads from the
// input end up on the MP3 file exactly as the lame command line writes them for the
// same texts, and the music as it is encoded without tags.
#include "audioreader.h"
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "messageboxrecorder.h"
#include "spawnprocess.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lameoracle;
using namespace wavefixture;

Q_DECLARE_METATYPE(InputTags)

namespace {

class QuietHost : public EncodeSink {
public:
    void Status(const QString &) override {}
    void Consumed(int64_t, int) override {}
    bool WaitWhilePausedThenAskStop() override { return false; }
    void Warning(const EncodeMessage &message) override { warnings << message.Text; }
    QStringList warnings;
};

QString describe(const InputTags &t)
{
    return QStringList{t.Title, t.Artist, t.Album, t.Date, t.Comment, t.Genre, t.TrackNumber}.join(QLatin1Char('|'));
}

// A text frame of the ID3v2 tag at the start of `mp3`, as mutagen's mid3v2 lists it.
QString readBack(const QString &mp3, const char *frame)
{
    QByteArray out;
    if (spawn::run(QStringLiteral("env"), {QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("mid3v2"),
                                          QStringLiteral("--list"), mp3},
                   &out)
        != 0)
        return QStringLiteral("(mid3v2 failed)");
    const QByteArray prefix = QByteArray(frame) + '=';
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()));
    return QStringLiteral("(no %1 frame)").arg(QLatin1String(frame));
}

}  // namespace

class TestTaggedInputs : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const QString &name) const { return dir_.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        QVERIFY(BladeEncHasTags());
        // The source of every row: a tone in each channel under noise, without tags.
        QCOMPARE(spawn::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", path("src.wav"), "synth", "1.5",
                                    "sine", "440", "sine", "660", "synth", "1.5", "whitenoise", "amod", "0.02"}),
                 0);
    }
    void cleanupTestCase() { UnloadBladeEnc(); }

    // Each writer's tags, what libsndfile reads of them, and the MP3 against lame with
    // those texts. Floats and lossy files keep their own level, which lame does not, so
    // for them only the two tags are compared.
    void sameTagsAsTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("writer");  // {src} and {out} stand for the files
        QTest::addColumn<QString>("file");
        QTest::addColumn<InputTags>("read");       // what libsndfile reads
        QTest::addColumn<Mode>("m");
        const auto ffmpeg = [](const QStringList &metadata, const QStringList &codec) {
            QStringList args{"ffmpeg", "-v", "error", "-y", "-i", "{src}"};
            for (const QString &m : metadata)
                args << "-metadata" << m;
            return args + codec + QStringList{"{out}"};
        };
        const auto flac = [](const QStringList &tags) {
            QStringList args{"flac", "-s", "-f"};
            for (const QString &t : tags)
                args << "-T" << t;
            return args + QStringList{"{src}", "-o", "{out}"};
        };
        const QStringList all{"title=Night Drive", "artist=The Band", "album=Roads", "date=2004",
                              "comment=Live take", "genre=Rock", "track=3"};
        const Mode cbr = mode(2, 44100, -1, 160, false);

        // ffmpeg writes the track as IPRT, which libsndfile does not read.
        QTest::newRow("WAVE, ffmpeg") << ffmpeg(all, {"-c:a", "pcm_s16le"}) << "ff.wav"
                                      << texts("Night Drive", "The Band", "Roads", "2004", "Live take", "", "Rock")
                                      << cbr;
        QTest::newRow("FLAC, sox comment")
            << QStringList{"sox", "{src}", "--comment", "Recorded at home", "-t", "flac", "{out}"} << "sox.flac"
            << texts("", "", "", "", "Recorded at home") << mode(1, 44100, -1, 128, false);
        QTest::newRow("FLAC, flac -T, VBR 2")
            << flac({"TITLE=Night Drive", "ARTIST=The Band", "ALBUM=Roads", "DATE=2004", "COMMENT=Live take",
                     "GENRE=Chiptune", "TRACKNUMBER=7"})
            << "t.flac" << texts("Night Drive", "The Band", "Roads", "2004", "Live take", "7", "Chiptune")
            << mode(2, 44100, 2, 160, false);
        QTest::newRow("FLAC, metaflac, info frame")
            << QStringList{"sh", "-c", "flac -s -f \"$0\" -o \"$1\" && metaflac --set-tag=TITLE=Second "
                                       "--set-tag=ARTIST=Someone --set-tag=TRACKNUMBER=3/12 \"$1\"",
                           "{src}", "{out}"}
            << "meta.flac" << texts("Second", "Someone", "", "", "", "3/12") << mode(2, 44100, -1, 192, true);
        QTest::newRow("FLAC, DESCRIPTION is not read")
            << flac({"TITLE=Described", "DESCRIPTION=Not copied"}) << "desc.flac"
            << texts("Described") << cbr;
        QTest::newRow("FLAC, Latin-1 accents")
            << flac({"TITLE=Café Müller", "ARTIST=Åsa Øberg", "ALBUM=Ça ira"}) << "latin.flac"
            << texts("Café Müller", "Åsa Øberg", "Ça ira") << cbr;
        QTest::newRow("FLAC, Japanese title") << flac({"TITLE=東京の夜", "ARTIST=Tōkyō Trio"}) << "jp.flac"
                                              << texts("東京の夜", "Tōkyō Trio")
                                              << mode(2, 44100, 0, 160, false);
        QTest::newRow("Ogg Vorbis, ffmpeg") << ffmpeg({"title=Lossy", "artist=The Band", "genre=Jazz"},
                                                      {"-c:a", "libvorbis"})
                                            << "v.ogg" << texts("Lossy", "The Band", "", "", "", "", "Jazz") << cbr;
        QTest::newRow("WAVE float, ffmpeg") << ffmpeg({"title=Floating"}, {"-c:a", "pcm_f32le"}) << "f.wav"
                                            << texts("Floating") << cbr;
    }
    void sameTagsAsTheCommandLine()
    {
        QFETCH(QStringList, writer);
        QFETCH(QString, file);
        QFETCH(InputTags, read);
        QFETCH(Mode, m);
        QString src = path("src.wav");
        if (m.channels == 1) {
            src = path("src-mono.wav");
            QCOMPARE(spawn::run("sox", {path("src.wav"), src, "remix", "1"}), 0);
        }
        const QString in = path(file);
        writer.replaceInStrings(QStringLiteral("{src}"), src).replaceInStrings(QStringLiteral("{out}"), in);
        QCOMPARE(spawn::run(writer.first(), writer.mid(1)), 0);
        bool floats = false;
        {
            const audio::AudioReader reader = audio::AudioReader::open(in);
            QVERIFY(reader.isOpen());
            const InputTags &t = reader.tags();
            QCOMPARE(describe(texts(t.Title, t.Artist, t.Album, t.Date, t.Comment, t.TrackNumber, t.Genre)),
                     describe(read));
            floats = reader.info().Samples == audio::SampleKind::Float;
        }

        EncodeConfig config;
        applyMode(config, m);
        QuietHost host;
        platform::MessageBoxRecorder boxes;
        const QString ours = in + QStringLiteral(".mp3");
        const EncodeOutcome outcome = EncodeRecording(in, ours, config, host);
        QVERIFY2(outcome.Outcome == EncodeOutcome::Done, qPrintable(outcome.Message.Text));
        QCOMPARE(host.warnings, QStringList());

        const QByteArray expected = runLameUtf8(wideLameArgs(m) + tagArgs(read), in, path("lame.mp3"));
        QVERIFY(!expected.isEmpty());
        const QByteArray actual = readFile(ours);
        if (floats) {
            const int id3v2 = id3v2Length(expected);
            QVERIFY(id3v2 > 0);
            QVERIFY(actual.left(id3v2) == expected.left(id3v2));
            QVERIFY(actual.right(128) == expected.right(128));
        } else {
            QCOMPARE(actual.size(), expected.size());
            QVERIFY(actual == expected);
        }
        // Another reader of tags finds the texts whole.
        if (!read.Title.isEmpty())
            QCOMPARE(readBack(ours, "TIT2"), read.Title);
        if (!read.Artist.isEmpty())
            QCOMPARE(readBack(ours, "TPE1"), read.Artist);
    }

    // Without the setting, a tagged input gives the MP3 of the untagged music.
    void noTagsWhenTheSettingIsOff()
    {
        const QString in = path("off.flac");
        QCOMPARE(spawn::run("flac", {"-s", "-f", "-T", "TITLE=Unwanted", path("src.wav"), "-o", in}), 0);
        EncodeConfig config;
        config.WriteTags = false;
        QuietHost host;
        QCOMPARE(int(EncodeRecording(in, in + QStringLiteral(".mp3"), config, host).Outcome), int(EncodeOutcome::Done));
        applyMode(config, mode(2, 44100, -1, 160, false));
        QVERIFY(readFile(in + QStringLiteral(".mp3")) == oracle(mode(2, 44100, -1, 160, false), in, path("plain.mp3")));
    }
};

QTEST_GUILESS_MAIN(TestTaggedInputs)
#include "tst_encoder_taggedinputs.moc"
