#pragma once
// A file replaced through a flushed copy: the new content is written to a copy in the
// same folder, flushed to disk and renamed over the file, and the folder is then flushed
// so that the rename itself is kept. Until the rename the file is untouched, after it the
// file holds the whole new content: a failure, a kill or the machine stopping at any
// point leaves the old file or the new one, never a mix. The settings store replaces its
// file this way, and so does the tag editor a file whose ID3v2 tag changes.
#include "file.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace platform {

class FileReplacement {
public:
    struct Owner {
        uid_t user;
        gid_t group;
    };

    struct Options {
        // Where the new content is written: a file in the target's folder. Whatever is
        // there (what an interrupted earlier replacement left) is removed first, never
        // followed.
        QString copyPath;
        // The permission bits of the new file; none: those of any new file (0666 less the
        // umask).
        std::optional<mode_t> mode;
        // The owner and group of the new file, given before the mode is set (giving a file
        // away clears its set-user and set-group bits) where this process may give them:
        // only root, or an owner keeping the user, may; a refusal leaves the copy to this
        // process. None: this process's.
        std::optional<Owner> owner;
        // How two failures are worded. The settings store counts a refused mode as an
        // error writing the copy and names only the file it replaces when the rename fails;
        // the tag editor counts a refused mode as a failure to create the copy and names
        // the copy too ("Cannot replace file "<target>" with "<copy>". <reason>", raised
        // for the copy).
        bool modeRefusedIsCreateError = false;
        bool renameErrorNamesCopy = false;
    };

    // Creates the copy, with the owner and mode that `options` gives, for replacing
    // `targetPath` (the file itself: a symbolic link would be replaced, not followed).
    // Raises FileError ("Cannot create file "<copy>". <reason>"); no copy is then left.
    FileReplacement(const QString &targetPath, Options options);
    // Removes the copy unless commit() has renamed it over the target.
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    QString targetPath() const { return targetPath_; }
    QString copyPath() const { return options_.copyPath; }

    // Appends bytes to the copy. Raises FileError ("Error writing file "<copy>".
    // <reason>") unless all were written; the copy is then removed.
    void write(const QByteArray &bytes);
    // Appends the bytes of `from` between `begin` and `end` to the copy, in chunks. Raises
    // FileError when they cannot all be read (naming `from`; the copy stays until this
    // object goes) or written.
    void copyFrom(File &from, int64_t begin, int64_t end);
    // Flushes the copy to disk, closes it and renames it over the target; then flushes the
    // folder (where the file system allows). Raises FileError ("Error writing file ..." or
    // "Cannot replace file ..."): the copy is then removed and the target untouched.
    void commit();

private:
    // Closes and removes the copy unless it is renamed or removed already.
    void removeCopy();
    [[noreturn]] void fail(const QString &action, int err);

    QString targetPath_;
    Options options_;
    int fd_ = -1;
    bool done_ = false;  // the copy is renamed over the target, or removed
};

// The name of the copy beside `targetName` in its folder: "." + the name + `suffix`, the
// name cut (in bytes) so that the whole stays within the 255 bytes a file name may have.
QByteArray CopyNameBeside(const QByteArray &targetName, const QByteArray &suffix);

// Starts the replacement of the file that `path` names (the file a symbolic link leads to,
// so that the link stays) through the copy CopyNameBeside(name, suffix) in its folder,
// created anew (one that an interrupted earlier replacement left is removed first, never
// followed), with the original's permission bits, and its owner and group where this
// process may give them. The failures are worded as `wording` says (its copyPath, mode
// and owner are set here). The caller holds the original so that no other replacement of
// it writes that copy now. Raises FileError ("Cannot open file ..." when the file is not
// there, "Cannot create file ...").
FileReplacement ReplacementBeside(const QString &path, const QByteArray &suffix,
                                  FileReplacement::Options wording = {});

// The whole new content of `targetPath` at once, through a FileReplacement.
void replaceFile(const QString &targetPath, const QByteArray &bytes, FileReplacement::Options options);

namespace testing {
// Tests only: runs in FileReplacement::commit() after the copy is flushed and closed,
// before the rename.
extern std::function<void()> betweenCopyFlushAndRename;
}

}  // namespace platform
