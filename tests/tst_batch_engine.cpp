// The batch engine with the scripted test encoder library: files on worker threads, the
// counters and the view of the first started file, the pause gate, the stop, and the
// events handed back in the order they came.
#include "batchengine.h"
#include "bladeencbinding.h"
#include "testencoder/testencoder.h"
#include "testencoder/wavefixture.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

using namespace wavefixture;

namespace {

const QString TestEncoderPath = QStringLiteral(SORVANE_BIN_DIR "/testencoder.so");
const QByteArray Flush("TE-FLUSH");
// Follows from setChunkSamples(8) in init(): 8 samples of 2 bytes are 16 bytes, so the two must
// change together. The 48-byte inputs used below are then 3 chunks each.
constexpr int ChunkBytes = 16;  // 8 samples a chunk

}  // namespace

// Each test holds the encoder inside a chunk with holdEncode, acts on the engine while its workers
// are stuck there, then releases the hold and polls for the result. That makes the chunk at which
// a pause or a stop takes effect predictable, without relying on timing.
class TstBatchEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetBladeEncLibraryPath(TestEncoderPath);
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        // Opened from the same path as the library the engine encodes with, because the script set
        // here has to govern the engine's own encodes.
        control_ = std::make_unique<TestEncoderControl>(qPrintable(TestEncoderPath));
        QVERIFY(control_->isLoaded());
    }
    void cleanupTestCase()
    {
        control_.reset();
        SetBladeEncLibraryPath(QString());
    }

    void init()
    {
        // Holds, scripted failures and counts from the previous test must not leak into this one:
        // encodeCount() is compared with an absolute number.
        control_->reset();
        control_->setChunkSamples(8);
        dir_ = std::make_unique<QTemporaryDir>();
        events_.clear();
    }
    // Runs after each test, when its local engine is already destroyed, so a stream still open
    // here was never closed by a worker.
    void cleanup() { QCOMPARE(control_->openStreams(), 0u); }

    void workerCount()
    {
        const int cores = std::max(1, QThread::idealThreadCount());
        // Zero and negative requests both mean one worker per core; a positive request is taken as
        // it is.
        QCOMPARE(BatchEngine::WorkerCount(0), cores);
        QCOMPARE(BatchEngine::WorkerCount(-1), cores);
        QCOMPARE(BatchEngine::WorkerCount(1), 1);
        QCOMPARE(BatchEngine::WorkerCount(16), 16);
        BatchEngine engine(2);
        QCOMPARE(engine.Workers(), 2);
        QVERIFY(engine.HasFreeWorker());
    }

    // While paused, each file waits at its next chunk boundary; resumed, all go on.
    void pauseHoldsEveryFileAtItsNextChunk()
    {
        BatchEngine engine(2);
        int wakeUps = 0;
        engine.SetWakeUp([&] { ++wakeUps; });
        // The hold has to be set before the files start, or a worker could run through several
        // chunks before the pause.
        control_->holdEncode(1);
        engine.Start(job(0, 48));
        engine.Start(job(1, 48));
        QVERIFY(!engine.HasFreeWorker());
        QVERIFY(QTest::qWaitFor([&] { return control_->waitingEncodes() == 2; }));
        engine.Pause();
        control_->holdEncode(0);
        // Each file finishes the chunk it was already in, so 2 files of 16 bytes give 32 bytes
        // before both stop at the gate.
        QVERIFY(QTest::qWaitFor([&] { return engine.DoneBytes() == 2 * ChunkBytes; }));
        // Gives a worker that slipped past the gate time to show up as a third encode.
        QTest::qWait(50);
        QCOMPARE(control_->encodeCount(), 2u);
        QCOMPARE(engine.DoneBytes(), int64_t(2 * ChunkBytes));
        engine.Resume();

        QVERIFY(waitForFinished(engine, 2));
        QVERIFY(QTest::qWaitFor([&] { return wakeUps >= 1; }));  // the event loop was woken
        for (const BatchEvent &event : std::as_const(events_))
            QCOMPARE(int(event.Outcome.Outcome), int(EncodeOutcome::Done));
        QCOMPARE(engine.DoneBytes(), int64_t(96));
        QCOMPARE(readFile(output(0)), patternPcm(48) + Flush);
        QCOMPARE(readFile(output(1)), patternPcm(48) + Flush);
        QCOMPARE(engine.Running(), 2);  // until they are let go
        engine.DropFinished();
        QCOMPARE(engine.Running(), 0);
    }

    // A stop ends every running file as an abort does: flushed, closed, "Aborted.".
    void stopEndsEveryRunningFile()
    {
        BatchEngine engine(2);
        control_->holdEncode(1);
        engine.Start(job(0, 48));
        engine.Start(job(1, 48));
        QVERIFY(QTest::qWaitFor([&] { return control_->waitingEncodes() == 2; }));
        // Stopping comes before the release: in the other order a worker could encode further
        // chunks, and the output would be longer than the one chunk expected below.
        engine.Stop();
        control_->holdEncode(0);
        QVERIFY(waitForFinished(engine, 2));
        for (const BatchEvent &event : std::as_const(events_))
            QCOMPARE(int(event.Outcome.Outcome), int(EncodeOutcome::Aborted));
        for (int k = 0; k < 2; ++k)
            QCOMPARE(readFile(output(k)), patternPcm(48).left(ChunkBytes) + Flush);
        QCOMPARE(engine.View().Status, QStringLiteral("Aborted."));
        QCOMPARE(engine.View().FilePercent, 100);
        engine.DropFinished();
    }

    // The status line and the file gauge follow the running file that started first;
    // the bytes count for every file.
    void viewFollowsTheFirstStartedFile()
    {
        BatchEngine engine(2);
        QCOMPARE(engine.View().Any, false);
        control_->holdEncode(1);
        engine.Start(job(0, 48));
        QVERIFY(QTest::qWaitFor([&] { return control_->waitingEncodes() == 1; }));
        // Written by hand instead of through job(), which would put a valid wave file here. The
        // bad header makes file 1 fail while file 0 is still held.
        QVERIFY(writeFile(input(1), "RIFX"));
        engine.Start(BatchJob{1, input(1), output(1), EncodeConfig()});
        QVERIFY(waitForFinished(engine, 1));
        QCOMPARE(events_.first().Index, 1);
        QCOMPARE(int(events_.first().Outcome.Outcome), int(EncodeOutcome::Failed));
        BatchView view = engine.View();
        QVERIFY(view.Any);
        QCOMPARE(view.Status, QStringLiteral("Encoding..."));
        // File 0 is still inside its first chunk, so nothing of it counts yet, and the failure of
        // file 1 doesn't show in the view.
        QCOMPARE(view.FilePercent, 0);
        engine.DropFinished();
        QCOMPARE(engine.Running(), 1);
        control_->holdEncode(0);
        // The count is 2, not 1, since events_ still holds the finish of file 1 from the earlier
        // wait.
        QVERIFY(waitForFinished(engine, 2));
        view = engine.View();
        QCOMPARE(view.Status, QStringLiteral("Done."));
        QCOMPARE(view.FilePercent, 100);
        engine.DropFinished();
        QCOMPARE(engine.View().Any, false);
    }

    // A warning comes back while its file goes on, before the file's outcome.
    void warningsComeBeforeTheirFilesOutcome()
    {
        BatchEngine engine(1);
        control_->failDeinit(1);
        control_->failClose(1);
        engine.Start(job(0, 48));
        // Polls by itself because waitForFinished() discards everything but Finished events, and
        // the warnings would be lost. Started is left out so that the positions checked below are
        // fixed.
        QVERIFY(QTest::qWaitFor([&] {
            for (BatchEvent &event : engine.TakeEvents())
                if (event.What != BatchEvent::Started)
                    events_ << event;
            return !events_.isEmpty() && events_.last().What == BatchEvent::Finished;
        }));
        QCOMPARE(events_.size(), 3);
        QCOMPARE(events_.at(0).Message.Text, QStringLiteral("Unable to flush encoding buffer"));
        QCOMPARE(events_.at(1).Message.Text, QStringLiteral("Error closing encoding stream."));
        // Neither warning turns the outcome into a failure.
        QCOMPARE(int(events_.at(2).Outcome.Outcome), int(EncodeOutcome::Done));
        engine.DropFinished();
    }

    // Going away, the engine stops its files at their next chunk and waits for them.
    void destroyedWhileFilesRun()
    {
        {
            // The inner scope destroys the engine while its files are paused, so its destructor
            // has to get them past the gate as well as stop them.
            BatchEngine engine(2);
            control_->holdEncode(1);
            engine.Start(job(0, 48));
            engine.Start(job(1, 48));
            QVERIFY(QTest::qWaitFor([&] { return control_->waitingEncodes() == 2; }));
            engine.Pause();
            // Must come before the scope ends: a worker held inside an encode can't reach its next
            // chunk boundary, and the destructor would wait for it without end.
            control_->holdEncode(0);
        }
        for (int k = 0; k < 2; ++k)
            QCOMPARE(readFile(output(k)), patternPcm(48).left(ChunkBytes) + Flush);
    }

