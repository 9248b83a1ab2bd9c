// Album gains written by the batch run: which files form an album, the album frames that
// each of its MP3 files gets once its last file is done, against what loudgain -a finds
// for the same files, and what a skipped, failed or aborted file does to its album.
#include "batchrun.h"
#include "batchtesthost.h"
#include "bladeencbinding.h"
#include "konfig.h"
#include "loudgainoracle.h"
#include "messageboxrecorder.h"
#include "spawnprocess.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// A recording made by sox: `seconds` of `sound` ("pinknoise", "brownnoise", ...) at
// `gainDb`, with the album text `album` (none when empty) written by ffmpeg.
bool makeTake(const QString &path, const QString &sound, double gainDb, const QString &album, int seconds = 4)
{
    const QString raw = path + QStringLiteral(".sox.wav");
    if (spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", raw, "synth",
                                          QString::number(seconds), sound, "gain", QString::number(gainDb)})
        != 0)
        return false;
    QStringList args{"-v", "error", "-y", "-i", raw, "-c:a", path.endsWith(QStringLiteral(".flac")) ? "flac" : "copy"};
    if (!album.isEmpty())
        args << "-metadata" << "album=" + album;
    const bool made = spawn::run(QStringLiteral("ffmpeg"), args << path) == 0;
    QFile::remove(raw);
    return made;
}

// The MP3 file of `input` in `out`.
QString mp3Of(const QString &out, const QString &input)
{
    return QDir(out).filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".mp3"));
}

}  // namespace

