// The batch run against the scripted test encoder library (which echoes the samples it
// is given), with the message boxes recorded: counts and summaries, the file-exists
// policies, aborting, per-entry errors, the refusals, the output names (from a pattern,
// in the folders it makes, beside the inputs), and the clean-up however the run ends.
// Every test runs with 1, 2 and 4 files at once.
#include "batchclock.h"
#include "batchrun.h"
#include "batchtesthost.h"
#include "bladeencbinding.h"
#include "file.h"
#include "konfig.h"
#include "messageboxrecorder.h"
#include "recordings.h"
#include "testencoder/testencoder.h"
#include "testencoder/wavefixture.h"
#include "timetext.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

using platform::MessageBoxRecorder;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::RecordedBox;

// Declared before the first data table that holds answers, as a Release build needs.
Q_DECLARE_METATYPE(MsgAnswer)

namespace {

const QString TestEncoderPath = QStringLiteral(SORVANE_BIN_DIR "/testencoder.so");
const QByteArray Flush("TE-FLUSH");
// Three whole chunks of 1152 stereo frames and a part of one.
constexpr int PcmBytes = 3 * 4608 + 100;
const QByteArray OldOutput("an older output");

QString summary(const QString &head, int encoded, int skipped, int failed = 0)
{
    QString text = head + QLatin1Char('\r');
    if (encoded > 0)
        text += QStringLiteral("%1 files have been encoded successfully.\r").arg(encoded);
    if (skipped > 0)
        text += QStringLiteral("%1 files have been skiped over.\r").arg(skipped);
    if (failed > 0)
        text += QStringLiteral("%1 files could not be encoded.\r").arg(failed);
    return text;
}

}  // namespace

class TstBatchRun : public QObject {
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

