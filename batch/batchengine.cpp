#include "batchengine.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <stdexcept>

// One file. The worker that takes it writes its status, its percent and the engine's
// counters; the engine's thread reads them.
struct BatchEngine::Job final : EncodeSink {
    Job(BatchEngine &engine, const BatchJob &job) : engine_(engine), job_(job) {}

    // Encodes the file and hands back its outcome; the job is not touched after that, as
    // the engine's thread may let go of it as soon as the outcome is taken.
    void run()
    {
        BatchEvent event;
        event.What = BatchEvent::Finished;
        event.Index = job_.Index;
        QElapsedTimer clock;
        clock.start();
        event.Outcome = EncodeRecording(job_.Input, job_.Output, job_.Config, *this);
        event.ElapsedMs = clock.elapsed();
        engine_.post(std::move(event));
    }

    void Status(const QString &text) override
    {
        const std::lock_guard<std::mutex> lock(statusMutex_);
        status_ = text;
    }
    void Consumed(int64_t bytes, int filePercent) override
    {
        engine_.doneBytes_.fetch_add(bytes, std::memory_order_relaxed);
        percent_.store(filePercent, std::memory_order_relaxed);
    }
    bool WaitWhilePausedThenAskStop() override { return engine_.waitAtGateThenAskStop(); }
    void Warning(const EncodeMessage &message) override
    {
        BatchEvent event;
        event.What = BatchEvent::Warning;
        event.Index = job_.Index;
        event.Message = message;
        engine_.post(std::move(event));
    }

    BatchView view() const
    {
        BatchView view;
        view.Any = true;
        {
            const std::lock_guard<std::mutex> lock(statusMutex_);
            view.Status = status_;
        }
        view.FilePercent = percent_.load(std::memory_order_relaxed);
        return view;
    }

    int index() const { return job_.Index; }

    std::atomic<bool> started{false};  // a worker took it (set under the engine's mutex_)
    bool taken = false;                // its Finished event was taken (engine's thread only)
    bool dropped = false;              // stopped before it started (under the engine's mutex_)

private:
    BatchEngine &engine_;
    const BatchJob job_;
    mutable std::mutex statusMutex_;
    QString status_;
    std::atomic<int> percent_{0};
};

BatchEngine::BatchEngine(int workers, int queued)
    : workers_(std::max(1, workers)), queued_(std::max(0, queued)),
      wake_("Cannot start the encoding threads.", [this] {
          if (wakeUp_)
              wakeUp_();
      })
{
    try {
        threads_.reserve(size_t(workers_));
        for (int k = 0; k < workers_; ++k)
            threads_.emplace_back([this] { work(); });
    } catch (...) {
        endWorkers();  // the threads that did start: nothing was handed over yet
        throw;
    }
}

BatchEngine::~BatchEngine()
{
    Stop();
    endWorkers();
}

void BatchEngine::endWorkers()
{
    // A worker in a file ends it first: stopped, it does so at its next chunk boundary.
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
        quit_ = true;
    }
    changed_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

int BatchEngine::WorkerCount(int threads)
{
    return threads >= 1 ? threads : std::max(1, QThread::idealThreadCount());
}

void BatchEngine::Start(const BatchJob &job)
{
    jobs_.push_back(std::make_unique<Job>(*this, job));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(jobs_.back().get());
    }
    changed_.notify_one();
}

void BatchEngine::work()
{
    for (;;) {
        Job *job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return quit_ || (!paused_ && !waiting_.empty()); });
            if (quit_)
                return;
            job = waiting_.front();
            waiting_.pop_front();
            job->started.store(true);
            // Announced under the queue's lock, so that the Started events come in the
            // order the files were handed over.
            BatchEvent event;
            event.What = BatchEvent::Started;
            event.Index = job->index();
            post(std::move(event));
        }
        job->run();
    }
}

std::vector<BatchEvent> BatchEngine::TakeEvents()
{
    std::vector<BatchEvent> events;
    {
        const std::lock_guard<std::mutex> lock(eventsMutex_);
        events.swap(events_);
    }
    for (const BatchEvent &event : events)
        if (event.What == BatchEvent::Finished)
            for (const std::unique_ptr<Job> &job : jobs_)
                if (job->index() == event.Index && job->started.load())
                    job->taken = true;
    return events;
}

void BatchEngine::DropFinished()
{
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const std::unique_ptr<Job> &job) { return job->taken; }),
                jobs_.end());
}

BatchView BatchEngine::View() const
{
    // Files start in the order they were handed over: the first job is the first to run.
    return !jobs_.empty() && jobs_.front()->started.load() ? jobs_.front()->view() : BatchView();
}

std::vector<std::pair<int, int>> BatchEngine::Percents() const
{
    std::vector<std::pair<int, int>> percents;
    for (const std::unique_ptr<Job> &job : jobs_)
        if (job->started.load())
            percents.emplace_back(job->index(), job->view().FilePercent);
    return percents;
}

void BatchEngine::Pause()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

void BatchEngine::Resume()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

std::vector<int> BatchEngine::Stop()
{
    std::vector<int> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
        for (Job *job : waiting_) {
            job->dropped = true;
            dropped.push_back(job->index());
        }
        waiting_.clear();
    }
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const std::unique_ptr<Job> &job) { return job->dropped; }),
                jobs_.end());
    return dropped;
}

bool BatchEngine::waitAtGateThenAskStop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !paused_; });
    return stop_.load();
}

void BatchEngine::post(BatchEvent event)
{
    {
        const std::lock_guard<std::mutex> lock(eventsMutex_);
        events_.push_back(std::move(event));
    }
    wake_.Signal();
}