class TstBatchReplayGain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    void init()
    {
        Konfig = TKonfig();
        Konfig.ReplayGain = 2;
        Konfig.Threads = 2;
        recorder_.reset();
        recorder_.reset(new platform::MessageBoxRecorder);
        QVERIFY(dir_.reset());
    }

    // With one worker the files end in the order given; with more, in any order, and
    // a folder's last file may end before its first.
    void albumsMatchLoudgain_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("1 worker") << 1;
        QTest::newRow("2 workers") << 2;
        QTest::newRow("4 workers") << 4;
    }

    // Two albums in one run from two folders, one of them with two album texts: the
    // albums are (a: 3 files), (b, "One": 2 files), (b, "Two": 1 file); each file's album
    // frames are loudgain -a's figures for the files of its album, its track frames
    // loudgain's for it alone.
    void albumsMatchLoudgain()
    {
        QFETCH(int, workers);
        Konfig.Threads = workers;
        struct Take {
            const char *folder, *name, *sound;
            double gain;
            const char *album;
        };
        const QList<Take> takes = {
            {"a", "a1.wav", "pinknoise", -8, "Alpha"},  {"a", "a2.wav", "brownnoise", -20, "Alpha"},
            {"a", "a3.wav", "pinknoise", -30, "Alpha"}, {"b", "b1.wav", "whitenoise", -14, "One"},
            {"b", "b2.wav", "pinknoise", -3, "One"},    {"b", "b3.wav", "brownnoise", -18, "Two"},
        };
        TestBatchHost host;
        for (const Take &t : takes) {
            const QString folder = dir_.filePath(QLatin1String(t.folder));
            QVERIFY(QDir().mkpath(folder));
            const QString path = QDir(folder).filePath(QLatin1String(t.name));
            QVERIFY(makeTake(path, QLatin1String(t.sound), t.gain, QLatin1String(t.album)));
            host.files << path;
            host.folders << folder;
        }
        encode(host);
        QVERIFY2(recorder_->texts().join('\n').contains(QStringLiteral("6 files have been encoded successfully.")),
                 qPrintable(recorder_->texts().join('\n')));

        const QList<QList<int>> albums = {{0, 1, 2}, {3, 4}, {5}};
        for (const QList<int> &album : albums) {
            QStringList files;
            for (int k : album)
                files << mp3Of(out(), host.files.at(k));
            const QMap<QString, loudgainoracle::Figures> oracle = loudgainoracle::measure(files, true);
            QVERIFY(oracle.contains(QStringLiteral("Album")));
            for (const QString &file : files) {
                const QMap<QString, QString> texts = loudgainoracle::replayGainTexts(file);
                QCOMPARE(texts.size(), 4);
                expectNear(texts.value("REPLAYGAIN_TRACK_GAIN"), texts.value("REPLAYGAIN_TRACK_PEAK"), oracle.value(file));
                expectNear(texts.value("REPLAYGAIN_ALBUM_GAIN"), texts.value("REPLAYGAIN_ALBUM_PEAK"),
                           oracle.value(QStringLiteral("Album")));
            }
        }
    }

    // A file that fails and one that is skipped leave the album with the files that were
    // encoded: the album frames are loudgain -a's for those alone. Track gain only (1)
    // writes no album frames.
    void failedAndSkippedFilesLeaveTheRest()
    {
        TestBatchHost host;
        const QString folder = dir_.filePath(QStringLiteral("album"));
        QVERIFY(QDir().mkpath(folder));
        for (int k = 1; k <= 4; ++k) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(k == 3 ? "t%1.flac" : "t%1.wav").arg(k));
            QVERIFY(makeTake(path, QStringLiteral("pinknoise"), -6.0 * k, QStringLiteral("Cut")));
            host.files << path;
            host.folders << folder;
        }
        // t3, a FLAC file cut in half, promises more samples than it holds: it fails. t4's
        // output exists: skipped.
        QFile cut(host.files.at(2));
        QVERIFY(cut.open(QIODevice::ReadWrite));
        QVERIFY(cut.resize(cut.size() / 2));
        cut.close();
        QVERIFY(QDir().mkpath(out()));
        QFile existing(mp3Of(out(), host.files.at(3)));
        QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("old") == 3);
        existing.close();
        Konfig.ExistAction = 1;
        encode(host);
        const QString boxes = recorder_->texts().join('\n');
        QVERIFY2(boxes.contains(QStringLiteral("1 files have been skiped over.")), qPrintable(boxes));
        QVERIFY2(boxes.contains(QStringLiteral("2 files have been encoded successfully.")), qPrintable(boxes));

        const QStringList encoded{mp3Of(out(), host.files.at(0)), mp3Of(out(), host.files.at(1))};
        const QMap<QString, loudgainoracle::Figures> oracle = loudgainoracle::measure(encoded, true);
        for (const QString &file : encoded) {
            const QMap<QString, QString> texts = loudgainoracle::replayGainTexts(file);
            QCOMPARE(texts.size(), 4);
            expectNear(texts.value("REPLAYGAIN_ALBUM_GAIN"), texts.value("REPLAYGAIN_ALBUM_PEAK"),
                       oracle.value(QStringLiteral("Album")));
        }
        QVERIFY(loudgainoracle::replayGainTexts(mp3Of(out(), host.files.at(2))).isEmpty());

        // Track gain only.
        Konfig.ReplayGain = 1;
        Konfig.ExistAction = 0;
        host.files = host.files.mid(0, 2);
        recorder_.reset();
        recorder_.reset(new platform::MessageBoxRecorder);
        encode(host);
        for (const QString &file : encoded)
            QCOMPARE(loudgainoracle::replayGainTexts(file).keys(),
                     QStringList({"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK"}));
    }

    // Files added on their own form an album with the others of their folder and album
    // text; one alone in its folder is its own album.
    void filesAddedOnTheirOwn()
    {
        TestBatchHost host;
        const QString shared = dir_.filePath(QStringLiteral("shared")), lone = dir_.filePath(QStringLiteral("lone"));
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(lone));
        host.files << QDir(shared).filePath(QStringLiteral("s1.wav")) << QDir(lone).filePath(QStringLiteral("l1.wav"))
                   << QDir(shared).filePath(QStringLiteral("s2.wav"));
        QVERIFY(makeTake(host.files.at(0), QStringLiteral("pinknoise"), -5, QString()));
        QVERIFY(makeTake(host.files.at(1), QStringLiteral("brownnoise"), -25, QString()));
        QVERIFY(makeTake(host.files.at(2), QStringLiteral("whitenoise"), -30, QString()));
        encode(host);
        const QStringList pair{mp3Of(out(), host.files.at(0)), mp3Of(out(), host.files.at(2))};
        const QMap<QString, loudgainoracle::Figures> album = loudgainoracle::measure(pair, true);
        for (const QString &file : pair) {
            const QMap<QString, QString> texts = loudgainoracle::replayGainTexts(file);
            expectNear(texts.value("REPLAYGAIN_ALBUM_GAIN"), texts.value("REPLAYGAIN_ALBUM_PEAK"), album.value("Album"));
        }
        const QMap<QString, QString> alone = loudgainoracle::replayGainTexts(mp3Of(out(), host.files.at(1)));
        QCOMPARE(alone.value("REPLAYGAIN_ALBUM_GAIN"), alone.value("REPLAYGAIN_TRACK_GAIN"));
        QCOMPARE(alone.value("REPLAYGAIN_ALBUM_PEAK"), alone.value("REPLAYGAIN_TRACK_PEAK"));
    }

    // After an abort, an album whose files did not all end gets no album frames; the
    // track frames of the files that were finished stay.
    void abortLeavesNoAlbumGain()
    {
        TestBatchHost host;
        const QString folder = dir_.filePath(QStringLiteral("aborted"));
        QVERIFY(QDir().mkpath(folder));
        for (int k = 1; k <= 4; ++k) {
            const QString path = QDir(folder).filePath(QStringLiteral("t%1.wav").arg(k));
            QVERIFY(makeTake(path, QStringLiteral("pinknoise"), -10, QStringLiteral("Stopped"), 3));
            host.files << path;
            host.folders << folder;
        }
        Konfig.Threads = 1;
        // The abort is asked for as the third file starts.
        int selects = 0;
        host.onPump = [&] {
            if (host.selected.size() >= 3 && selects++ == 0) {
                recorder_->answers << platform::MsgAnswer::Yes;
                host.progress.AskAbort();
            }
        };
        encode(host);
        int tracked = 0;
        for (const QString &input : host.files) {
            const QMap<QString, QString> texts = loudgainoracle::replayGainTexts(mp3Of(out(), input));
            QVERIFY(!texts.contains(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));
            tracked += texts.contains(QStringLiteral("REPLAYGAIN_TRACK_GAIN")) ? 1 : 0;
        }
        QCOMPARE(tracked, 2);
    }

