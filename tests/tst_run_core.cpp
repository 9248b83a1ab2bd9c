// The run's core without windows, through the real encoder library and a front end that
// records: the outcome of each kind of job as data (encoded, failed, refused, skipped,
// left, not reached) with its counts and report, the question declined, names that take
// the input's tags, a run of some of the jobs again with album gains, and the saved report.
// Every run also goes with 1 and 3 workers.
#include "batchcore.h"
#include "bladeencbinding.h"
#include "encodertexts.h"
#include "loudgainoracle.h"
#include "report.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <set>

using run::FrontEnd;
using run::Job;
using run::JobOutcome;
using run::JobState;

Q_DECLARE_METATYPE(FrontEnd::Answer)

namespace {

// A front end that answers from a list and records every call, each on the run's thread.
class RecordingFrontEnd : public FrontEnd {
public:
    QList<Answer> answers;
    QStringList asked;     // outputs asked about
    QStringList failures;  // box texts
    QStringList warnings;
    QList<int> shown;      // positions
    std::set<size_t> changed;
    int statesCalls = 0;
    bool abort = false;
    bool offThread = false;  // some call came on another thread

    Answer AskOverwrite(const Job &, const QString &output) override
    {
        check();
        asked << output;
        return answers.isEmpty() ? Answer::Declined : answers.takeFirst();
    }
    void ShowJob(const Job &, int position, int, bool) override
    {
        check();
        shown << position;
    }
    void JobFailed(const Job &job, const EncodeMessage &box) override
    {
        check();
        QCOMPARE(job.Outcome.Reason, box.Text);
        failures << box.Text;
    }
    void JobWarning(const Job &, const EncodeMessage &box) override { warnings << box.Text; }
    void AlbumFramesFailed(const EncodeMessage &box) override { failures << box.Text; }
    void Refresh(const BatchView &, int64_t) override { check(); }
    bool AbortRequested() const override { return abort; }
    void StatesChanged(const std::vector<size_t> &jobs) override
    {
        check();
        ++statesCalls;
        changed.insert(jobs.begin(), jobs.end());
    }

private:
    void check()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offThread = true;
    }
};

QByteArray pcm(int bytes, int seed = 1)
{
    QByteArray data = wavefixture::patternPcm(bytes);
    for (int k = 0; k < data.size(); ++k)
        data[k] = char(data[k] * seed);
    return data;
}

}  // namespace

class TstRunCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        QVERIFY2(LoadBladeEnc(), "BLADEENC.DLL is built");
    }

    void initTestCase_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("1 worker") << 1;
        QTest::newRow("3 workers") << 3;
    }

    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("in")) && QDir(dir_->path()).mkpath(QStringLiteral("out")));
        QFETCH_GLOBAL(int, workers);
        settings_ = run::RunSettings();
        settings_.Workers = workers;
        settings_.Config.Bitrate = 128;
        settings_.Place.OutputDir = dir_->filePath(QStringLiteral("out/"));
        settings_.ExistAction = 1;
    }

    // One job of each ending, in one run: its state, outcome, reason and output as data,
    // the counts, the report, and the front end told of failures (with the box's text)
    // and of every job's state at the refresh's pace.
    void outcomesAsData()
    {
        std::vector<Job> jobs;
        jobs.push_back(job(1, wave(QStringLiteral("good.wav"))));
        jobs.push_back(job(2, file(QStringLiteral("noise.wav"), "not a recording at all")));
        jobs.push_back(job(3, wave(QStringLiteral("there.wav"))));
        QVERIFY(wavefixture::writeFile(out(QStringLiteral("there.mp3")), "older"));
        // Its output, beside it, would be the input itself.
        const QString self = file(QStringLiteral("self.mp3"), "an MP3 file");
        jobs.push_back(job(4, self));
        settings_.Place.OutputDir = dir_->filePath(QStringLiteral("out/"));
        RecordingFrontEnd front;
        run::RunSettings settings = settings_;
        std::unique_ptr<run::BatchCore> core;
        // The last job goes beside its input: a run of its own with the same front end.
        core = runJobs(front, jobs, {0, 1, 2}, settings);

        const std::vector<Job> &done = core->Jobs();
        QCOMPARE(done[0].State, JobState::Done);
        QCOMPARE(done[0].Outcome.Happened, JobOutcome::Encoded);
        QCOMPARE(done[0].Outcome.Output, out(QStringLiteral("good.mp3")));
        QCOMPARE(done[0].Mp3Bytes, QFileInfo(out(QStringLiteral("good.mp3"))).size());
        QVERIFY(done[0].Mp3Bytes > 0);
        QVERIFY(done[0].ElapsedMs >= 0);
        QCOMPARE(done[0].Percent, 100);

        QCOMPARE(done[1].State, JobState::Failed);
        QCOMPARE(done[1].Outcome.Happened, JobOutcome::EncoderFailed);
        QVERIFY2(done[1].Outcome.Reason.contains(QStringLiteral("Invalid wave file.")), qPrintable(done[1].Outcome.Reason));
        QCOMPARE(done[1].Outcome.Box.Text, done[1].Outcome.Reason);

        QCOMPARE(done[2].State, JobState::Skipped);
        QCOMPARE(done[2].Outcome.Happened, JobOutcome::SkippedExists);
        QCOMPARE(done[2].Outcome.Reason, QStringLiteral("The output file exists."));
        QCOMPARE(done[2].ElapsedMs, int64_t(-1));
        QCOMPARE(wavefixture::readFile(out(QStringLiteral("there.mp3"))), QByteArray("older"));

        QCOMPARE(done[3].State, JobState::Waiting);  // not in this run
        QCOMPARE(core->Counts().Encoded, 1);
        QCOMPARE(core->Counts().Skipped, 1);
        QCOMPARE(core->Counts().Failed, 1);
        QVERIFY(!core->Counts().Error);
        QCOMPARE(front.failures, QStringList{done[1].Outcome.Reason});
        QCOMPARE(front.changed, (std::set<size_t>{0, 1, 2}));
        QVERIFY(!front.offThread);

        const run::RunReport report = run::MakeReport(*core);
        QCOMPARE(int(report.Lines.size()), 3);
        QVERIFY(report.Worth());
        QCOMPARE(report.FailedIds(), std::vector<run::JobId>{2});
        QCOMPARE(report.FinishedIds(), (std::vector<run::JobId>{1, 3}));

        RecordingFrontEnd beside;
        settings.Place.BesideInput = true;
        core = runJobs(beside, jobs, {3}, settings);
        const Job &refused = core->Jobs()[3];
        QCOMPARE(refused.State, JobState::Failed);
        QCOMPARE(refused.Outcome.Happened, JobOutcome::OutputIsInput);
        QCOMPARE(refused.Outcome.Output, self);
        QVERIFY2(refused.Outcome.Reason.startsWith(self), qPrintable(refused.Outcome.Reason));
        QCOMPARE(wavefixture::readFile(self), QByteArray("an MP3 file"));
        QCOMPARE(core->Counts().Failed, 1);
        QCOMPARE(beside.shown, QList<int>{0});
    }

    // The question "Overwrite ??" answered Yes or No, or declined by the front end: a
    // declined question skips the job as No does, with its own outcome, and the run goes
    // on; it is never taken as Yes.
    void questionAnsweredOrDeclined_data()
    {
        QTest::addColumn<QList<FrontEnd::Answer>>("answers");
        QTest::addColumn<QList<int>>("happened");
        QTest::addColumn<int>("encoded");
        QTest::addColumn<int>("skipped");
        using A = FrontEnd::Answer;
        QTest::newRow("Yes, No") << QList<A>{A::Yes, A::No}
                                 << QList<int>{JobOutcome::Encoded, JobOutcome::SkippedByUser, JobOutcome::Encoded} << 2 << 1;
        QTest::newRow("declined twice") << QList<A>{A::Declined, A::Declined}
                                        << QList<int>{JobOutcome::NotAnswered, JobOutcome::NotAnswered, JobOutcome::Encoded}
                                        << 1 << 2;
        QTest::newRow("No, declined") << QList<A>{A::No, A::Declined}
                                      << QList<int>{JobOutcome::SkippedByUser, JobOutcome::NotAnswered, JobOutcome::Encoded}
                                      << 1 << 2;
    }
    void questionAnsweredOrDeclined()
    {
        QFETCH(QList<FrontEnd::Answer>, answers);
        QFETCH(QList<int>, happened);
        QFETCH(int, encoded);
        QFETCH(int, skipped);
        std::vector<Job> jobs;
        for (const char *name : {"a", "b", "c"})
            jobs.push_back(job(jobs.size() + 1, wave(QLatin1String(name) + QStringLiteral(".wav"))));
        QVERIFY(wavefixture::writeFile(out(QStringLiteral("a.mp3")), "old a"));
        QVERIFY(wavefixture::writeFile(out(QStringLiteral("b.mp3")), "old b"));
        settings_.ExistAction = 2;
        RecordingFrontEnd front;
        front.answers = answers;
        const auto core = runJobs(front, jobs, {}, settings_);

        QCOMPARE(front.asked, QStringList({out(QStringLiteral("a.mp3")), out(QStringLiteral("b.mp3"))}));
        for (int k = 0; k < 3; ++k) {
            const Job &j = core->Jobs()[size_t(k)];
            QCOMPARE(int(j.Outcome.Happened), happened.at(k));
            QCOMPARE(j.State, happened.at(k) == JobOutcome::Encoded ? JobState::Done : JobState::Skipped);
            if (j.State == JobState::Skipped) {
                QVERIFY(!j.Outcome.Reason.isEmpty());
                QCOMPARE(wavefixture::readFile(j.Outcome.Output), QByteArray("old ") + char('a' + k));
            }
        }
        QCOMPARE(core->Counts().Encoded, encoded);
        QCOMPARE(core->Counts().Skipped, skipped);
        QCOMPARE(core->Counts().Failed, 0);
    }

    // Names that take the input's tags are made off the run's thread, in the run's order:
    // the same names, and the question of the second file of one name asked once the
    // first was written, as one at a time would.
    void namesFromTags()
    {
        settings_.Place.Pattern = QStringLiteral("{album}/{title}");
        settings_.ExistAction = 2;
        std::vector<Job> jobs;
        jobs.push_back(job(10, tagged(QStringLiteral("one.wav"), {{"IPRD", "Blue"}, {"INAM", "First"}})));
        jobs.push_back(job(11, tagged(QStringLiteral("two.wav"), {{"IPRD", "Blue"}, {"INAM", "First"}})));
        jobs.push_back(job(12, tagged(QStringLiteral("three.wav"), {{"IPRD", "Red"}, {"INAM", "Third"}})));
        RecordingFrontEnd front;
        front.answers = {FrontEnd::Answer::No};
        const auto core = runJobs(front, jobs, {}, settings_);
        const QString first = out(QStringLiteral("Blue/First.mp3"));
        QCOMPARE(core->Jobs()[0].Outcome.Output, first);
        QCOMPARE(core->Jobs()[1].Outcome.Output, first);
        QCOMPARE(core->Jobs()[2].Outcome.Output, out(QStringLiteral("Red/Third.mp3")));
        QCOMPARE(front.asked, QStringList{first});
        QCOMPARE(core->Jobs()[1].Outcome.Happened, JobOutcome::SkippedByUser);
        QVERIFY(QFileInfo(out(QStringLiteral("Red/Third.mp3"))).size() > 0);
        QVERIFY(!front.offThread);
    }

    // An abort before the run: nothing is decided, every job is not reached.
    void abortedBeforeAnything()
    {
        std::vector<Job> jobs{job(1, wave(QStringLiteral("a.wav"))), job(2, wave(QStringLiteral("b.wav")))};
        RecordingFrontEnd front;
        front.abort = true;
        const auto core = runJobs(front, jobs, {}, settings_);
        for (const Job &j : core->Jobs()) {
            QCOMPARE(j.State, JobState::NotReached);
            QCOMPARE(j.Outcome.Happened, JobOutcome::Dropped);
        }
        QVERIFY(!QFileInfo::exists(out(QStringLiteral("a.mp3"))));
    }

    // A run of some jobs again with album gains. Folder A's three files and folder B's two
    // are first encoded together; then A's second file and both of B's are run again. B,
    // whole in the retry, is measured whole: the same album frames as before. A's second
    // file, whose album's other files are not in the retry, gets its track frames and no
    // album frames; A's other files keep theirs.
    void retryKeepsAlbumsRight()
    {
        settings_.Config.ReplayGain = 2;
        settings_.AlbumGains = true;
        settings_.ExistAction = 0;
        std::vector<Job> jobs;
        const QString a = dir_->filePath(QStringLiteral("in/A"));
        const QString b = dir_->filePath(QStringLiteral("in/B"));
        for (int k = 0; k < 3; ++k)
            jobs.push_back(job(jobs.size() + 1, wave(QStringLiteral("A/a%1.wav").arg(k), 240000 + 40000 * k, k + 1), a));
        for (int k = 0; k < 2; ++k)
            jobs.push_back(job(jobs.size() + 1, wave(QStringLiteral("B/b%1.wav").arg(k), 200000 + 80000 * k, k + 3), b));
        RecordingFrontEnd first;
        const auto whole = runJobs(first, jobs, {}, settings_);
        QCOMPARE(whole->Counts().Encoded, 5);
        QMap<QString, QMap<QString, QString>> before;
        for (const Job &j : whole->Jobs()) {
            before.insert(j.Outcome.Output, loudgainoracle::replayGainTexts(j.Outcome.Output));
            QCOMPARE(before.value(j.Outcome.Output).size(), 4);
        }

        RecordingFrontEnd again;
        const auto retry = runJobs(again, whole->Jobs(), {1, 3, 4}, settings_);
        QCOMPARE(retry->Counts().Encoded, 3);
        QCOMPARE(retry->Order(), (std::vector<size_t>{1, 3, 4}));
        for (size_t k = 0; k < 5; ++k) {
            const QString mp3 = whole->Jobs()[k].Outcome.Output;
            const QMap<QString, QString> texts = loudgainoracle::replayGainTexts(mp3);
            if (k == 1) {
                QCOMPARE(texts.keys(), QStringList({QStringLiteral("REPLAYGAIN_TRACK_GAIN"),
                                                    QStringLiteral("REPLAYGAIN_TRACK_PEAK")}));
                QCOMPARE(texts.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")),
                         before.value(mp3).value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")));
            } else {
                QCOMPARE(texts, before.value(mp3));
            }
        }
        // The jobs not in the retry are left as the first run left them.
        QCOMPARE(retry->Jobs()[0].State, JobState::Done);
    }

    // Album frames that cannot be written into a file of the album (here its MP3 was
    // replaced once it ended): the front end is told once, and that file's outcome holds
    // the warning, which the report gives without a box.
    void albumFramesNotWritten()
    {
        QFETCH_GLOBAL(int, workers);
        if (workers > 1)
            QSKIP("the album's first file must end before its second starts");
        settings_.Config.ReplayGain = 2;
        settings_.AlbumGains = true;
        settings_.ExistAction = 0;
        const QString a = dir_->filePath(QStringLiteral("in/A"));
        std::vector<Job> jobs;
        for (int k = 0; k < 2; ++k)
            jobs.push_back(job(jobs.size() + 1, wave(QStringLiteral("A/a%1.wav").arg(k), 200000, k + 1), a));
        struct Breaking : RecordingFrontEnd {
            QString broken;
            void ShowJob(const Job &job, int position, int count, bool alone) override
            {
                RecordingFrontEnd::ShowJob(job, position, count, alone);
                if (position == 1)
                    wavefixture::writeFile(broken, "no longer an MP3 file");
            }
        } front;
        front.broken = out(QStringLiteral("a0.mp3"));
        const auto core = runJobs(front, jobs, {}, settings_);
        QCOMPARE(core->Counts().Encoded, 2);
        QCOMPARE(front.failures, QStringList{ReplayGainWarningText()});
        QCOMPARE(core->Jobs()[0].Outcome.Warnings, QStringList{ReplayGainWarningText()});
        QVERIFY(core->Jobs()[1].Outcome.Warnings.isEmpty());
        QVERIFY(run::MakeReport(*core).Worth());
    }

    // A file that fails after its MP3 was begun leaves that MP3 (as in a run of its own);
    // its run again writes over what it left even with the setting "Skip", while a job
    // whose output was there before the run is still skipped.
    void retryWritesOverWhatAFailureLeft()
    {
        settings_.ExistAction = 1;
        // A FLAC file by sox, cut in half: it promises more samples than it holds.
        const QString cut = dir_->filePath(QStringLiteral("in/cut.flac"));
        QCOMPARE(spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", cut, "synth", "3",
                                                    "pinknoise", "gain", "-10"}),
                 0);
        QFile whole(cut);
        QVERIFY(whole.open(QIODevice::ReadWrite));
        const QByteArray flac = whole.readAll();
        QVERIFY(whole.resize(whole.size() / 2));
        whole.close();
        std::vector<Job> jobs{job(1, cut), job(2, wave(QStringLiteral("kept.wav")))};
        QVERIFY(wavefixture::writeFile(out(QStringLiteral("kept.mp3")), "older"));
        RecordingFrontEnd first;
        const auto run1 = runJobs(first, jobs, {}, settings_);
        QCOMPARE(run1->Jobs()[0].State, JobState::Failed);
        QVERIFY(run1->Jobs()[0].Outcome.OutputWritten);
        QVERIFY(QFileInfo(out(QStringLiteral("cut.mp3"))).size() > 0);
        QCOMPARE(run1->Jobs()[1].State, JobState::Skipped);
        QVERIFY(!run1->Jobs()[1].Outcome.OutputWritten);

        // The recording made whole, and both jobs run again as the front end does it.
        file(QStringLiteral("cut.flac"), flac);
        std::vector<Job> again;
        for (const Job &j : run1->Jobs()) {
            Job k = job(j.Id, j.Source.Path);
            k.OverwriteLeftOutput = j.State == JobState::Failed && j.Outcome.OutputWritten;
            again.push_back(k);
        }
        RecordingFrontEnd second;
        const auto run2 = runJobs(second, again, {}, settings_);
        QCOMPARE(run2->Jobs()[0].State, JobState::Done);
        QCOMPARE(run2->Jobs()[1].State, JobState::Skipped);
        QCOMPARE(wavefixture::readFile(out(QStringLiteral("kept.mp3"))), QByteArray("older"));
    }

    // The saved report: UTF-8, the header, then one line per job with its fields between
    // tabs; a tab or line break inside a field becomes a space.
    void savedReport()
    {
        run::RunReport report;
        report.Lines.push_back({1, QStringLiteral("/in/Tōkyō.wav"), JobState::Done, QString(),
                                QStringLiteral("/out/Tōkyō.mp3"), 12345});
        report.Lines.push_back({2, QStringLiteral("/in/cut.flac"), JobState::Failed,
                                QStringLiteral("/in/cut.flac:\rThe samples end\tearly.\n"), QStringLiteral("/out/cut.mp3"), 80});
        report.Lines.push_back({3, QStringLiteral("/in/c.wav"), JobState::Skipped, QStringLiteral("The output file exists."),
                                QStringLiteral("/out/c.mp3"), -1});
        report.Lines.push_back({4, QStringLiteral("/in/d.wav"), JobState::NotReached, QString(), QString(), -1});
        const QByteArray expected = QStringLiteral(
            "File\tState\tReason\tOutput file\tTime (s)\n"
            "/in/Tōkyō.wav\tDone\t\t/out/Tōkyō.mp3\t12.3\n"
            "/in/cut.flac\tFailed\t/in/cut.flac: The samples end early.\t/out/cut.mp3\t0.1\n"
            "/in/c.wav\tSkipped\tThe output file exists.\t/out/c.mp3\t\n"
            "/in/d.wav\tNot reached\t\t\t\n").toUtf8();
        QCOMPARE(run::ReportText(report), expected);
        QCOMPARE(report.FailedIds(), std::vector<run::JobId>{2});
        QCOMPARE(report.FinishedIds(), (std::vector<run::JobId>{1, 3}));

        // Worth showing: anything but files done without a word.
        run::RunReport allDone;
        allDone.Lines.push_back(report.Lines.front());
        QVERIFY(!allDone.Worth());
        allDone.Lines.front().Reason = QStringLiteral("Error closing encoding stream.");
        QVERIFY(allDone.Worth());
        QVERIFY(report.Worth());
    }

