#pragma once
// Helpers for the tests of faults on disk: what a folder holds, byte for byte, and a
// folder or file made unwritable in a way that also stops root.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace faultfixture {

// Every regular file below `root` (no pipes or devices), by its path relative to `root`,
// with its bytes.
using Tree = QMap<QString, QByteArray>;

inline Tree readTree(const QString &root)
{
    Tree tree;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        tree.insert(base.relativeFilePath(path),
                    file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return tree;
}

// The paths of `tree` moved from below `from` to below `to` (both relative, with "/").
inline Tree moved(const Tree &tree, const QString &from, const QString &to)
{
    Tree out;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        QString path = it.key();
        if (path.startsWith(from + QLatin1Char('/')))
            path = to + path.mid(from.size());
        out.insert(path, it.value());
    }
    return out;
}

// Files and folders given the immutable attribute, which stops writes by root too
// (permission bits do not). Released when the object goes.
class Immutable {
public:
    Immutable() = default;
    ~Immutable() { releaseAll(); }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;

    // False when the attribute cannot be set here (no chattr, or a file system without it).
    bool set(const QString &path)
    {
        if (!chattr("+i", path))
            return false;
        paths_ << path;
        return true;
    }
    void releaseAll()
    {
        for (const QString &path : std::as_const(paths_))
            chattr("-i", path);
        paths_.clear();
    }

private:
    // Spawned rather than forked: ThreadSanitizer stops a test that forks beside its
    // threads.
    static bool chattr(const char *flag, const QString &path)
    {
        const QByteArray file = QFile::encodeName(path);
        char *argv[] = {const_cast<char *>("chattr"), const_cast<char *>(flag), const_cast<char *>(file.constData()),
                        nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "chattr", nullptr, nullptr, argv, environ) != 0)
            return false;
        int status = 0;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    QStringList paths_;
};

// Opening a pipe waits for its other end. Should the program do that, this opens both
// ends after a while and closes them, so that the program's open returns (a reader then
// sees an empty file) and the test fails instead of waiting for ever.
class PipeWatchdog {
public:
    ~PipeWatchdog()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    void watch(const QString &path)
    {
        thread_ = std::thread([this, name = QFile::encodeName(path)] {
            for (int i = 0; i < 100 && !stop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
            const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
            for (int fd : {writer, reader})
                if (fd >= 0)
                    ::close(fd);
        });
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace faultfixture