private:
    QString out() const { return dir_.filePath(QStringLiteral("out")); }

    void encode(TestBatchHost &host)
    {
        QDir().mkpath(out());
        Konfig.OutputDir = out();
        SetBladeEncLibraryPath(QStringLiteral(SORVANE_BIN_DIR "/BLADEENC.DLL"));
        BtnEncodeClick(host);
        SetBladeEncLibraryPath(QString());
    }

    static void expectNear(const QString &gainText, const QString &peakText, const loudgainoracle::Figures &oracle)
    {
        const double gain = loudgainoracle::gainOf(gainText);
        const double peak = peakText.toDouble();
        QVERIFY2(std::abs(gain - oracle.gain) <= 0.05,
                 qPrintable(QStringLiteral("gain %1, loudgain %2").arg(gainText).arg(oracle.gain)));
        QVERIFY2(std::abs(peak - oracle.peak) <= 0.005 * oracle.peak,
                 qPrintable(QStringLiteral("peak %1, loudgain %2").arg(peakText).arg(oracle.peak)));
    }

    QTemporaryDir config_;
    struct TempDir {
        std::unique_ptr<QTemporaryDir> dir;
        bool reset()
        {
            dir.reset(new QTemporaryDir);
            return dir->isValid();
        }
        QString filePath(const QString &name) const { return dir->filePath(name); }
    } dir_;
    std::unique_ptr<platform::MessageBoxRecorder> recorder_;
};

QTEST_GUILESS_MAIN(TstBatchReplayGain)
#include "tst_app_batch_replaygain.moc"
