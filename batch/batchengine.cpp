#include "batchengine.h"

#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <stdexcept>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

// One file on its worker thread. The worker writes the status, the percent and the
// engine's counters; the engine's thread reads them.
struct BatchEngine::Job final : EncodeSink {
    Job(BatchEngine &engine, const BatchJob &job) : engine_(engine), job_(job) {}

    void run()
    {
        BatchEvent event;
        event.Index = job_.Index;
        event.Finished = true;
        event.Outcome = EncodeWave(job_.Input, job_.Output, job_.Config, *this);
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
    bool StopRequested() override { return engine_.waitAndAskStop(); }
    void Warning(const EncodeMessage &message) override
    {
        BatchEvent event;
        event.Index = job_.Index;
        event.Warning = message;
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

    std::thread thread;
    bool taken = false;  // its Finished event was taken (engine's thread only)

private:
    BatchEngine &engine_;
    const BatchJob job_;
    mutable std::mutex statusMutex_;
    QString status_;
    std::atomic<int> percent_{0};
};

BatchEngine::BatchEngine(int workers) : workers_(std::max(1, workers))
{
    // The workers wake this thread's event loop through an eventfd: the events themselves
    // go through eventsMutex_, so the hand-over needs nothing of Qt's own locking.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        throw std::runtime_error("Cannot start the encoding threads.");
    notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        if (wakeUp_)
            wakeUp_();
    });
}

BatchEngine::~BatchEngine()
{
    Stop();
    Resume();
    for (const std::unique_ptr<Job> &job : jobs_)
        if (job->thread.joinable())
            job->thread.join();
    notifier_.reset();
    ::close(wakeFd_);
}

int BatchEngine::WorkerCount(int threads)
{
    return threads >= 1 ? threads : std::max(1, QThread::idealThreadCount());
}

void BatchEngine::Start(const BatchJob &job)
{
    auto started = std::make_unique<Job>(*this, job);
    Job *worker = started.get();
    // A thread that cannot be had raises (std::system_error) and leaves no job behind.
    started->thread = std::thread([worker] { worker->run(); });
    jobs_.push_back(std::move(started));
}

std::vector<BatchEvent> BatchEngine::TakeEvents()
{
    std::vector<BatchEvent> events;
    {
        const std::lock_guard<std::mutex> lock(eventsMutex_);
        events.swap(events_);
    }
    for (const BatchEvent &event : events)
        if (event.Finished)
            for (const std::unique_ptr<Job> &job : jobs_)
                if (job->index() == event.Index)
                    job->taken = true;
    return events;
}

void BatchEngine::DropFinished()
{
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if ((*it)->taken) {
            (*it)->thread.join();
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}

BatchView BatchEngine::View() const
{
    return jobs_.empty() ? BatchView() : jobs_.front()->view();
}

void BatchEngine::Pause()
{
    const std::lock_guard<std::mutex> lock(gateMutex_);
    paused_ = true;
}

void BatchEngine::Resume()
{
    {
        const std::lock_guard<std::mutex> lock(gateMutex_);
        paused_ = false;
    }
    gateOpen_.notify_all();
}

void BatchEngine::Stop()
{
    stop_.store(true);
}

bool BatchEngine::waitAndAskStop()
{
    std::unique_lock<std::mutex> lock(gateMutex_);
    gateOpen_.wait(lock, [this] { return !paused_; });
    return stop_.load();
}

void BatchEngine::post(BatchEvent event)
{
    {
        const std::lock_guard<std::mutex> lock(eventsMutex_);
        events_.push_back(std::move(event));
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}
