/*
 * Gives out output places by input index, either computed inside the call or taken from a table
 * that a helper thread fills. The index asked for moves a window forward; the helper fills that
 * window, sleeps when it is full, and signals when a place arrives late.
 */
#include "namer.h"

#include "outputnaming.h"
#include "planning.h"


namespace run {

Namer::Namer(const naming::PlaceSettings &settings, std::vector<Input> inputs, std::function<void()> wakeUp)
    : settings_(settings), inputs_(std::move(inputs)), threaded_(naming::PatternReadsTags(settings.Pattern)),
      wakeUp_(std::move(wakeUp))
{
    if (!threaded_)
        return;
    wake_ = std::make_unique<ThreadWakeUp>("Cannot start the naming thread.", [this] {
        if (wakeUp_)
            wakeUp_();
    });
    named_.resize(inputs_.size());
    // Started last, since work() uses the table and wake_ at once.
    thread_ = std::thread([this] { work(); });
}

Namer::~Namer()
{
    {
        // Setting the flag under the mutex keeps the helper from missing it between testing its
        // condition and going to sleep.
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::optional<naming::OutputPlace> Namer::Place(size_t k)
{
    if (!threaded_)
        return OutputPlaceOf(settings_, inputs_.at(k).Path, inputs_.at(k).AddedFrom);
    std::optional<naming::OutputPlace> place;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Moving wanted_ opens the window: at 0 the helper names inputs 0 to 8 and then waits;
        // asking for 1 releases input 9.
        if (wanted_ != k) {
            wanted_ = k;
            changed_.notify_all();
        }
        // A finished name is handed out before a stored error is looked at, so names made ahead of
        // a failure still arrive.
        if (k < named_.size() && named_[k]) {
            place = std::move(named_[k]);
            named_[k].reset();
            waiting_ = false;
        } else if (error_) {
            std::rethrow_exception(error_);
        } else {
            waiting_ = true;
        }
    }
    return place;
}

void Namer::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || (next_ < inputs_.size() && next_ <= wanted_ + Ahead); });
        if (quit_)
            return;
        const size_t k = next_;
        // Tags are read unlocked so that Place() never waits for a decode; settings_ and inputs_
        // are const and need no lock.
        lock.unlock();
        std::optional<naming::OutputPlace> place;
        std::exception_ptr error;
        try {
            place = OutputPlaceOf(settings_, inputs_[k].Path, inputs_[k].AddedFrom);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) {
            error_ = error;
        } else {
            named_[k] = std::move(place);
            ++next_;
        }
        // Clearing waiting_ limits this to one signal for a wait. An error signals too, so that
        // the next Place() can rethrow it.
        if (waiting_ && (wanted_ == k || error_)) {
            waiting_ = false;
            wake_->Signal();
        }
        if (error_)
            return;
    }
}

}  // namespace run
