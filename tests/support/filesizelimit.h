#pragma once
// A limit on the size of every file this process writes (RLIMIT_FSIZE), for the tests of
// a disk that fills up while a file is written. The limit of before and the handler of
// the limit's signal come back when the object goes (or at restore()), also when a
// failed check leaves the test early.
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    // What a write past the limit does: it fails with EFBIG (the signal ignored), or the
    // signal SIGXFSZ ends the process.
    enum class Past { Fails, KillsTheProcess };

    // Takes note of the limit of now; nothing is limited until set().
    explicit FileSizeLimit(Past past = Past::Fails);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // Whether the limit of now could be read; set() fails otherwise.
    bool isValid() const { return valid_; }
    // Limits every file written from now on to `bytes`; false when that cannot be done.
    bool set(rlim_t bytes);
    // Puts back the limit and the signal's handler of before.
    void restore();

private:
    Past past_;
    bool valid_ = false;
    rlimit before_{};
    bool limited_ = false;
    bool handlerChanged_ = false;
    void (*handlerBefore_)(int) = SIG_DFL;
};
