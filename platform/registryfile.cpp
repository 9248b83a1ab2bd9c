#include "registryfile.h"

#include "file.h"
#include "posixopen.h"
#include "replacefile.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

using posix::nativePath;
using posix::reason;

// Closes a descriptor when it goes out of scope (and with it any flock on it).
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Replaces `target` with `bytes` through the flushed copy "<target>.new", which gets
// `mode` unless that is 0.
void replaceStoreFile(const QString &target, const QByteArray &bytes, mode_t mode)
{
    FileReplacement::Options options;
    options.copyPath = target + QStringLiteral(".new");
    if (mode != 0)
        options.mode = mode;
    replaceFile(target, bytes, std::move(options));
}

}  // namespace

QString RegistryFile::defaultPath()
{
    QString base = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty())
        base = QFile::decodeName(qgetenv("HOME")) + QStringLiteral("/.config");
    return base + QStringLiteral("/Tavrix-Software/Sorvane MP3.reg");
}

RegistryFile::RegistryFile(QString path) : path_(std::move(path)) {}

RegistryFile::Snapshot RegistryFile::read(const Snapshot *known) const
{
    Snapshot out;
    // A pipe in the file's place is refused instead of waited on.
    const posix::RegularFile opened = posix::openRegular(path_, O_RDONLY);
    if (opened.fd < 0) {
        if (opened.error == ENOENT || opened.error == ENOTDIR) {
            out.state = State::Missing;
        } else {
            out.state = State::Unreadable;
            out.error = opened.why;
        }
        return out;
    }
    Descriptor file;
    file.fd = opened.fd;
    if (opened.size > 0)
        out.bytes.reserve(qsizetype(opened.size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.state = State::Unreadable;
            out.error = reason(errno);
            out.bytes.clear();
            return out;
        }
        if (n == 0)
            break;
        out.bytes.append(buffer, n);
    }
    if (known && known->state == State::Parsed && known->bytes == out.bytes) {
        out.state = State::Parsed;
        out.document = known->document;
    } else if (auto doc = RegDocument::parse(out.bytes)) {
        out.state = State::Parsed;
        out.document = std::move(*doc);
    } else {
        out.state = State::Broken;
    }
    return out;
}

bool RegistryFile::writable() const
{
    const QByteArray name = nativePath(path_);
    if (::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0)
        return false;
    return ::access(nativePath(QFileInfo(path_).absolutePath()).constData(), W_OK) == 0;
}

void RegistryFile::update(const std::function<void(RegDocument &)> &change, const Snapshot *known) const
{
    const QFileInfo info(path_);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(folder, QStringLiteral("Cannot create folder"), QString());

    // Writers take turns on a lock file that is never replaced; the store itself is
    // replaced by rename, so a lock on it would not carry over to the new file.
    const QString lockPath = path_ + QStringLiteral(".lock");
    Descriptor lock;
    lock.fd = ::open(nativePath(lockPath).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (lock.fd < 0) {
        const int err = errno;
        throw FileError(lockPath, QStringLiteral("Cannot create file"), reason(err));
    }
    while (::flock(lock.fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        throw FileError(lockPath, QStringLiteral("Cannot lock file"), reason(err));
    }

    // A link to the store is kept a link: its target is what gets replaced.
    QString target = path_;
    if (info.isSymLink())
        target = info.symLinkTarget();

    Snapshot now = read(known);
    mode_t mode = 0;
    switch (now.state) {
    case State::Missing:
        break;
    case State::Unreadable:
        throw FileError(path_, QStringLiteral("Cannot read file"), now.error);
    case State::Parsed:
    case State::Broken: {
        const QByteArray name = nativePath(target);
        if (::access(name.constData(), W_OK) != 0) {
            const int err = errno;
            throw FileError(path_, QStringLiteral("Cannot write file"), reason(err));
        }
        struct stat st;
        if (::stat(name.constData(), &st) == 0)
            mode = st.st_mode & 07777;
        break;
    }
    }
    if (now.state == State::Broken)
        replaceStoreFile(target + QStringLiteral(".broken"), now.bytes, mode);

    change(now.document);
    replaceStoreFile(target, now.document.render(), mode);
}

}  // namespace platform
