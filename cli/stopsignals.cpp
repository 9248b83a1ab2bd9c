/*
 * Carries SIGINT and SIGTERM out of the signal handler into Qt's event loop through a non-blocking
 * pipe. The handler records the first signal and writes its number as one byte; the notifier on
 * the read end then passes that number to the callback once. A handler receives no context, so the
 * pipe and the record are file-level and one watch may live at a time.
 */
#include "stopsignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace cli {
namespace {

int pipeFds[2] = {-1, -1};
std::atomic<int> firstSignal{0};

extern "C" void onStopSignal(int signo)
{
    int expected = 0;
    // Whichever signal finds 0 here is the first, so SIGTERM after SIGINT already counts as the
    // second.
    if (!firstSignal.compare_exchange_strong(expected, signo)) {
        // The second: as without the watch.
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        return;
    }
    // write may change errno under the code that the signal interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal))
{
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot watch for signals");
    firstSignal = 0;
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        unsigned char byte = 0;
        if (::read(pipeFds[0], &byte, 1) != 1 || told_)
            return;
        told_ = true;
        if (onSignal_)
            onSignal_(byte);
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // The handlers go first, so that no later signal writes to a closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

int StopSignals::Received() const
{
    return firstSignal.load();
}

int StopSignals::Descriptor() const
{
    // Wait on it without reading: the notifier needs the byte to call onSignal_.
    return pipeFds[0];
}

}  // namespace cli
