#include "safereplace.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileError;

namespace tagedit {

namespace testing {
std::function<void()> betweenCopyFlushAndRename;
}

namespace {

constexpr int NameMax = 255;
constexpr int64_t ChunkSize = 1 << 20;

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The folder part of a native path ("." for a bare name) and the name after the last "/".
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace

QByteArray FileReplacement::copyName(const QByteArray &targetName)
{
    const QByteArray suffix = ".tagsave";
    return '.' + targetName.left(NameMax - 1 - suffix.size()) + suffix;
}

FileReplacement::FileReplacement(const QString &path)
{
    // A symbolic link is followed to the file it names: the copy goes beside that file
    // and replaces it, and the link keeps pointing to it.
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved)) {
        const int err = errno;
        throw FileError(path, QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason(err)));
    }
    const QByteArray target = resolved;
    targetPath_ = QFile::decodeName(target);
    const QByteArray copy = folderOf(target) + '/' + copyName(nameOf(target));
    copyPath_ = QFile::decodeName(copy);

    struct stat original;
    if (::stat(target.constData(), &original) != 0) {
        const int err = errno;
        throw FileError(targetPath_, QStringLiteral("Cannot open file \"%1\". %2").arg(targetPath_, reason(err)));
    }
    // What an interrupted earlier save left is removed; the caller holds the original
    // exclusively, so no other save of this file is writing that copy now.
    ::unlink(copy.constData());
    fd_ = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        const int err = errno;
        throw FileError(copyPath_, QStringLiteral("Cannot create file \"%1\". %2").arg(copyPath_, reason(err)));
    }
    // The owner first: giving a file away clears its set-user and set-group bits, which
    // the mode then sets again. Only root, or an owner keeping the user, may do this; a
    // refusal leaves the copy to the one who saves it.
    if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
        if (::fchown(fd_, original.st_uid, original.st_gid) != 0)
            (void)::fchown(fd_, uid_t(-1), original.st_gid);
    }
    if (::fchmod(fd_, original.st_mode & 07777) != 0)
        fail(QStringLiteral("Cannot create file"), errno);
}

FileReplacement::~FileReplacement()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(QFile::encodeName(copyPath_).constData());
}

void FileReplacement::fail(const QString &what, int err)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ::unlink(QFile::encodeName(copyPath_).constData());
    throw FileError(copyPath_, QStringLiteral("%1 \"%2\". %3").arg(what, copyPath_, reason(err)));
}

void FileReplacement::write(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("Error writing file"), n == 0 ? ENOSPC : errno);
        p += n;
        left -= n;
    }
}

void FileReplacement::copyFrom(platform::File &from, int64_t begin, int64_t end)
{
    from.seek(begin);
    QByteArray chunk;
    for (int64_t at = begin; at < end;) {
        const int64_t want = std::min(ChunkSize, end - at);
        chunk.resize(qsizetype(want));
        const int64_t got = from.read(chunk.data(), want);
        if (got < want)
            throw FileError(from.path(), QStringLiteral("Error reading file \"%1\". The file is shorter than it was.")
                                             .arg(from.path()));
        write(chunk);
        at += got;
    }
}

void FileReplacement::commit()
{
    if (::fsync(fd_) != 0)
        fail(QStringLiteral("Error writing file"), errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(QStringLiteral("Error writing file"), errno);
    if (testing::betweenCopyFlushAndRename)
        testing::betweenCopyFlushAndRename();
    const QByteArray target = QFile::encodeName(targetPath_);
    if (::rename(QFile::encodeName(copyPath_).constData(), target.constData()) != 0)
        fail(QStringLiteral("Cannot replace file \"%1\" with").arg(targetPath_), errno);
    committed_ = true;
    const int folder = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);  // some file systems refuse this; the data itself is flushed
        ::close(folder);
    }
}

}  // namespace tagedit
