/*
 * Wraps a POSIX descriptor that one File owns; a move hands it over and leaves -1 behind. open and
 * create take an flock lock for the share mode before they return, and the lock lasts as long as
 * the descriptor. Such locks are advisory: they hold back only opens that ask for one too. Members
 * report failures through fail, which reads errno, so nothing that may change errno should come
 * between a failed call and fail.
 */
#include "file.h"

#include "posixopen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using posix::nativePath;
using posix::reason;

int openFlags(Access access)
{
    switch (access) {
    case Access::Read: return O_RDONLY;
    case Access::Write: return O_WRONLY;
    case Access::ReadWrite: return O_RDWR;
    }
    return O_RDONLY;
}

// Takes the lock that stands for the share mode; false with errno set when another
// open holds a conflicting one.
bool lockFor(int fd, Share share)
{
    int op = 0;
    switch (share) {
    // No lock is taken, so this open succeeds even while another holds the file as Exclusive, and
    // does not hinder later ones.
    case Share::DenyNone: return true;
    case Share::DenyWrite: op = LOCK_SH; break;
    case Share::Exclusive: op = LOCK_EX; break;
    }
    // LOCK_NB makes a conflict fail at once instead of waiting for the other holder; a call broken
    // off by a signal is tried again.
    while (::flock(fd, op | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            errno = EBUSY;
        return false;
    }
    return true;
}

// "<action> "<path>"." and the reason after it.
QString fileErrorMessage(const QString &path, const QString &action, const QString &reason)
{
    // Both texts go in with one arg call, so that a "%1" or "%2" inside the path is not taken for
    // a place to fill.
    QString message = QStringLiteral("%1 \"%2\".").arg(action, path);
    if (!reason.isEmpty())
        message += QLatin1Char(' ') + reason;
    return message;
}

}  // namespace

FileError::FileError(const QString &path, const QString &action, const QString &reason)
    : std::runtime_error(fileErrorMessage(path, action, reason).toStdString()), path_(path), action_(action),
      reason_(reason)
{
}

FileError::FileError(const QString &path, const QString &message)
    : std::runtime_error(message.toStdString()), path_(path)
{
}

// An error from ::close is lost here, as a destructor should not throw; a writer that must know
// calls close() first.
File::~File()
{
    if (fd_ >= 0)
        ::close(fd_);
}

File::File(File &&other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    other.fd_ = -1;
}

File &File::operator=(File &&other) noexcept
{
    // Without this check, assigning a File to itself would close the descriptor it is about to
    // keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

File File::open(const QString &path, Access access, Share share, Links links)
{
    // A pipe in the file's place is refused here instead of waited on, with the whole
    // program, for a writer.
    const posix::RegularFile opened =
        posix::openRegular(path, openFlags(access) | (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (opened.fd < 0)
        throw FileError(path, QStringLiteral("Cannot open file"), opened.why);
    const int fd = opened.fd;
    if (!lockFor(fd, share)) {
        // Saved before ::close, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        throw FileError(path, QStringLiteral("Cannot open file"),
                        QStringLiteral("The file is in use by another process (%1).").arg(reason(err)));
    }
    return File(fd, path);
}

File File::create(const QString &path, Share share)
{
    // Opened without O_TRUNC: an existing file must keep its contents until the lock is held, or a
    // refused create would empty a file that another process is using. The ftruncate below empties
    // it after that.
    const int fd = ::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        throw FileError(path, QStringLiteral("Cannot create file"), reason(err));
    }
    if (!lockFor(fd, share)) {
        const int err = errno;
        ::close(fd);
        throw FileError(path, QStringLiteral("Cannot create file"),
                        QStringLiteral("The file is in use by another process (%1).").arg(reason(err)));
    }
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileError(path, QStringLiteral("Cannot create file"), reason(err));
    }
    return File(fd, path);
}

void File::fail(const QString &what) const
{
    // Copied first, before building the texts can change it.
    const int err = errno;
    throw FileError(path_, what, reason(err));
}

