#pragma once
// A wake-up of one thread's event loop from other threads: Signal() from any thread makes
// the owner's event loop call `onWake` once for one or more signals since the last call.
// It goes through an eventfd, so that the hand-over of what the other threads prepared
// (under a mutex of their own) needs nothing of Qt's own locking.
//
// Threads: made, destroyed and called back on the owner's thread; Signal() on any.
#include <functional>
#include <memory>

class QSocketNotifier;

class ThreadWakeUp {
public:
    // std::runtime_error with `failure` when the eventfd cannot be made.
    ThreadWakeUp(const char *failure, std::function<void()> onWake);
    ~ThreadWakeUp();
    ThreadWakeUp(const ThreadWakeUp &) = delete;
    ThreadWakeUp &operator=(const ThreadWakeUp &) = delete;

    void Signal();

private:
    int fd_ = -1;
    std::function<void()> onWake_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
