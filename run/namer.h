#pragma once
// The names of a run's jobs, made off the run's thread when they take the input's tags.
// With a pattern of tag fields, naming an entry reads its recording (a long Matroska file
// is decoded whole to know its tags), so a helper thread names the jobs in the run's
// order, a few ahead of the one the run waits for, and the run goes on with its events
// meanwhile. Without tag fields a name is a pure function of text and is made at once.
//
// Threads: every method on the thread that made the namer (the run's); the helper shares
// with it only the table of names under mutex_. `wakeUp` is called on the run's thread,
// from its event loop, when the name that Place() last lacked is ready.
#include "outputplace.h"
#include "threadwakeup.h"

#include <QString>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace run {

class Namer {
public:
    struct Input {
        QString Path;
        QString AddedFrom;
    };
    // Names `inputs` with `settings`; the helper starts at once when the pattern reads
    // tags (std::system_error or std::runtime_error when it cannot).
    Namer(const naming::PlaceSettings &settings, std::vector<Input> inputs, std::function<void()> wakeUp);
    // Stops the helper after the name it is making.
    ~Namer();
    Namer(const Namer &) = delete;
    Namer &operator=(const Namer &) = delete;

    // The place of input `k`, or none while the helper has not named it yet (wakeUp
    // follows once it has). Each input is asked for once, in order; its name is let go.
    std::optional<naming::OutputPlace> Place(size_t k);

    // Names made ahead of the one the run waits for.
    static constexpr size_t Ahead = 8;

private:
    void work();

    const naming::PlaceSettings settings_;
    const std::vector<Input> inputs_;
    const bool threaded_;
    std::function<void()> wakeUp_;
    // The helper wakes the run's event loop: the names go through mutex_.
    std::unique_ptr<ThreadWakeUp> wake_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<naming::OutputPlace>> named_;
    std::exception_ptr error_;  // what ended the helper
    size_t next_ = 0;           // the next input the helper names
    size_t wanted_ = 0;         // the input the run asks for
    bool waiting_ = false;      // the run lacks input wanted_ and waits for its wake-up
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace run
