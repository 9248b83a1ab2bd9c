// The batch run when the disk fails it for real: the output folder goes away or becomes
// unwritable in the middle of a run, the disk fills up while an MP3 file is written, an
// input is removed or cut short after it was listed. Each entry that fails shows its box
// and the run goes on with the next; afterwards every input and every output written
// before the fault holds exactly the bytes it should.
//
// The faults hit one file at a time: the runs here encode one file after another.
//
// The test program doubles as the child that runs a batch under a file size limit
// ("--child diskfull <folder> <limit>"), so that the limit stops only that run's writes.
#include "batchclock.h"
#include "batchrun.h"
#include "batchtesthost.h"
#include "bladeencbinding.h"
#include "faultfixture.h"
#include "filesizelimit.h"
#include "konfig.h"
#include "messageboxrecorder.h"
#include "spawnprocess.h"
#include "testencoder/testencoder.h"
#include "testencoder/wavefixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using faultfixture::Tree;
using platform::MessageBoxRecorder;
using platform::RecordedBox;

namespace {

const QString TestEncoderPath = QStringLiteral(SORVANE_BIN_DIR "/testencoder.so");
const QByteArray Flush("TE-FLUSH");
const QByteArray OlderOutput("an output of an earlier run");

// The three inputs of every run: b is the one the faults hit, four chunks of 1152 stereo
// frames long; a and c are short enough to fit under every file size limit used here.
// Each holds whole frames of 4 bytes.
constexpr int ChunkBytes = 4608;
const QStringList Names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
int pcmBytes(const QString &name)
{
    return name == QLatin1String("b") ? 3 * ChunkBytes + 100 : name == QLatin1String("a") ? 1000 : 2004;
}
QByteArray pcmOf(const QString &name)
{
    // A different pattern for each, so that no output could pass for another's.
    QByteArray pcm = wavefixture::patternPcm(pcmBytes(name) + int(name.at(0).unicode()));
    return pcm.right(pcmBytes(name));
}
QByteArray waveOf(const QString &name) { return wavefixture::plainWave({}, pcmOf(name)); }
// What the echoing test encoder writes for an input whose first `bytes` PCM bytes it gets.
QByteArray mp3Of(const QString &name, int bytes = -1)
{
    return pcmOf(name).left(bytes < 0 ? pcmBytes(name) : bytes) + Flush;
}

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A box as one line: icon, title and text, the carriage returns kept.
QString describe(const RecordedBox &box)
{
    return platform::iconName(box.icon) + QLatin1Char('|') + box.title + QLatin1Char('|') + box.text;
}
QString entryError(const QString &text) { return QStringLiteral("error|Sorvane MP3 - Error|") + text; }
QString encoderError(const QString &text) { return QStringLiteral("error|Sorvane MP3 Error|") + text; }
QString summaryBox(int encoded, int failed = 0)
{
    QString text = QStringLiteral("information|Encoding summary|Done.\r%1 files have been encoded successfully.\r").arg(encoded);
    if (failed > 0)
        text += QStringLiteral("%1 files could not be encoded.\r").arg(failed);
    return text;
}

// Runs `action` at a moment of entry `index`: at moment 1 before its file is opened (the
// message pump before each file), at moment 2 while its first chunk is encoded (the test
// encoder holds that chunk until the action has run).
class AtMoment {
public:
    AtMoment(TestBatchHost &host, TestEncoderControl &encoder, int index, int moment, std::function<void()> action)
        : action_(std::move(action))
    {
        host.onPump = [this, &host, &encoder, index, moment] {
            if (host.selected.size() != index + 1 || fired_)
                return;
            fired_ = true;
            if (moment == 1) {
                action_();
                return;
            }
            encoder.holdEncode(1);
            poll_.start(1);
        };
        QObject::connect(&poll_, &QTimer::timeout, [this, &encoder] {
            if (encoder.waitingEncodes() == 0)
                return;
            poll_.stop();
            action_();
            encoder.holdEncode(0);
        });
    }

private:
    std::function<void()> action_;
    bool fired_ = false;
    QTimer poll_;
};

// --child diskfull <folder> <limit>: runs the batch over <folder>/in/{a,b,c}.wav into
// <folder>/out with writes limited to <limit> bytes per file, then prints every box
// (carriage returns as "\r") and the number of encoder streams left open.
int runChild(const QStringList &args)
{
    const QString root = args.value(3);
    const rlim_t limit = args.value(4).toULongLong();
    SetBladeEncLibraryPath(TestEncoderPath);
    TestEncoderControl encoder(qPrintable(TestEncoderPath));
    if (!encoder.isLoaded())
        return 3;
    Konfig = TKonfig();
    Konfig.OutputDir = root + QStringLiteral("/out");
    Konfig.Threads = 1;
    TestBatchHost host;
    for (const QString &name : Names)
        host.files << root + QStringLiteral("/in/") + name + QStringLiteral(".wav");
    MessageBoxRecorder boxes;

    // Writing past the limit then fails with EFBIG instead of killing the process.
    FileSizeLimit sizeLimit;
    if (!sizeLimit.set(limit))
        return 4;

    BtnEncodeClick(host);

    for (const RecordedBox &box : boxes.boxes)
        std::printf("%s\n", qPrintable(describe(box).replace(QLatin1Char('\r'), QStringLiteral("\\r"))));
    std::printf("streams %u\n", encoder.openStreams());
    return 0;
}

}  // namespace

class TstBatchFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        encoder_ = std::make_unique<TestEncoderControl>(qPrintable(TestEncoderPath));
        QVERIFY2(encoder_->isLoaded(), "bin/testencoder.so is built");
        SetBladeEncLibraryPath(TestEncoderPath);
    }
    void cleanupTestCase() { SetBladeEncLibraryPath(QString()); }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        const QDir root(dir_->path());
        QVERIFY(root.mkpath(QStringLiteral("in")) && root.mkpath(QStringLiteral("out")));
        for (const QString &name : Names)
            QVERIFY(wavefixture::writeFile(inputPath(name), waveOf(name)));
        QVERIFY(wavefixture::writeFile(outputPath(QStringLiteral("older")), OlderOutput));
        encoder_->reset();
        Konfig = TKonfig();
        Konfig.OutputDir = dir_->filePath(QStringLiteral("out"));
        Konfig.Threads = 1;
        IsEncoding = false;
        host_ = std::make_unique<TestBatchHost>();
        for (const QString &name : Names)
            host_->files << inputPath(name);
    }
    void cleanup()
    {
        immutable_.releaseAll();
        QCOMPARE(encoder_->openStreams(), 0u);
    }

    // The output folder goes away, or stops taking new files, before the second entry or
    // while its file is written. A file already open is finished wherever its folder went;
    // every later entry fails to create its output, with a box naming the file, and the
    // run goes on without a summary.
    void outputFolderFailsMidRun_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("pump");
        QTest::addColumn<int>("err");
        QTest::newRow("moved away before the second file") << "move" << 1 << ENOENT;
        QTest::newRow("moved away while the second file is written") << "move" << 2 << ENOENT;
        QTest::newRow("replaced by a file before the second file") << "file" << 1 << ENOTDIR;
        QTest::newRow("made immutable before the second file") << "immutable" << 1 << EPERM;
        QTest::newRow("made immutable while the second file is written") << "immutable" << 2 << EPERM;
    }
    void outputFolderFailsMidRun()
    {
        QFETCH(QString, fault);
        QFETCH(int, pump);
        QFETCH(int, err);
        TestBatchHost &host = *host_;
        const QString out = dir_->filePath(QStringLiteral("out"));
        const QString gone = dir_->filePath(QStringLiteral("out.gone"));
        bool faulted = false;
        const AtMoment atMoment(host, *encoder_, 1, pump, [&] {
            if (fault == QLatin1String("immutable")) {
                faulted = immutable_.set(out);
                return;
            }
            faulted = QDir().rename(out, gone);
            if (faulted && fault == QLatin1String("file"))
                faulted = wavefixture::writeFile(out, "a file where the folder was");
        });
        const Tree before = faultfixture::readTree(dir_->path());
        MessageBoxRecorder boxes;

        BtnEncodeClick(host);

        if (fault == QLatin1String("immutable") && !faulted)
            QSKIP("the immutable attribute cannot be set here");
        QVERIFY(faulted);
        // Entries whose output could still be created are finished where the folder is now.
        const QString where = fault == QLatin1String("immutable") ? QStringLiteral("out") : QStringLiteral("out.gone");
        Tree expected = fault == QLatin1String("immutable") ? before
                                                            : faultfixture::moved(before, QStringLiteral("out"), where);
        expected.insert(where + QStringLiteral("/a.mp3"), mp3Of(QStringLiteral("a")));
        QStringList failed = {QStringLiteral("b"), QStringLiteral("c")};
        if (pump == 2)
            expected.insert(where + QStringLiteral("/b.mp3"), mp3Of(failed.takeFirst()));
        if (fault == QLatin1String("file"))
            expected.insert(QStringLiteral("out"), "a file where the folder was");
        QStringList expectedBoxes;
        for (const QString &name : failed) {
            const QString path = out + QLatin1Char('/') + name + QStringLiteral(".mp3");
            expectedBoxes << entryError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason(err)));
        }

        QStringList shown;
        for (const RecordedBox &box : boxes.boxes) {
            shown << describe(box);
            QCOMPARE(box.ownerAtCall, &host.owner);
        }
        QCOMPARE(shown, expectedBoxes);  // and no summary after an error
        immutable_.releaseAll();
        QCOMPARE(faultfixture::readTree(dir_->path()), expected);
        QCOMPARE(host.selected, QList<int>({0, 1, 2}));
        QCOMPARE(IsEncoding, false);
        QVERIFY(host.panLeftEnabled && host.panButtonsEnabled);
        QCOMPARE(host.progress.closes, 1);
    }

    // The disk fills while the second file is written (a file size limit in a child run):
    // a write stores fewer bytes and raises, the output keeps what was written, and the
    // third file is encoded as usual.
    void diskFillsWhileWriting_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("inside a chunk's bytes") << 6000;
        QTest::newRow("at the end of a chunk's bytes") << ChunkBytes;
        QTest::newRow("at the flushed tail") << pcmBytes(QStringLiteral("b"));
    }
    void diskFillsWhileWriting()
    {
        QFETCH(int, limit);
        const Tree before = faultfixture::readTree(dir_->path());
        QByteArray output;
        QCOMPARE(spawn::run(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--child"), QStringLiteral("diskfull"), dir_->path(), QString::number(limit)},
                            &output),
                 0);
        const QStringList lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

        const QString b = outputPath(QStringLiteral("b"));
        QCOMPARE(lines, QStringList({entryError(QStringLiteral("Error writing file \"%1\". %2").arg(b, reason(EFBIG))),
                                     QStringLiteral("streams 0")}));
        Tree expected = before;
        expected.insert(QStringLiteral("out/a.mp3"), mp3Of(QStringLiteral("a")));
        expected.insert(QStringLiteral("out/b.mp3"), mp3Of(QStringLiteral("b")).left(limit));
        expected.insert(QStringLiteral("out/c.mp3"), mp3Of(QStringLiteral("c")));
        QCOMPARE(faultfixture::readTree(dir_->path()), expected);
    }

    // Another program removes or shortens the second input after it was listed and
    // measured: before its turn, or while it is encoded (where the open file still reads).
    void inputChangedAfterListing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("size");  // the length it is cut to
        QTest::addColumn<int>("pump");
        QTest::addColumn<QStringList>("boxes");  // "{b}" stands for its path
        QTest::addColumn<int>("encodedBytes");   // PCM bytes in b.mp3; -1 when none is written
        const QString cannotOpen = QStringLiteral("Cannot open file \"{b}\". %1");
        const QString invalid = QStringLiteral("{b}:\rInvalid wave file.");
        const int all = pcmBytes(QStringLiteral("b"));
        QTest::newRow("removed before its turn")
            << "remove" << 0 << 1 << QStringList{entryError(cannotOpen.arg(reason(ENOENT)))} << -1;
        QTest::newRow("a folder in its place")
            << "folder" << 0 << 1 << QStringList{entryError(cannotOpen.arg(reason(EISDIR)))} << -1;
        QTest::newRow("a pipe in its place")
            << "pipe" << 0 << 1 << QStringList{entryError(cannotOpen.arg(QStringLiteral("Not a regular file")))} << -1;
        // A file that the encoder refuses is not encoded: it was counted all the same, and
        // three inputs with the middle one emptied ended in "3 files have been encoded".
        QTest::newRow("emptied") << "cut" << 0 << 1 << QStringList{encoderError(invalid), summaryBox(2, 1)} << -1;
        QTest::newRow("cut inside the header")
            << "cut" << 30 << 1 << QStringList{encoderError(invalid), summaryBox(2, 1)} << -1;
        QTest::newRow("cut inside the data chunk's header")
            << "cut" << 40 << 1 << QStringList{encoderError(invalid), summaryBox(2, 1)} << -1;
        QTest::newRow("cut inside the samples") << "cut" << 44 + 5000 << 1 << QStringList{summaryBox(3)} << 5000;
        QTest::newRow("cut at an odd byte") << "cut" << 44 + 5001 << 1 << QStringList{summaryBox(3)} << 5000;
        QTest::newRow("removed while it is encoded") << "remove" << 0 << 2 << QStringList{summaryBox(3)} << all;
        // Its samples stop before the count its header gave: reported, not counted, and its
        // MP3 holds the whole frames that could be read.
        QTest::newRow("cut while it is encoded")
            << "cut" << 44 + ChunkBytes + 10 << 2
            << QStringList{encoderError(QStringLiteral("{b}:\rThe samples end early: the file is damaged or was cut.")),
                           summaryBox(2, 1)}
            << ChunkBytes + 8;
    }
    void inputChangedAfterListing()
    {
        QFETCH(QString, change);
        QFETCH(int, size);
        QFETCH(int, pump);
        QFETCH(QStringList, boxes);
        QFETCH(int, encodedBytes);
        TestBatchHost &host = *host_;
        const QString b = inputPath(QStringLiteral("b"));
        faultfixture::PipeWatchdog unblockReaders;
        // Before its turn is during the first entry's first chunk, after the measuring.
        const AtMoment atMoment(host, *encoder_, pump == 1 ? 0 : 1, 2, [&] {
            if (change == QLatin1String("cut")) {
                QVERIFY(QFile::resize(b, size));
            } else {
                QVERIFY(QFile::remove(b));
                if (change == QLatin1String("folder"))
                    QVERIFY(QDir().mkdir(b));
                if (change == QLatin1String("pipe")) {
                    QVERIFY(::mkfifo(QFile::encodeName(b).constData(), 0644) == 0);
                    unblockReaders.watch(b);
                }
            }
        });
        Tree expected = faultfixture::readTree(dir_->path());
        MessageBoxRecorder recorder;

        BtnEncodeClick(host);

        QStringList shown;
        for (const RecordedBox &box : recorder.boxes)
            shown << describe(box);
        QCOMPARE(shown, boxes.replaceInStrings(QStringLiteral("{b}"), b));
        // The input is as the other program left it; nothing else was touched.
        if (change == QLatin1String("cut"))
            expected[QStringLiteral("in/b.wav")].truncate(size);
        else
            expected.remove(QStringLiteral("in/b.wav"));
        expected.insert(QStringLiteral("out/a.mp3"), mp3Of(QStringLiteral("a")));
        if (encodedBytes >= 0)
            expected.insert(QStringLiteral("out/b.mp3"), mp3Of(QStringLiteral("b"), encodedBytes));
        expected.insert(QStringLiteral("out/c.mp3"), mp3Of(QStringLiteral("c")));
        QCOMPARE(faultfixture::readTree(dir_->path()), expected);
        QCOMPARE(host.selected, QList<int>({0, 1, 2}));
        QCOMPARE(IsEncoding, false);
    }

private:
    QString inputPath(const QString &name) const
    {
        return dir_->filePath(QStringLiteral("in/") + name + QStringLiteral(".wav"));
    }
    QString outputPath(const QString &name) const
    {
        return dir_->filePath(QStringLiteral("out/") + name + QStringLiteral(".mp3"));
    }

    QTemporaryDir config_;
    std::unique_ptr<TestEncoderControl> encoder_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestBatchHost> host_;
    faultfixture::Immutable immutable_;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0 && qstrcmp(argv[2], "diskfull") == 0)
        return runChild(app.arguments());
    TstBatchFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_batch_faults.moc"