private:
    QString input(int k) const { return dir_->filePath(QStringLiteral("in%1.wav").arg(k)); }
    QString output(int k) const { return dir_->filePath(QStringLiteral("out%1.mp3").arg(k)); }

    BatchJob job(int k, int pcmBytes)
    {
        // QVERIFY returns without a value and so can't be used in a function that returns a job;
        // qFatal ends the whole run instead.
        if (!writeFile(input(k), plainWave(Format{}, patternPcm(pcmBytes))))
            qFatal("cannot write %s", qPrintable(input(k)));
        return BatchJob{k, input(k), output(k), EncodeConfig()};
    }

    // Takes the events until `count` files have finished.
    bool waitForFinished(BatchEngine &engine, int count)
    {
        // Gives false if the wait times out. Events taken from the engine are not handed out
        // again, so the finished ones are gathered in events_ across calls, and `count` is the
        // total since init(), not the number still to come.
        return QTest::qWaitFor([&] {
            for (BatchEvent &event : engine.TakeEvents())
                if (event.What == BatchEvent::Finished)
                    events_ << event;
            return events_.size() >= count;
        });
    }

    std::unique_ptr<TestEncoderControl> control_;
    std::unique_ptr<QTemporaryDir> dir_;
    QList<BatchEvent> events_;
};

QTEST_GUILESS_MAIN(TstBatchEngine)
#include "tst_batch_engine.moc"
