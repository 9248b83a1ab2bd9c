#pragma once
// A file's new content written to a copy beside it and renamed over it: until the rename
// the original is untouched, and after it the file holds the whole new content, so a
// failure or a kill at any point leaves the old file or the new one, never a mix.
#include "file.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace tagedit {

class FileReplacement {
public:
    // Creates the copy for the file that `path` names (the file a symbolic link leads to,
    // so that the link stays): ".<name>.tagsave" in the same folder, created anew (one
    // that an interrupted earlier save left there is removed first, never followed), with
    // the original's permission bits, and its owner and group where this process may
    // give them. Raises platform::FileError.
    explicit FileReplacement(const QString &path);
    // Removes the copy unless commit() has renamed it over the original.
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // The path of the copy (for the tests: it must be gone after a failure).
    QString copyPath() const { return copyPath_; }
    QString targetPath() const { return targetPath_; }

    // Appends bytes to the copy; raises platform::FileError unless all were written.
    void write(const QByteArray &bytes);
    // Appends the bytes of `from` between `begin` and `end` to the copy, in chunks;
    // raises platform::FileError when they cannot all be read or written.
    void copyFrom(platform::File &from, int64_t begin, int64_t end);
    // Flushes the copy to disk, closes it and renames it over the original; then flushes
    // the folder so that the rename itself is kept. Raises platform::FileError (the copy
    // is then removed and the original untouched).
    void commit();

    // The name of the copy for `target` in its folder: ".<name>.tagsave", the name cut
    // (in bytes) so that the whole stays within the 255 bytes a file name may have.
    static QByteArray copyName(const QByteArray &targetName);

private:
    [[noreturn]] void fail(const QString &what, int err);

    QString targetPath_;
    QString copyPath_;
    int fd_ = -1;
    bool committed_ = false;
};

namespace testing {
// Tests only: runs in commit() after the copy is flushed and closed, before the rename.
extern std::function<void()> betweenCopyFlushAndRename;
}

}  // namespace tagedit
