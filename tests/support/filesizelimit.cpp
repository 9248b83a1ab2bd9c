/*
 * Lowers only the soft file size limit, which a process may raise again, so restore() can undo
 * what set() did.
 */
#include "filesizelimit.h"

FileSizeLimit::FileSizeLimit(Past past) : past_(past)
{
    valid_ = ::getrlimit(RLIMIT_FSIZE, &before_) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    restore();
}

bool FileSizeLimit::set(rlim_t bytes)
{
    if (!valid_)
        return false;
    // Saved only once, so a repeated set() does not record SIG_IGN as the handler to put back.
    if (past_ == Past::Fails && !handlerChanged_) {
        handlerBefore_ = std::signal(SIGXFSZ, SIG_IGN);
        handlerChanged_ = true;
    }
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limited_ = true;
    return true;
}

void FileSizeLimit::restore()
{
    if (limited_)
        ::setrlimit(RLIMIT_FSIZE, &before_);
    limited_ = false;
    if (handlerChanged_)
        std::signal(SIGXFSZ, handlerBefore_);
    handlerChanged_ = false;
}
