/*
 * Builds the new content in a separate copy and swaps it in, one FileReplacement object per swap.
 * The constructor opens the copy, write() and copyFrom() append to it in call order, and commit()
 * comes last because it closes the descriptor. fd_ and done_ record what is left to clean up, so
 * the destructor does nothing more after a commit or a failure that already removed the copy.
 * replaceFile() runs the whole sequence, while ReplacementBeside() hands the open copy to its
 * caller.
 */
#include "replacefile.h"

#include "posixopen.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace testing {
std::function<void()> betweenCopyFlushAndRename;
}

namespace {

using posix::nativePath;
using posix::reason;

constexpr int64_t ChunkSize = 1 << 20;

}  // namespace

FileReplacement::FileReplacement(const QString &targetPath, Options options)
    : targetPath_(targetPath), options_(std::move(options))
{
    const QByteArray copy = nativePath(options_.copyPath);
    ::unlink(copy.constData());
    // A copy that is to get a mode of its own is nobody else's until it has it.
    const mode_t created = options_.mode ? 0600 : 0666;
    // O_EXCL makes the open fail if the name is still taken, for example by a folder that unlink()
    // did not remove, so the descriptor is that of a file created here.
    fd_ = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created);
    if (fd_ < 0) {
        const int err = errno;
        // Thrown directly, since fail() would unlink a name that this object did not create.
        throw FileError(options_.copyPath, QStringLiteral("Cannot create file"), reason(err));
    }
    if (options_.owner) {
        const Owner &owner = *options_.owner;
        if (owner.user != ::geteuid() || owner.group != ::getegid()) {
            // The second call passes -1 to keep the user, so the group can still be given when
            // changing both is refused.
            if (::fchown(fd_, owner.user, owner.group) != 0 && ::fchown(fd_, uid_t(-1), owner.group) != 0) {
                // Neither the owner nor the group may be given away by this user: the
                // copy stays the user's own, as any file they make would be.
            }
        }
    }
    // The umask trims the mode given to open() but not this one: with umask 022, 0664 would become
    // 0644 there. A failure cleans up through fail() because no destructor runs when a constructor
    // throws.
    if (options_.mode && ::fchmod(fd_, *options_.mode) != 0)
        fail(options_.modeRefusedIsCreateError ? QStringLiteral("Cannot create file")
                                               : QStringLiteral("Error writing file"),
             errno);
}

FileReplacement::~FileReplacement()
{
    removeCopy();
}

void FileReplacement::removeCopy()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!done_)
        ::unlink(nativePath(options_.copyPath).constData());
    done_ = true;
}

void FileReplacement::fail(const QString &action, int err)
{
    removeCopy();
    throw FileError(options_.copyPath, action, reason(err));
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

// `end` is exclusive: 0 to 2621440 goes as two chunks of 1048576 bytes and one of 524288.
void FileReplacement::copyFrom(File &from, int64_t begin, int64_t end)
{
    from.seek(begin);
    QByteArray chunk;
    for (int64_t at = begin; at < end;) {
        const int64_t want = std::min(ChunkSize, end - at);
        chunk.resize(qsizetype(want));
        const int64_t got = from.read(chunk.data(), want);
        if (got < want)
            throw FileError(from.path(), QStringLiteral("Error reading file"),
                            QStringLiteral("The file is shorter than it was."));
        write(chunk);
        at += got;
    }
}

void FileReplacement::commit()
{
    if (::fsync(fd_) != 0)
        fail(QStringLiteral("Error writing file"), errno);
    const int fd = fd_;
    // Cleared before the close, so that fail() cannot close the same number a second time.
    fd_ = -1;
    if (::close(fd) != 0)
        fail(QStringLiteral("Error writing file"), errno);
    if (testing::betweenCopyFlushAndRename)
        testing::betweenCopyFlushAndRename();
    if (::rename(nativePath(options_.copyPath).constData(), nativePath(targetPath_).constData()) != 0) {
        const int err = errno;
        if (options_.renameErrorNamesCopy)
            fail(QStringLiteral("Cannot replace file \"%1\" with").arg(targetPath_), err);
        removeCopy();
        throw FileError(targetPath_, QStringLiteral("Cannot replace file"), reason(err));
    }
    // From here the copy's name is no longer this object's to unlink.
    done_ = true;
    const int folder = ::open(nativePath(QFileInfo(targetPath_).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);  // some file systems refuse this; the data itself is flushed
        ::close(folder);
    }
}

void replaceFile(const QString &targetPath, const QByteArray &bytes, FileReplacement::Options options)
{
    FileReplacement copy(targetPath, std::move(options));
    copy.write(bytes);
    copy.commit();
}

QByteArray CopyNameBeside(const QByteArray &targetName, const QByteArray &suffix)
{
    constexpr qsizetype NameMax = 255;
    // With the suffix ".new" the name keeps at most 255 - 1 - 4 = 250 bytes, so longer names that
    // share their first 250 bytes get the same copy name.
    return '.' + targetName.left(NameMax - 1 - suffix.size()) + suffix;
}

FileReplacement ReplacementBeside(const QString &path, const QByteArray &suffix, FileReplacement::Options wording)
{
    // A symbolic link is followed to the file it names: the copy goes beside that file
    // and replaces it, and the link keeps pointing to it.
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved)) {
        const int err = errno;
        throw FileError(path, QStringLiteral("Cannot open file"), posix::reason(err));
    }
    const QByteArray target = resolved;
    const QString targetPath = QFile::decodeName(target);
    struct stat original;
    if (::stat(target.constData(), &original) != 0) {
        const int err = errno;
        throw FileError(targetPath, QStringLiteral("Cannot open file"), posix::reason(err));
    }
    const qsizetype slash = target.lastIndexOf('/');  // realpath answers an absolute path
    const QByteArray folder = slash == 0 ? QByteArray("/") : target.left(slash);
    // For "/music/a.mp3" and ".new", slash is 6 and the copy is "/music/.a.mp3.new".
    wording.copyPath = QFile::decodeName(folder + '/' + CopyNameBeside(target.mid(slash + 1), suffix));
    wording.mode = original.st_mode & 07777;
    wording.owner = FileReplacement::Owner{original.st_uid, original.st_gid};
    return FileReplacement(targetPath, std::move(wording));
}

}  // namespace platform
