#pragma once
// Whether two paths lead to one file, as the file system would find them: the batch run
// uses it so that an output placed where its own input is never opened for writing.
#include <QString>

namespace platform {

// The absolute form of `path` with "." and "..", doubled "/" and every symbolic link
// resolved as far as the path exists; the part that does not exist yet (an output and
// the folders to be made for it) follows with "." and ".." resolved by name. A relative
// path is taken from the current folder.
QString ResolvedPath(const QString &path);

// True when `a` and `b` name one file: the same ResolvedPath, or two existing paths to
// the same file by device and inode (a hard link, or one file reached through another
// mount of its folder).
bool SameFile(const QString &a, const QString &b);

}  // namespace platform
