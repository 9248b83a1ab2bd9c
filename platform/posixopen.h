#pragma once
// Internal to platform: the POSIX steps that the file layer and the registry file share.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

// The system's text for an error number.
inline QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

inline QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

struct RegularFile {
    int fd = -1;       // the open descriptor, or -1 when refused
    int64_t size = 0;  // the file's size when it was opened
    int error = 0;     // the error number of the failed call; 0 when the file is no regular one
    QString why;       // the reason, as shown after the file's name, when refused
};

// Opens `path` with `flags` (an access mode and options; O_CLOEXEC is added) and makes
// sure it names a regular file. The open does not block, so that a pipe in the file's
// place is refused instead of waited on for a writer; the descriptor blocks again
// afterwards. A folder is refused with the system's text for EISDIR, anything else that
// is not a regular file with "Not a regular file".
inline RegularFile openRegular(const QString &path, int flags)
{
    RegularFile out;
    const int fd = ::open(nativePath(path).constData(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        out.error = errno;
        out.why = reason(out.error);
        return out;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
        out.why = reason(out.error);
        ::close(fd);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.why = S_ISDIR(st.st_mode) ? reason(EISDIR) : QStringLiteral("Not a regular file");
        ::close(fd);
        return out;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.fd = fd;
    out.size = int64_t(st.st_size);
    return out;
}

}  // namespace platform::posix
