#pragma once
// The batch engine: encodes the files that the batch run decided on a fixed set of worker
// threads, at most N at once, and keeps what the progress window shows of them. Files
// handed over while every worker is busy wait in a short queue, so that a worker that
// finishes a file starts the next one at once instead of waiting for the GUI thread.
//
// Threads: every method is called on the thread that created the engine (the GUI
// thread). The workers share with it only the queue and the pause gate (under mutex_),
// the events they hand back (under eventsMutex_), each job's status (under the job's own
// mutex) and the atomic counters.
#include "encoderecording.h"
#include "threadwakeup.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A file to encode: the list entry it comes from and what the batch run decided for it.
struct BatchJob {
    int Index = -1;
    QString Input;
    QString Output;
    EncodeConfig Config;
};

// What a worker hands back: that it took a file from the queue, a warning while the file
// goes on, or the file's outcome.
struct BatchEvent {
    enum Kind { Started, Warning, Finished };
    Kind What = Started;
    int Index = -1;
    EncodeMessage Message;  // Warning
    EncodeOutcome Outcome;  // Finished
    int64_t ElapsedMs = 0;  // Finished: the time the worker took for the file
};

// The running file that started first, as the progress window shows it.
struct BatchView {
    bool Any = false;  // a file is running (or finished and not yet let go)
    QString Status;
    int FilePercent = 0;
};

class BatchEngine {
public:
    // `workers`: files encoded at the same time, at least 1; that many threads start now
    // (std::system_error when they cannot). `queued`: files that may wait for a worker
    // beyond those (0: a file is handed over only to a free worker).
    explicit BatchEngine(int workers, int queued = 0);
    // Drops the files that have not started, stops every running file at its next chunk
    // boundary and waits for the workers.
    ~BatchEngine();
    BatchEngine(const BatchEngine &) = delete;
    BatchEngine &operator=(const BatchEngine &) = delete;

    // The number of workers for the setting `threads`: itself when 1 or more, else one
    // per processor core.
    static int WorkerCount(int threads);

    int Workers() const { return workers_; }
    // Files handed over (waiting or running) whose Finished event has not been let go.
    int Running() const { return int(jobs_.size()); }
    // A file handed over now starts at once.
    bool HasFreeWorker() const { return Running() < workers_; }
    // A file may be handed over now (it starts at once or waits its turn).
    bool HasRoom() const { return Running() < workers_ + queued_; }
    // Hands `job` over; only while HasRoom(). Files start in the order they were handed
    // over, each announced by a Started event.
    void Start(const BatchJob &job);

    // Called on this thread, from its event loop, when workers have handed back events.
    void SetWakeUp(std::function<void()> wakeUp) { wakeUp_ = std::move(wakeUp); }
    // The events handed back since the last call, in the order they came; the Started
    // events in the order the files were handed over. A job whose Finished event is among
    // them stays in View() and Running() until DropFinished().
    std::vector<BatchEvent> TakeEvents();
    // Lets go of the jobs whose Finished event was taken.
    void DropFinished();

    // Input bytes consumed by every file of the run so far.
    int64_t DoneBytes() const { return doneBytes_.load(std::memory_order_relaxed); }
    BatchView View() const;
    // The file percent of every file that a worker took, by its index, in the order they
    // were handed over.
    std::vector<std::pair<int, int>> Percents() const;

    // The pause gate: while paused, every worker waits at its next chunk boundary, and no
    // waiting file starts.
    void Pause();
    void Resume();
    // The files that have not started are dropped (no event); every running file ends as
    // aborted at its next chunk boundary (after a pause: when it is resumed). Returns the
    // list indices of the dropped files.
    std::vector<int> Stop();

private:
    struct Job;
    // Opens the gate, lets every worker end and waits for it; closes the wake-up.
    void endWorkers();
    // Worker side.
    void work();
    // Waits while the gate is closed, then tells whether the run is stopped.
    bool waitAtGateThenAskStop();
    void post(BatchEvent event);

    const int workers_;
    const int queued_;
    std::deque<std::unique_ptr<Job>> jobs_;  // in the order they were handed over
    std::function<void()> wakeUp_;

    std::atomic<int64_t> doneBytes_{0};
    std::atomic<bool> stop_{false};

    std::mutex mutex_;  // the queue, the gate and the end of the workers
    std::condition_variable changed_;
    std::deque<Job *> waiting_;
    bool paused_ = false;
    bool quit_ = false;
    std::vector<std::thread> threads_;

    std::mutex eventsMutex_;
    std::vector<BatchEvent> events_;
    ThreadWakeUp wake_;  // the workers' events handed to this thread's event loop
};
