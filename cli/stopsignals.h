#pragma once
// SIGINT and SIGTERM turned into an event of the thread that made the watch: the first of
// them calls `onSignal` with its number from that thread's event loop; a second one ends
// the program at once, as it would without the watch. The handlers are the program's
// while the watch lives.
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace cli {

class StopSignals {
public:
    explicit StopSignals(std::function<void(int)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The signal that came, or 0; known at once, before the event loop turns.
    int Received() const;
    // A descriptor that becomes readable when a signal came (for a wait on other input).
    int Descriptor() const;

private:
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool told_ = false;
};

}  // namespace cli
