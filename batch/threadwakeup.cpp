/*
 * Signals add to an eventfd counter, which a notifier in the owner's event loop drains before
 * calling onWake_.
 */
#include "threadwakeup.h"

#include <QSocketNotifier>
#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

ThreadWakeUp::ThreadWakeUp(const char *failure, std::function<void()> onWake) : onWake_(std::move(onWake))
{
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0)
        throw std::runtime_error(failure);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        uint64_t count = 0;
        // The read resets the counter, so three pending signals make one call; left unread, it
        // would keep the notifier firing.
        [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
        if (onWake_)
            onWake_();
    });
}

ThreadWakeUp::~ThreadWakeUp()
{
    // The notifier must stop watching the descriptor before it is closed.
    notifier_.reset();
    ::close(fd_);
}

void ThreadWakeUp::Signal()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}
