// Tagged recordings through the encoding core: the tags that the audio reader reads from the
// input end up on the MP3 file exactly as the lame command line writes them for the
// same texts, and the music as it is encoded without tags.
#include "audioreader.h"
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "messageboxrecorder.h"
#include "recordings.h"
#include "spawnprocess.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace lameoracle;
using namespace wavefixture;
using recordings::Recording;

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
    }
    void cleanupTestCase() { UnloadBladeEnc(); }

    // Each writer's tags (the catalogue's tagged recordings), what the reader reads of them,
    // and the MP3 against lame with those texts. Floats and lossy files keep their own
    // level, which lame does not, so for them only the two tags are compared.
    void sameTagsAsTheCommandLine_data()
    {
        QTest::addColumn<Recording>("recording");
        QTest::addColumn<InputTags>("read");  // what the reader reads (libsndfile, then TagLib)
        QTest::addColumn<Mode>("m");
        for (const Recording &r : recordings::all())
            if (r.tagged) {
                const recordings::LameMode &e = r.tagged->mode;
                QTest::newRow(qPrintable(r.name))
                    << r << r.tagged->tags
                    << withFlags(mode(r.raw.channels, uint32_t(r.raw.rate), e.vbr, e.bitrate, e.infoFrame), e.isPrivate,
                                 e.copyright, e.original);
            }
    }
    void sameTagsAsTheCommandLine()
    {
        QFETCH(Recording, recording);
        QFETCH(InputTags, read);
        QFETCH(Mode, m);
        // A second and a half.
        const QString in = recordings::make(recording, dir_.path(), recording.raw.rate * 3 / 2);
        QVERIFY(!in.isEmpty());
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
        const Recording &titled = recordings::named(QStringLiteral("FLAC 16-bit stereo 44100, titled"));
        const QString in = recordings::make(titled, dir_.path(), titled.raw.rate * 3 / 2);
        QVERIFY(!in.isEmpty());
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
