#pragma once
// The batch engine: encodes the files that the batch run decided on worker threads, at
// most N at once, and keeps what the progress window shows of them. Its methods are
// called on the thread that created it (the GUI thread); a worker touches only its own
// job, the atomic counters, the pause gate and the queue of events it hands back.
#include "encodewave.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QSocketNotifier;

// A file to encode: the list entry it comes from and what the batch run decided for it.
struct BatchJob {
    int Index = -1;
    QString Input;
    QString Output;
    EncodeConfig Config;
};

// What a worker hands back: a warning while its file goes on, or the file's outcome.
struct BatchEvent {
    int Index = -1;
    bool Finished = false;
    EncodeMessage Warning;  // when not Finished
    EncodeOutcome Outcome;  // when Finished
};

// The running file that started first, as the progress window shows it.
struct BatchView {
    bool Any = false;  // a file is running (or finished and not yet taken)
    QString Status;
    int FilePercent = 0;
};

class BatchEngine {
public:
    // `workers`: files encoded at the same time, at least 1.
    explicit BatchEngine(int workers);
    // Stops every running file at its next chunk boundary and waits for it.
    ~BatchEngine();
    BatchEngine(const BatchEngine &) = delete;
    BatchEngine &operator=(const BatchEngine &) = delete;

    // The number of workers for the setting `threads`: itself when 1 or more, else one
    // per processor core.
    static int WorkerCount(int threads);

    int Workers() const { return workers_; }
    // Files started whose Finished event has not been taken yet.
    int Running() const { return int(jobs_.size()); }
    bool HasFreeWorker() const { return Running() < workers_; }
    // Starts `job` on a worker thread of its own. Only while HasFreeWorker(). Raises
    // std::system_error when no thread can be started.
    void Start(const BatchJob &job);

    // Called on this thread, from its event loop, when workers have handed back events.
    void SetWakeUp(std::function<void()> wakeUp) { wakeUp_ = std::move(wakeUp); }
    // The events handed back since the last call, in the order they came. A job whose
    // Finished event is among them stays in View() and Running() until DropFinished().
    std::vector<BatchEvent> TakeEvents();
    // Lets go of the jobs whose Finished event was taken (their threads have ended).
    void DropFinished();

    // PCM bytes consumed by every file of the run so far.
    int64_t DoneBytes() const { return doneBytes_.load(std::memory_order_relaxed); }
    BatchView View() const;

    // The pause gate: while paused, every worker waits at its next chunk boundary.
    void Pause();
    void Resume();
    // Every running file ends as aborted at its next chunk boundary (after a pause: when
    // it is resumed).
    void Stop();

private:
    struct Job;
    // Worker side.
    bool waitAndAskStop();
    void post(BatchEvent event);

    int workers_;
    std::deque<std::unique_ptr<Job>> jobs_;  // in the order they started
    std::function<void()> wakeUp_;

    std::atomic<int64_t> doneBytes_{0};
    std::atomic<bool> stop_{false};

    std::mutex gateMutex_;
    std::condition_variable gateOpen_;
    bool paused_ = false;

    std::mutex eventsMutex_;
    std::vector<BatchEvent> events_;
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};