// Reads until `count` bytes are in or the file ends, as one ::read may give fewer. A result below
// `count` therefore means the end: asking for 100 bytes with 40 left returns 40.
int64_t File::read(void *buffer, int64_t count)
{
    if (fd_ < 0) {
        errno = EBADF;
        fail(QStringLiteral("Error reading file"));
    }
    int64_t total = 0;
    char *out = static_cast<char *>(buffer);
    while (total < count) {
        const ssize_t n = ::read(fd_, out + total, size_t(count - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Error reading file"));
        }
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

// Writes all of `count` or raises. After a failure part of the data may already be in the file,
// with the position moved past it.
void File::write(const void *buffer, int64_t count)
{
    if (fd_ < 0) {
        errno = EBADF;
        fail(QStringLiteral("Error writing file"));
    }
    int64_t total = 0;
    const char *in = static_cast<const char *>(buffer);
    while (total < count) {
        const ssize_t n = ::write(fd_, in + total, size_t(count - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Error writing file"));
        }
        // A write that takes nothing would repeat this loop without end, so it is reported as a
        // full disk.
        if (n == 0) {
            errno = ENOSPC;
            fail(QStringLiteral("Error writing file"));
        }
        total += n;
    }
}

// pwrite leaves the file position alone, so a read or write that follows goes on from where it
// was.
void File::writeAt(int64_t position, const void *buffer, int64_t count)
{
    if (fd_ < 0 || position < 0) {
        errno = fd_ < 0 ? EBADF : EINVAL;
        fail(QStringLiteral("Error writing file"));
    }
    int64_t total = 0;
    const char *in = static_cast<const char *>(buffer);
    while (total < count) {
        const ssize_t n = ::pwrite(fd_, in + total, size_t(count - total), off_t(position + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Error writing file"));
        }
        if (n == 0) {
            errno = ENOSPC;
            fail(QStringLiteral("Error writing file"));
        }
        total += n;
    }
}

// Returns once fsync has reported the file's data written through to its device; write alone may
// leave it in the system's cache.
void File::flush()
{
    if (fd_ < 0) {
        errno = EBADF;
        fail(QStringLiteral("Error writing file"));
    }
    while (::fsync(fd_) != 0) {
        if (errno != EINTR)
            fail(QStringLiteral("Error writing file"));
    }
}

int64_t File::size() const
{
    // Asks the descriptor and not the path, so the answer is for the open file even if it has been
    // renamed or replaced since.
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        fail(QStringLiteral("Error reading the size of file"));
    return int64_t(st.st_size);
}

int64_t File::position() const
{
    // Moving by 0 from the current place changes nothing and returns the position.
    const off_t pos = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : off_t(-1);
    if (pos < 0)
        fail(QStringLiteral("Error reading the position in file"));
    return int64_t(pos);
}

// A position past the end is allowed and does not grow the file; a later write there leaves a gap
// that reads as zeros.
void File::seek(int64_t position)
{
    if (fd_ < 0 || position < 0) {
        errno = fd_ < 0 ? EBADF : EINVAL;
        fail(QStringLiteral("Error setting the position in file"));
    }
    if (::lseek(fd_, off_t(position), SEEK_SET) < 0)
        fail(QStringLiteral("Error setting the position in file"));
}

// Can also lengthen the file, with zeros. The position does not move: after a cut from 100 to 10
// with the position at 100, the next write leaves a gap from 10 to 100.
void File::truncate(int64_t length)
{
    if (fd_ < 0 || length < 0) {
        errno = EINVAL;
        fail(QStringLiteral("Error setting the end of file"));
    }
    if (::ftruncate(fd_, off_t(length)) != 0)
        fail(QStringLiteral("Error setting the end of file"));
}

void File::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    // Cleared before ::close, so that if fail throws, the destructor does not close the same
    // number again; by then it could belong to another open file.
    fd_ = -1;
    if (::close(fd) != 0)
        fail(QStringLiteral("Error closing file"));
}

}  // namespace platform