    void initTestCase_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("1 at a time") << 1;
        QTest::newRow("2 at a time") << 2;
        QTest::newRow("4 at a time") << 4;
    }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("in")));
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("out")));
        encoder_->reset();
        Konfig = TKonfig();
        Konfig.OutputDir = dir_->filePath(QStringLiteral("out"));  // without its "/"
        QFETCH_GLOBAL(int, workers);
        Konfig.Threads = workers;
        IsEncoding = false;
        host_ = std::make_unique<TestBatchHost>();
    }

    void threeNewFiles()
    {
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("one.wav")), input(QStringLiteral("two.wav")),
                      input(QStringLiteral("live.set.wav"))};
        bool encodingDuringRun = false;
        bool panelsDisabledDuringRun = false;
        host.onPump = [&] {
            encodingDuringRun = IsEncoding;
            panelsDisabledDuringRun = !host.panLeftEnabled && !host.panButtonsEnabled;
        };
        MessageBoxRecorder boxes;
        bool windowShownAtSummary = false;
        boxes.onBox = [&](const RecordedBox &) { windowShownAtSummary = host.progress.visible; };
        const TSystemTime before = CurrentLocalTime();

        BtnEncodeClick(host);

        QCOMPARE(boxes.boxes.size(), 1);
        const RecordedBox &box = boxes.boxes.first();
        QCOMPARE(box.text, QStringLiteral("Done.\r3 files have been encoded successfully.\r"));
        QCOMPARE(box.title, QStringLiteral("Encoding summary"));
        QCOMPARE(box.icon, MsgIcon::Information);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.ownerAtCall, &host.owner);
        QVERIFY(windowShownAtSummary);

        QCOMPARE(Konfig.OutputDir, dir_->filePath(QStringLiteral("out")) + QLatin1Char('/'));
        for (const QString &name : {QStringLiteral("one.mp3"), QStringLiteral("two.mp3"), QStringLiteral("live.set.mp3")})
            QCOMPARE(wavefixture::readFile(output(name)), pcm() + Flush);

        QCOMPARE(host.selected, QList<int>({0, 1, 2}));
        QCOMPARE(host.log.filter(QRegularExpression(QStringLiteral("^batch "))),
                 QStringList({QStringLiteral("batch 1 of 3"), QStringLiteral("batch 2 of 3"), QStringLiteral("batch 3 of 3")}));
        QCOMPARE(host.progress.top, 120 + 177);
        QCOMPARE(host.progress.shows, 1);
        QCOMPARE(host.progress.closes, 1);
        QVERIFY(host.progress.invalidations >= 1);
        QCOMPARE(host.progress.status, QStringLiteral("Done."));
        QCOMPARE(host.progress.batchGauge, 100);

        // The run's start, in order: panels off, the window shown and prepared, one pump,
        // then the first file.
        const QStringList start = host.log.mid(0, 11);
        QCOMPARE(start, QStringList({QStringLiteral("PanLeft 0"), QStringLiteral("PanButtons 0"),
                                     QStringLiteral("show"), QStringLiteral("status Preparing..."),
                                     QStringLiteral("gauges 0 0"), QStringLiteral("pump"),
                                     QStringLiteral("gauges 0 0"), QStringLiteral("select 0"),
                                     QStringLiteral("batch 1 of 3"),
                                     QStringLiteral("status Processing file 1 of 3"),
                                     QStringLiteral("pump")}));
        // Its end: the window closed, then the cursor, IsEncoding and the panels.
        QCOMPARE(host.log.mid(host.log.size() - 4),
                 QStringList({QStringLiteral("close"), QStringLiteral("cursor"), QStringLiteral("PanLeft 1"),
                              QStringLiteral("PanButtons 1")}));
        // Messages are pumped once after showing and once before each file; the chunks
        // are encoded by the workers, without a pump.
        QCOMPARE(host.pumps, 1 + 3);
        QVERIFY(encodingDuringRun);
        QVERIFY(panelsDisabledDuringRun);
        QCOMPARE(IsEncoding, false);
        QVERIFY(host.panLeftEnabled && host.panButtonsEnabled);
        QCOMPARE(host.cursorResets, 1);

        QCOMPARE(BatchTotalBytes, qint64(3 * (44 + PcmBytes)));
        QVERIFY(DayCount(StartTime) >= DayCount(before));
    }

    void existingOutputs_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<QList<MsgAnswer>>("answers");
        QTest::addColumn<QList<int>>("written");
        QTest::addColumn<QString>("text");
        QTest::newRow("overwrite") << 0 << QList<int>{0, 2} << QList<MsgAnswer>{} << QList<int>{0, 1, 2}
                                   << summary(QStringLiteral("Done."), 3, 0);
        QTest::newRow("skip two of three") << 1 << QList<int>{0, 2} << QList<MsgAnswer>{} << QList<int>{1}
                                           << summary(QStringLiteral("Done."), 1, 2);
        QTest::newRow("ask, No for every file")
            << 2 << QList<int>{0, 1, 2} << QList<MsgAnswer>{MsgAnswer::No, MsgAnswer::No, MsgAnswer::No}
            << QList<int>{} << summary(QStringLiteral("Done."), 0, 3);
        QTest::newRow("ask, Yes then No") << 2 << QList<int>{0, 1} << QList<MsgAnswer>{MsgAnswer::Yes, MsgAnswer::No}
                                          << QList<int>{0, 2} << summary(QStringLiteral("Done."), 2, 1);
        QTest::newRow("a value the options do not offer")
            << 3 << QList<int>{1} << QList<MsgAnswer>{} << QList<int>{0, 2} << summary(QStringLiteral("Done."), 2, 0);
        QTest::newRow("a negative value") << -1 << QList<int>{0, 1, 2} << QList<MsgAnswer>{} << QList<int>{}
                                          << summary(QStringLiteral("Done."), 0, 0);
    }
    void existingOutputs()
    {
        QFETCH(int, action);
        QFETCH(QList<int>, existing);
        QFETCH(QList<MsgAnswer>, answers);
        QFETCH(QList<int>, written);
        QFETCH(QString, text);
        TestBatchHost &host = *host_;
        const QStringList names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        for (const QString &name : names)
            host.files << input(name + QStringLiteral(".wav"));
        for (int k : existing)
            QVERIFY(wavefixture::writeFile(output(names.at(k) + QStringLiteral(".mp3")), OldOutput));
        Konfig.ExistAction = action;
        MessageBoxRecorder boxes;
        boxes.answers = answers;

        BtnEncodeClick(host);

        QStringList questions;
        if (action == 2)
            for (int k : existing)
                questions << output(names.at(k) + QStringLiteral(".mp3")) + QStringLiteral(" already exists. Overwrite ??");
        QCOMPARE(boxes.texts(), questions + QStringList{text});
        for (int i = 0; i < questions.size(); ++i) {
            const RecordedBox &box = boxes.boxes.at(i);
            QCOMPARE(box.title, QStringLiteral("Confirmation"));
            QCOMPARE(box.icon, MsgIcon::Question);
            QCOMPARE(box.buttons, MsgButtons::YesNo);
            QCOMPARE(box.ownerAtCall, &host.owner);
        }
        for (int k = 0; k < names.size(); ++k) {
            const QString out = output(names.at(k) + QStringLiteral(".mp3"));
            if (written.contains(k))
                QCOMPARE(wavefixture::readFile(out), pcm() + Flush);
            else if (existing.contains(k))
                QCOMPARE(wavefixture::readFile(out), OldOutput);
            else
                QVERIFY(!QFile::exists(out));
        }
        QCOMPARE(host.selected, QList<int>({0, 1, 2}));
    }

    // Two inputs that write the same output: of the same name in different folders, or of
    // other names that the file name pattern gives one name (the same tag, or tags that
    // come out alike once made fit for a name). However many workers there are, the
    // second waits until the first has written it, and only then meets the file-exists
    // policy, exactly as one at a time; a third entry with an output of its own goes on
    // meanwhile. Each case runs several times, as a race would show only now and then.
    void twoInputsOneOutput_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("action");
        QTest::addColumn<QList<MsgAnswer>>("answers");
        QTest::addColumn<QString>("kept");  // whose music x.mp3 holds at the end
        QTest::addColumn<QString>("text");
        for (const char *how : {"same name", "same album", "titles alike"}) {
            QTest::addRow("%s, overwrite", how) << how << 0 << QList<MsgAnswer>{} << "b" << summary(QStringLiteral("Done."), 3, 0);
            QTest::addRow("%s, skip", how) << how << 1 << QList<MsgAnswer>{} << "a" << summary(QStringLiteral("Done."), 2, 1);
            QTest::addRow("%s, ask, Yes", how) << how << 2 << QList<MsgAnswer>{MsgAnswer::Yes} << "b"
                                               << summary(QStringLiteral("Done."), 3, 0);
            QTest::addRow("%s, ask, No", how) << how << 2 << QList<MsgAnswer>{MsgAnswer::No} << "a"
                                              << summary(QStringLiteral("Done."), 2, 1);
        }
    }
    void twoInputsOneOutput()
    {
        QFETCH_GLOBAL(int, workers);
        QFETCH(QString, how);
        QFETCH(int, action);
        QFETCH(QList<MsgAnswer>, answers);
        QFETCH(QString, kept);
        QFETCH(QString, text);
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("in/a")) && QDir(dir_->path()).mkpath(QStringLiteral("in/b")));
        // Recordings of different lengths, so that the output tells whose it is.
        const QMap<QString, int> bytes{{QStringLiteral("a"), PcmBytes}, {QStringLiteral("b"), PcmBytes - 64}};
        const QString x = output(QStringLiteral("x.mp3"));
        for (int round = 0; round < 5; ++round) {
            QFile::remove(x);
            QFile::remove(output(QStringLiteral("c.mp3")));
            encoder_->reset();
            IsEncoding = false;
            host_ = std::make_unique<TestBatchHost>();
            TestBatchHost &host = *host_;
            if (how == QLatin1String("same name")) {
                host.files = {input(QStringLiteral("a/x.wav"), bytes.value(QStringLiteral("a"))),
                              input(QStringLiteral("b/x.wav"), bytes.value(QStringLiteral("b"))),
                              input(QStringLiteral("c.wav"))};
            } else {
                const bool album = how == QLatin1String("same album");
                Konfig.FileNamePattern = album ? QStringLiteral("{album}") : QStringLiteral("{title}");
                const QByteArray tag = album ? "IPRD" : "INAM";
                host.files = {input(QStringLiteral("one.wav"), bytes.value(QStringLiteral("a")), {{tag, album ? "x" : "x..."}}),
                              input(QStringLiteral("two.wav"), bytes.value(QStringLiteral("b")), {{tag, album ? "x" : " x"}}),
                              input(QStringLiteral("three.wav"), PcmBytes, {{tag, "c"}})};
            }
            Konfig.ExistAction = action;
            // The first file is held in its first chunk until every worker that can be
            // busy is: with two or more, the third entry runs beside it meanwhile.
            const uint32_t busy = uint32_t(qMin(workers, 2));
            encoder_->holdEncode(1);
            QTimer release;
            release.setInterval(1);
            QObject::connect(&release, &QTimer::timeout, [&] {
                if (encoder_->waitingEncodes() >= busy) {
                    release.stop();
                    encoder_->holdEncode(0);
                }
            });
            release.start();
            MessageBoxRecorder boxes;
            boxes.answers = answers;
            bool firstWrittenAtQuestion = false;
            boxes.onBox = [&](const RecordedBox &box) {
                if (box.title == QLatin1String("Confirmation"))
                    firstWrittenAtQuestion = wavefixture::readFile(x) == pcm(bytes.value(QStringLiteral("a"))) + Flush;
            };

            BtnEncodeClick(host);

            QStringList expected;
            if (action == 2)
                expected << x + QStringLiteral(" already exists. Overwrite ??");
            QCOMPARE(boxes.texts(), expected << text);
            QCOMPARE(firstWrittenAtQuestion, action == 2);
            QCOMPARE(wavefixture::readFile(x), pcm(bytes.value(kept)) + Flush);
            QCOMPARE(wavefixture::readFile(output(QStringLiteral("c.mp3"))), pcm() + Flush);
            QCOMPARE(encoder_->openStreams(), 0u);
            // The third entry did not wait for the second: with two workers or more it
            // started beside the first.
            if (workers > 1)
                QCOMPARE(host.selected.mid(0, 2), QList<int>({0, 2}));
            else
                QCOMPARE(host.selected, QList<int>({0, 1, 2}));
        }
    }

    // A file that fails: with ErrorsInList off, its box and then the summary; on, no box
    // but the summary, the run going on past it. In both, the summary's last line counts
    // it, and the list is told each entry's state, the failed one with its box's text.
    void failedFileInBoxOrList_data()
    {
        QTest::addColumn<bool>("inList");
        QTest::newRow("a box") << false;
        QTest::newRow("in the list") << true;
    }
    void failedFileInBoxOrList()
    {
        QFETCH(bool, inList);
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav")), dir_->filePath(QStringLiteral("in/noise.wav")),
                      input(QStringLiteral("c.wav"))};
        QVERIFY(wavefixture::writeFile(host.files.at(1), "not a recording"));
        QVERIFY(wavefixture::writeFile(output(QStringLiteral("c.mp3")), OldOutput));
        Konfig.ExistAction = 1;
        Konfig.ErrorsInList = inList;
        MessageBoxRecorder boxes;

        BtnEncodeClick(host);

        const QString failure = host.files.at(1) + QStringLiteral(":\rInvalid wave file.");
        const QString last = QStringLiteral("Done.\r1 files have been encoded successfully.\r1 files have been skiped over.\r"
                                            "1 files could not be encoded.\r");
        QCOMPARE(boxes.texts(), inList ? QStringList{last} : QStringList({failure, last}));
        QCOMPARE(host.runStarts, 1);
        QCOMPARE(host.states.keys(), QList<int>({0, 1, 2}));
        QCOMPARE(host.states.value(0).State, run::JobState::Done);
        QCOMPARE(host.states.value(0).Mp3Bytes, QFileInfo(output(QStringLiteral("a.mp3"))).size());
        QCOMPARE(host.states.value(1).State, run::JobState::Failed);
        QCOMPARE(host.states.value(1).Outcome.Reason, failure);
        QCOMPARE(host.states.value(2).State, run::JobState::Skipped);
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("c.mp3"))), OldOutput);
        QCOMPARE(host.selected, QList<int>({0, 1, 2}));
    }

    // A warning while a file goes on ("Error closing encoding stream."): a box of its own
    // with ErrorsInList off; on, no box, the warning kept with the entry's state.
    void warningInBoxOrList_data()
    {
        QTest::addColumn<bool>("inList");
        QTest::newRow("a box") << false;
        QTest::newRow("in the list") << true;
    }
    void warningInBoxOrList()
    {
        QFETCH(bool, inList);
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav"))};
        Konfig.ErrorsInList = inList;
        encoder_->failClose(1);
        MessageBoxRecorder boxes;

        BtnEncodeClick(host);

        const QString warning = QStringLiteral("Error closing encoding stream.");
        const QString last = QStringLiteral("Done.\r1 files have been encoded successfully.\r");
        QCOMPARE(boxes.texts(), inList ? QStringList{last} : QStringList({warning, last}));
        QCOMPARE(host.states.value(0).State, run::JobState::Done);
        QCOMPARE(host.states.value(0).Outcome.Warnings, QStringList{warning});
    }

    void askFlashesAMinimisedApplication_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("minimised") << true
                                   << QStringList{QStringLiteral("flash 1"), QStringLiteral("question"),
                                                  QStringLiteral("flash 0"), QStringLiteral("restore"),
                                                  QStringLiteral("summary")};
        QTest::newRow("shown") << false
                               << QStringList{QStringLiteral("question"), QStringLiteral("flash 0"),
                                              QStringLiteral("summary")};
    }
    void askFlashesAMinimisedApplication()
    {
        QFETCH(bool, minimised);
        QFETCH(QStringList, events);
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav"))};
        QVERIFY(wavefixture::writeFile(output(QStringLiteral("a.mp3")), OldOutput));
        Konfig.ExistAction = 2;
        host.minimised = minimised;
        MessageBoxRecorder boxes;
        boxes.answers = {MsgAnswer::No};
        boxes.onBox = [&](const RecordedBox &box) {
            host.log << (box.title == QLatin1String("Confirmation") ? QStringLiteral("question") : QStringLiteral("summary"));
        };
        BtnEncodeClick(host);
        QCOMPARE(host.log.filter(QRegularExpression(QStringLiteral("^(flash|question|restore|summary)"))), events);
    }

    // "Abort encoding ?" while every worker is in the middle of a file: the workers wait at
    // their next chunk boundary while the question is open; Yes ends each running file
    // as an abort does (flushed, closed, "Aborted.", not counted) and passes over the
    // entries not yet started.
    void abortWhileFilesRun()
    {
        QFETCH_GLOBAL(int, workers);
        TestBatchHost &host = *host_;
        for (int k = 1; k <= 5; ++k)
            host.files << input(QStringLiteral("f%1.wav").arg(k));
        const int running = qMin(workers, 5);
        encoder_->holdEncode(1);
        QTimer ask;
        ask.setInterval(1);
        QObject::connect(&ask, &QTimer::timeout, [&] {
            if (encoder_->waitingEncodes() == uint32_t(running)) {
                ask.stop();
                host.progress.AskAbort();
            }
        });
        ask.start();
        bool pausedWhileAsked = false;
        MessageBoxRecorder boxes;
        boxes.onBox = [&](const RecordedBox &box) {
            if (box.text != QLatin1String("Abort encoding ?"))
                return;
            // Each file encodes the chunk it is in, then waits for the answer.
            encoder_->holdEncode(0);
            QVERIFY(QTest::qWaitFor([&] { return encoder_->encodeCount() == uint32_t(running); }));
            QTest::qWait(50);
            pausedWhileAsked = encoder_->encodeCount() == uint32_t(running);
        };

        BtnEncodeClick(host);

        QVERIFY(pausedWhileAsked);
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Abort encoding ?"), QStringLiteral("Aborted.\r")}));
        QList<int> started;
        for (int k = 0; k < running; ++k)
            started << k;
        QCOMPARE(host.selected, started);
        QCOMPARE(host.progress.batchCaption, QStringLiteral("%1 of 5").arg(running));
        QCOMPARE(host.progress.status, QStringLiteral("Aborted."));
        QCOMPARE(host.progress.fileGauge, 100);
        // Each running file holds the one chunk encoded before the abort, flushed.
        for (int k = 1; k <= 5; ++k) {
            const QString out = output(QStringLiteral("f%1.mp3").arg(k));
            if (k <= running)
                QCOMPARE(wavefixture::readFile(out), pcm().left(4608) + Flush);
            else
                QVERIFY(!QFile::exists(out));
        }
        QCOMPARE(encoder_->openStreams(), 0u);
        QCOMPARE(host.progress.closes, 1);
        QCOMPARE(IsEncoding, false);
        QVERIFY(host.panLeftEnabled && host.panButtonsEnabled);
    }

    // The abort after a file has ended: that one counts, the one running does not.
    void abortDuringTheSecondOfFive()
    {
        QFETCH_GLOBAL(int, workers);
        if (workers > 1)
            QSKIP("one file at a time only: the second starts when the first has ended");
        TestBatchHost &host = *host_;
        for (int k = 1; k <= 5; ++k)
            host.files << input(QStringLiteral("f%1.wav").arg(k));
        host.onPump = [&] {
            if (host.selected.size() == 2)
                encoder_->holdEncode(1);
        };
        QTimer ask;
        ask.setInterval(1);
        QObject::connect(&ask, &QTimer::timeout, [&] {
            if (encoder_->waitingEncodes() == 1) {
                ask.stop();
                host.progress.AskAbort();
            }
        });
        ask.start();
        MessageBoxRecorder boxes;
        boxes.onBox = [&](const RecordedBox &box) {
            if (box.text == QLatin1String("Abort encoding ?"))
                encoder_->holdEncode(0);
        };

        BtnEncodeClick(host);

        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Abort encoding ?"),
                                             QStringLiteral("Aborted.\r1 files have been encoded successfully.\r")}));
        QCOMPARE(host.selected, QList<int>({0, 1}));
        QCOMPARE(host.progress.batchCaption, QStringLiteral("2 of 5"));
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("f1.mp3"))), pcm() + Flush);
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("f2.mp3"))), pcm().left(4608) + Flush);
        for (int k = 3; k <= 5; ++k)
            QVERIFY(!QFile::exists(output(QStringLiteral("f%1.mp3").arg(k))));
    }

    // A file that the encoder refuses shows its box on the GUI thread at once, while the
    // files started before it go on; the run goes on after the box.
    void failureWhileAnotherFileRuns()
    {
        QFETCH_GLOBAL(int, workers);
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav")), input(QStringLiteral("b.wav")), input(QStringLiteral("c.wav"))};
        QVERIFY(wavefixture::writeFile(host.files.at(1), "RIFX"));
        if (workers > 1)
            encoder_->holdEncode(1);  // a stays in its first chunk until b's box is shown
        bool firstRunningAtBox = false;
        bool firstDoneAtBox = false;
        MessageBoxRecorder boxes;
        boxes.onBox = [&](const RecordedBox &box) {
            if (box.title != QLatin1String("Sorvane MP3 Error"))
                return;
            // Held in its first chunk, a cannot end while the box is open.
            if (workers > 1)
                firstRunningAtBox = QTest::qWaitFor([&] { return encoder_->waitingEncodes() >= 1; });
            firstDoneAtBox = wavefixture::readFile(output(QStringLiteral("a.mp3"))) == pcm() + Flush;
            encoder_->holdEncode(0);
        };

        BtnEncodeClick(host);

        QCOMPARE(boxes.texts(), QStringList({host.files.at(1) + QStringLiteral(":\rInvalid wave file."),
                                             QStringLiteral("Done.\r2 files have been encoded successfully.\r"
                                                            "1 files could not be encoded.\r")}));
        QCOMPARE(boxes.boxes.first().ownerAtCall, &host.owner);
        QCOMPARE(firstRunningAtBox, workers > 1);
        QCOMPARE(firstDoneAtBox, workers == 1);
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("a.mp3"))), pcm() + Flush);
        QVERIFY(!QFile::exists(output(QStringLiteral("b.mp3"))));
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("c.mp3"))), pcm() + Flush);
        QCOMPARE(host.selected, QList<int>({0, 1, 2}));
    }

    void inputThatCannotBeOpened_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("held open by another") << false;
        QTest::newRow("missing") << true;
    }
    void inputThatCannotBeOpened()
    {
        QFETCH(bool, missing);
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav")), input(QStringLiteral("b.wav")), input(QStringLiteral("c.wav"))};
        platform::File holder;
        if (missing)
            QVERIFY(QFile::remove(host.files.at(1)));
        else  // others may read, nobody may have it alone
            holder = platform::File::open(host.files.at(1), platform::Access::Read, platform::Share::DenyWrite);
        host.minimised = true;
        MessageBoxRecorder boxes;

        BtnEncodeClick(host);

        QCOMPARE(boxes.boxes.size(), 1);  // the error, and no summary
        const RecordedBox &box = boxes.boxes.first();
        QCOMPARE(box.title, QStringLiteral("Sorvane MP3 - Error"));
        QCOMPARE(box.icon, MsgIcon::Error);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.ownerAtCall, &host.owner);
        QVERIFY2(box.text.contains(host.files.at(1)), qPrintable(box.text));
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("a.mp3"))), pcm() + Flush);
        QVERIFY(!QFile::exists(output(QStringLiteral("b.mp3"))));
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("c.mp3"))), pcm() + Flush);
        QCOMPARE(host.selected, QList<int>({0, 1, 2}));
        QCOMPARE(host.restores, 0);  // a minimised application stays so after an error
        const bool measureFailed = host.log.contains(QStringLiteral("status Error: Unable to calculate batch progress."));
        QCOMPARE(measureFailed, missing);
        QCOMPARE(BatchTotalBytes, qint64((missing ? 2 : 3) * (44 + PcmBytes)));
        QCOMPARE(host.progress.closes, 1);
        QCOMPARE(IsEncoding, false);
    }

    // An entry whose output would be its own input, however the paths lead there: its box
    // names the input, which stays byte for byte, the file-exists policy is not asked
    // (no question, no silent skip), no stream is opened for it, and the next entry is
    // encoded. The input is a recording named song.mp3 where its MP3 would go (beside
    // itself, in the output folder, in a folder the output folder links to), or song.wav
    // with a link to it in the output folder where song.mp3 would go.
    void outputThatIsItsInput_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("action");
        QTest::newRow("beside the input, a WAVE file named song.mp3") << "beside wave" << 0;
        QTest::newRow("beside the input, an MP3 file by lame, ask") << "beside mp3" << 2;
        QTest::newRow("the output folder holds the input, ask") << "in output folder" << 2;
        QTest::newRow("the output folder a link to the input's, skip") << "folder link" << 1;
        QTest::newRow("a symbolic link to the input in its place") << "symlink" << 0;
        QTest::newRow("a hard link to the input in its place, skip") << "hard link" << 1;
        QTest::newRow("beside the input, a WAVE file named song.mp3, errors in the list") << "beside wave, in list"
                                                                                          << 0;
    }
    void outputThatIsItsInput()
    {
        QFETCH(QString, how);
        QFETCH(int, action);
        TestBatchHost &host = *host_;
        const QString in = dir_->filePath(QStringLiteral("in"));
        QString self;
        if (how == QLatin1String("beside mp3")) {
            self = recordings::make(recordings::named(QStringLiteral("MP3")), in, 4410);
            QCOMPARE(QFileInfo(self).fileName(), QStringLiteral("song.mp3"));
        } else if (how == QLatin1String("in output folder")) {
            self = output(QStringLiteral("song.mp3"));
            QVERIFY(wavefixture::writeFile(self, wavefixture::plainWave({}, pcm())));
        } else {
            const bool linked = how == QLatin1String("symlink") || how == QLatin1String("hard link");
            self = input(linked ? QStringLiteral("song.wav") : QStringLiteral("song.mp3"));
        }
        const QByteArray bytes = wavefixture::readFile(self);
        QVERIFY(!bytes.isEmpty());
        const QByteArray from = QFile::encodeName(self);
        const QByteArray place = QFile::encodeName(output(QStringLiteral("song.mp3")));
        if (how.startsWith(QLatin1String("beside"))) {
            Konfig.OutputBesideInput = true;
        } else if (how == QLatin1String("folder link")) {
            Konfig.OutputDir = dir_->filePath(QStringLiteral("link"));
            QCOMPARE(::symlink("in", QFile::encodeName(Konfig.OutputDir).constData()), 0);
        } else if (how == QLatin1String("symlink")) {
            QCOMPARE(::symlink(from.constData(), place.constData()), 0);
        } else if (how == QLatin1String("hard link")) {
            QCOMPARE(::link(from.constData(), place.constData()), 0);
        }
        Konfig.ExistAction = action;
        Konfig.ErrorsInList = how.endsWith(QLatin1String("in list"));
        host.files = {self, input(QStringLiteral("next.wav"))};
        MessageBoxRecorder boxes;

        BtnEncodeClick(host);

        const QString refusal = self + QStringLiteral(":\rThe output file would overwrite the input file.");
        if (Konfig.ErrorsInList) {
            // No box: the refusal is the entry's state, and the run goes on to the next.
            QCOMPARE(boxes.texts(), QStringList{summary(QStringLiteral("Done."), 1, 0, 1)});
            QCOMPARE(host.states.value(0).State, run::JobState::Failed);
            QCOMPARE(host.states.value(0).Outcome.Reason, refusal);
        } else {
            QCOMPARE(boxes.texts(), (QStringList{refusal, summary(QStringLiteral("Done."), 1, 0, 1)}));
        }
        if (!Konfig.ErrorsInList) {
            const RecordedBox &box = boxes.boxes.first();
            QCOMPARE(box.title, QStringLiteral("Sorvane MP3 Error"));
            QCOMPARE(box.icon, MsgIcon::Error);
            QCOMPARE(box.buttons, MsgButtons::Ok);
            QCOMPARE(box.ownerAtCall, &host.owner);
        }
        QCOMPARE(wavefixture::readFile(self), bytes);
        const QString next = QDir(Konfig.OutputBesideInput ? in : Konfig.OutputDir).filePath(QStringLiteral("next.mp3"));
        QCOMPARE(wavefixture::readFile(next), pcm() + Flush);
        QCOMPARE(encoder_->initCount(), 1u);
        QCOMPARE(encoder_->openStreams(), 0u);
        QCOMPARE(host.selected, QList<int>({0, 1}));
    }

    // A failure that the encoder reports itself ends the file before its regular end: it
    // was counted as encoded, so a run of failures was summed up as a success.
    void failureReportedByTheEncoderIsNotCounted()
    {
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav"))};
        encoder_->failInit(1);
        MessageBoxRecorder boxes;
        BtnEncodeClick(host);
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Error opening encoding stream."),
                                             QStringLiteral("Done.\r1 files could not be encoded.\r")}));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        QTest::newRow("no input files") << "empty list" << "No input files specified.";
        QTest::newRow("empty output directory") << "empty dir" << "Output directory does not exist.";
        QTest::newRow("missing output directory") << "missing dir" << "Output directory does not exist.";
        QTest::newRow("output directory is a file") << "file dir" << "Output directory does not exist.";
        QTest::newRow("library cannot be loaded") << "no library" << "Unable to load BLADEENC.DLL.";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, text);
        TestBatchHost &host = *host_;
        if (setup != QLatin1String("empty list"))
            host.files = {input(QStringLiteral("a.wav"))};
        if (setup == QLatin1String("empty dir"))
            Konfig.OutputDir.clear();
        if (setup == QLatin1String("missing dir"))
            Konfig.OutputDir = dir_->filePath(QStringLiteral("nowhere"));
        if (setup == QLatin1String("file dir"))
            Konfig.OutputDir = host.files.first();
        if (setup == QLatin1String("no library"))
            SetBladeEncLibraryPath(dir_->filePath(QStringLiteral("BLADEENC.DLL")));
        const QString dirBefore = Konfig.OutputDir;
        MessageBoxRecorder boxes;

        BtnEncodeClick(host);
        SetBladeEncLibraryPath(TestEncoderPath);

        QCOMPARE(boxes.texts(), QStringList{text});
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Sorvane MP3"));
        QCOMPARE(boxes.boxes.first().icon, MsgIcon::Warning);
        QCOMPARE(boxes.boxes.first().ownerAtCall, &host.owner);
        QCOMPARE(Konfig.OutputDir, dirBefore);  // nothing appended
        QVERIFY(host.log.isEmpty());             // no panels touched, no window shown
        QCOMPARE(host.progress.shows, 0);
        QCOMPARE(IsEncoding, false);
    }

    void errorLeavingTheRun()
    {
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav"))};
        host.failSelect = true;
        MessageBoxRecorder boxes;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, BtnEncodeClick(host));
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(IsEncoding, false);
        QVERIFY(host.panLeftEnabled && host.panButtonsEnabled);
        QCOMPARE(host.cursorResets, 1);
        QCOMPARE(host.progress.visible, false);
    }

    void calcBatchSize()
    {
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav")), dir_->filePath(QStringLiteral("in/none.wav")),
                      input(QStringLiteral("b.wav"), 10)};
        const BatchSize size = CalcBatchSize(host);
        QCOMPARE(size.TotalBytes, qint64(44 + PcmBytes + 44 + 10));
        QCOMPARE(size.Unmeasured, 1);
    }

    // The file name pattern names each output from the input's tags and the folder it was
    // added from; its "/" make folders as the entries start, below the output directory
    // or, beside the inputs, below each input's own folder (where {folder} is empty). Beside
    // the inputs the output directory need not exist and is left as it is.
    void namedByPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QStringList>("outputs");  // below the temporary folder
        QTest::newRow("tags") << "{artist}/{album}/{track} {title}" << false
                              << QStringList{"out/The Band/Roads/03 Night Drive.mp3",
                                             "out/Unknown artist/Unknown album/00 b.mp3",
                                             "out/Unknown artist/Unknown album/00 c.mp3"};
        QTest::newRow("folders kept") << "{folder}/{name}" << false
                                      << QStringList{"out/a.mp3", "out/b.mp3", "out/Live/1999/c.mp3"};
        QTest::newRow("folders kept, tags within") << "{folder}/{track} - {title}" << false
                                                   << QStringList{"out/03 - Night Drive.mp3", "out/00 - b.mp3",
                                                                  "out/Live/1999/00 - c.mp3"};
        QTest::newRow("no pattern") << "" << false << QStringList{"out/a.mp3", "out/b.mp3", "out/c.mp3"};
        QTest::newRow("beside") << "" << true << QStringList{"in/a.mp3", "in/b.mp3", "in/Live/1999/c.mp3"};
        QTest::newRow("beside, folder empty") << "{folder}/{name}" << true
                                              << QStringList{"in/a.mp3", "in/b.mp3", "in/Live/1999/c.mp3"};
        QTest::newRow("beside, in a folder of each") << "mp3/{artist} - {title}" << true
                                                     << QStringList{"in/mp3/The Band - Night Drive.mp3",
                                                                    "in/mp3/Unknown artist - b.mp3",
                                                                    "in/Live/1999/mp3/Unknown artist - c.mp3"};
    }
    void namedByPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, beside);
        QFETCH(QStringList, outputs);
        TestBatchHost &host = *host_;
        // a: tagged, added on its own; b: without tags; c: added with the folder "in".
        host.files = {input(QStringLiteral("a.wav"), PcmBytes,
                            {{"INAM", "Night Drive"}, {"IART", "The Band"}, {"IPRD", "Roads"}, {"ITRK", "3/12"}}),
                      input(QStringLiteral("b.wav")), input(QStringLiteral("Live/1999/c.wav"))};
        host.folders = {QString(), QString(), dir_->filePath(QStringLiteral("in"))};
        Konfig.FileNamePattern = pattern;
        Konfig.OutputBesideInput = beside;
        if (beside)
            Konfig.OutputDir = dir_->filePath(QStringLiteral("nowhere"));
        const QString dirBefore = Konfig.OutputDir;
        MessageBoxRecorder boxes;

        BtnEncodeClick(host);

        QCOMPARE(boxes.texts(), QStringList{summary(QStringLiteral("Done."), 3, 0)});
        for (const QString &out : outputs)
            QVERIFY2(wavefixture::readFile(dir_->filePath(out)) == pcm() + Flush, qPrintable(out));
        if (beside) {
            QCOMPARE(Konfig.OutputDir, dirBefore);
            QVERIFY(!QFileInfo::exists(dirBefore));
        }
    }

    // A folder that cannot be made (a file stands in its place) is that entry's error box;
    // the run goes on with the next entry, and no summary follows.
    void folderThatCannotBeMade()
    {
        QFETCH_GLOBAL(int, workers);
        TestBatchHost &host = *host_;
        host.files = {input(QStringLiteral("a.wav"), PcmBytes, {{"IART", "The Band"}}), input(QStringLiteral("b.wav"))};
        Konfig.FileNamePattern = QStringLiteral("{artist}/{name}");
        QVERIFY(wavefixture::writeFile(output(QStringLiteral("The Band")), "a file, not a folder"));
        MessageBoxRecorder boxes;

        BtnEncodeClick(host);

        QCOMPARE(boxes.boxes.size(), 1);
        const RecordedBox &box = boxes.boxes.first();
        QCOMPARE(box.title, QStringLiteral("Sorvane MP3 - Error"));
        QCOMPARE(box.icon, MsgIcon::Error);
        QCOMPARE(box.ownerAtCall, &host.owner);
        QCOMPARE(box.text, QStringLiteral("Cannot create folder \"%1\". %2")
                               .arg(output(QStringLiteral("The Band")), QString::fromLocal8Bit(std::strerror(EEXIST))));
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("The Band"))), QByteArray("a file, not a folder"));
        QCOMPARE(wavefixture::readFile(output(QStringLiteral("Unknown artist/b.mp3"))), pcm() + Flush);
        QCOMPARE(encoder_->openStreams(), 0u);
        QCOMPARE(IsEncoding, false);
        if (workers == 1)
            QCOMPARE(host.selected, QList<int>({0, 1}));
    }

    // The folders below the output folder are made from the top down; the output folder
    // itself never is.
    void makeOutputFolders()
    {
        const QString out = dir_->filePath(QStringLiteral("out/"));
        MakeOutputFolders(naming::OutputPlace{out, out + QStringLiteral("a/b/c/x.mp3")});
        QVERIFY(QFileInfo(out + QStringLiteral("a/b/c")).isDir());
        MakeOutputFolders(naming::OutputPlace{out, out + QStringLiteral("a/b/c/x.mp3")});  // all there: nothing to do
        MakeOutputFolders(naming::OutputPlace{out, out + QStringLiteral("y.mp3")});
        QVERIFY(wavefixture::writeFile(out + QStringLiteral("file"), "x"));
        QVERIFY_THROWS_EXCEPTION(platform::FileError,
                                 MakeOutputFolders(naming::OutputPlace{out, out + QStringLiteral("file/d/x.mp3")}));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("file/d")));

        const QString gone = dir_->filePath(QStringLiteral("gone/"));
        MakeOutputFolders(naming::OutputPlace{gone, gone + QStringLiteral("x.mp3")});
        try {
            MakeOutputFolders(naming::OutputPlace{gone, gone + QStringLiteral("a/x.mp3")});
            QFAIL("no error for a folder whose output folder is gone");
        } catch (const platform::FileError &e) {
            QCOMPARE(e.text(), QStringLiteral("Cannot create folder \"%1a\". %2").arg(gone, QString::fromLocal8Bit(std::strerror(ENOENT))));
        }
        QVERIFY(!QFileInfo::exists(gone));
    }

private:
    static QByteArray pcm(int bytes = PcmBytes) { return wavefixture::patternPcm(bytes); }

    // A recording in the input folder; `tags` go into a LIST INFO chunk after its samples
    // ("INAM" title, "IART" artist, "IPRD" album, "ITRK" track, ...).
    QString input(const QString &name, int bytes = PcmBytes, const wavefixture::InfoItems &tags = {})
    {
        const QString path = dir_->filePath(QStringLiteral("in/") + name);
        const QByteArray wave = tags.isEmpty() ? wavefixture::plainWave({}, pcm(bytes))
                                               : wavefixture::taggedWave({}, pcm(bytes), tags);
        if (!QDir().mkpath(QFileInfo(path).path()) || !wavefixture::writeFile(path, wave))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QString output(const QString &name) const { return dir_->filePath(QStringLiteral("out/") + name); }

    QTemporaryDir config_;
    std::unique_ptr<TestEncoderControl> encoder_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestBatchHost> host_;
};

QTEST_GUILESS_MAIN(TstBatchRun)
#include "tst_app_batch_run.moc"
