#pragma once
// The batch run's core: it plans and decides a run's jobs in order, hands their files to
// the batch engine, takes back each file's outcome as data, keeps the counts and the
// album gains, and ends with a report. Everything the user sees or answers goes through
// the front end (frontend.h): the window's batch run shows boxes and the progress window,
// a test records.
//
// Deciding. A job's output place is named first (namer.h: off this thread when the
// pattern reads the input's tags, in the same order and with the same names); an output
// that would be its input itself is refused (platform::SameFile) before anything opens
// it or the file-exists setting is asked; then the setting decides (planning.h), asking
// the front end for "Overwrite ??" where it says so. A declined question skips the job as
// No would (JobOutcome::NotAnswered); it is never taken as Yes, and the run goes on.
//
// Scheduling. A job is shown as its file starts: at once when a worker is free, else
// when a worker takes it from the engine's queue. Only jobs that are encoded without a
// question wait in the queue (with more than one worker); a job that is skipped, left or
// asked about, or whose output leads to its own input, is decided when a worker is free,
// as one at a time. A job whose output is the output of a file not yet finished waits for
// that file, and is then decided as one at a time would decide it; the others go on.
//
// Album gains (ReplayGain 2). The jobs are grouped by where they come from (the folder
// they were added from, else their own), and each group's albums get their frames when
// its last job ends (loudness::AlbumGains). A run of some of the jobs (a retry) keeps
// the groups of all of them: a group whose other jobs are not in the retry never ends, so
// its albums get no album frames (their files get their track frames); a group retried
// whole is measured whole. An abort writes no album frames.
//
// Threads: the run's thread (the GUI thread in the program) for every method; the engine's
// workers and the namer's helper hand back through their wake-ups.
#include "batchengine.h"
#include "frontend.h"
#include "job.h"
#include "outputplace.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace loudness {
class AlbumGains;
}

namespace run {

class Namer;

// What a run is told of the settings.
struct RunSettings {
    EncodeConfig Config;          // for every file of the run
    naming::PlaceSettings Place;  // output folder, beside the input, the name pattern
    int32_t ExistAction = 0;      // 0 overwrite, 1 skip, 2 ask; others leave the file
    bool ExistingFails = false;   // instead: an output that exists fails its job
    int Workers = 1;              // files at once, at least 1
    bool AlbumGains = false;      // ReplayGain 2: the album frames too
};

// The counts of a run, from which its summary is made.
struct RunCounts {
    int Encoded = 0;     // files that reached their regular end
    int Skipped = 0;     // jobs passed over by the file-exists setting or a No
    int Failed = 0;      // jobs that could not be encoded (refused, failed, an error)
    bool Error = false;  // a job ended in an error (file, memory): in box mode no summary
};

// The files of `jobs` measured: their sum, and how many could not be measured.
struct InputBytes {
    int64_t Total = 0;
    int Unmeasured = 0;
};
InputBytes MeasureInputs(const std::vector<Job> &jobs, const std::vector<size_t> &order);

class BatchCore {
public:
    // A run of `jobs[k]` for each k of `order` (in that order; every job when empty). The
    // other jobs are left as they are and only count for the album groups. The workers
    // start now (std::system_error when they cannot).
    BatchCore(std::vector<Job> jobs, std::vector<size_t> order, const RunSettings &settings, FrontEnd &frontEnd);
    ~BatchCore();
    BatchCore(const BatchCore &) = delete;
    BatchCore &operator=(const BatchCore &) = delete;

    // The album groups made and the inputs measured (for the batch clock); the refresh
    // timer starts.
    InputBytes Prepare();
    // Decides every job and waits for every file, or until the front end tells of an abort.
    // An error outside any one job (the front end's, the namer's) leaves it.
    void EncodeAll();

    // The abort question: the workers wait while it is open; Stop() after a Yes drops the
    // files not started (NotReached) and stops the running ones.
    void Pause();
    void Resume();
    void Stop();

    const RunCounts &Counts() const { return counts_; }
    const std::vector<Job> &Jobs() const { return jobs_; }
    const std::vector<size_t> &Order() const { return order_; }
    bool Aborted() const { return front_.AbortRequested(); }

    static constexpr int RefreshMs = 66;

private:
    struct Entry {
        size_t Job;     // index into jobs_
        int Position;   // in the run's order
        QString Output;
        QString Key;
        QString Folder;
    };

    void ended(size_t job, const std::shared_ptr<const loudness::TrackMeter> &meter = nullptr,
               const QString &album = QString());
    void refresh();
    void flushStates();
    void showEntry(const Entry &entry, bool alone);
    bool decideOne();
    bool outputIsInput(const Entry &entry) const;
    bool encodesWithoutAsking(const Entry &entry) const;
    bool existingFails(const Entry &entry) const;
    int32_t existAction(size_t job) const;
    void advance();
    bool decide(const Entry &entry, bool withoutAsking);
    void decideAsked(const Entry &entry);
    void handOver(const Entry &entry);
    void release(size_t job);
    void waitForEvents();
    void takeBack();
    void finish(size_t job, const EncodeOutcome &outcome);
    void fail(size_t job, JobOutcome::What what, const EncodeMessage &box, bool error);
    void setState(size_t job, JobState state);

    std::vector<Job> jobs_;
    std::vector<size_t> order_;
    std::vector<int> positionOf_;  // job -> its position in order_ (-1: not in the run)
    const RunSettings settings_;
    FrontEnd &front_;
    BatchEngine engine_;
    std::unique_ptr<Namer> namer_;
    const int count_;
    RunCounts counts_;

    int next_ = 0;                         // the next position not yet looked at
    std::optional<Entry> nextEntry_;       // its record, once it was named
    std::deque<Entry> deferred_;           // waiting for an output, in the run's order
    std::map<QString, int> deferredKeys_;  // their outputs' keys, with how many wait for each
    std::map<QString, int> inUse_;         // output keys of the files handed over, not finished
    std::map<size_t, QString> outputs_;    // job -> its key in inUse_
    std::unique_ptr<loudness::AlbumGains> albums_;
    std::vector<bool> shown_;              // by position
    int started_ = 0;

    std::vector<size_t> changed_;          // jobs whose state changed since the last flush
    std::vector<bool> marked_;             // by job: in changed_
    QEventLoop loop_;
    QTimer refreshTimer_;
    QElapsedTimer sinceRefresh_;
    bool woken_ = false;
};

}  // namespace run