private:
    std::unique_ptr<run::BatchCore> runJobs(RecordingFrontEnd &front, const std::vector<Job> &jobs,
                                            std::vector<size_t> order, const run::RunSettings &settings)
    {
        auto core = std::make_unique<run::BatchCore>(jobs, std::move(order), settings, front);
        core->Prepare();
        core->EncodeAll();
        return core;
    }

    static Job job(size_t id, const QString &path, const QString &addedFrom = QString())
    {
        Job j;
        j.Id = id;
        j.Source.Path = path;
        j.Source.AddedFrom = addedFrom;
        return j;
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_->filePath(QStringLiteral("in/") + name);
        if (!QDir().mkpath(QFileInfo(path).path()) || !wavefixture::writeFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QString wave(const QString &name, int bytes = 20000, int seed = 1)
    {
        return file(name, wavefixture::plainWave({}, pcm(bytes, seed)));
    }
    QString tagged(const QString &name, const wavefixture::InfoItems &tags)
    {
        return file(name, wavefixture::taggedWave({}, pcm(20000), tags));
    }
    QString out(const QString &name) const { return dir_->filePath(QStringLiteral("out/") + name); }

    QTemporaryDir config_;
    std::unique_ptr<QTemporaryDir> dir_;
    run::RunSettings settings_;
};

QTEST_GUILESS_MAIN(TstRunCore)
#include "tst_run_core.moc"
