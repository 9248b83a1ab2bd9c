#pragma once
// A file opened with an access mode and a share mode. Share modes are emulated with
// flock(): "deny write" takes a shared lock, "exclusive" an exclusive one, "deny none"
// none. Every failure raises a FileError whose message names the file and the reason.
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace platform {

// A failure on a file. Its message is "<action> "<path>"." followed by " <reason>" when
// there is one, such as: Cannot open file "/music/a.wav". No such file or directory
// The parts are kept as they are, for a text that names the file in its own way.
class FileError : public std::runtime_error {
public:
    FileError(const QString &path, const QString &action, const QString &reason);
    // A message worded otherwise, which names the file itself; action() and reason() are
    // then empty.
    FileError(const QString &path, const QString &message);

    // The file (or folder) the failure names.
    QString path() const { return path_; }
    // What failed, without the file: "Cannot open file", "Error writing file".
    QString action() const { return action_; }
    // Why: the system's reason ("No such file or directory") or the program's ("The file
    // is in use by another process (...)"); empty when the message gives none.
    QString reason() const { return reason_; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString path_;
    QString action_;
    QString reason_;
};

enum class Access { Read, Write, ReadWrite };
enum class Share { DenyNone, DenyWrite, Exclusive };
// Whether a path whose last part is a symbolic link is opened through it.
enum class Links { Follow, Refuse };

class File {
public:
    File() = default;
    ~File();
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opens an existing file. Raises FileError ("Cannot open file ..."), also when `links`
    // is Refuse and the path's last part is a symbolic link (the system's reason for
    // ELOOP): the file opened is then the one the folder itself holds under that name.
    static File open(const QString &path, Access access, Share share, Links links = Links::Follow);
    // Creates the file for reading and writing, or empties an existing one. The lock is
    // taken before the file is emptied, so a file held open by another stays intact.
    // Raises FileError ("Cannot create file ...").
    static File create(const QString &path, Share share);

    bool isOpen() const { return fd_ >= 0; }
    QString path() const { return path_; }

    // Reads up to `count` bytes; returns how many were read (fewer only at the end).
    int64_t read(void *buffer, int64_t count);
    // Writes all bytes or raises FileError ("Error writing file ...").
    void write(const void *buffer, int64_t count);
    // Writes all bytes at `position` in one positioned write (repeated only for what a
    // short write left), without moving the file's position. Raises FileError ("Error
    // writing file ..."); bytes before the failure may then be written.
    void writeAt(int64_t position, const void *buffer, int64_t count);
    // Flushes what was written to the disk (fsync) before it returns. Raises FileError
    // ("Error writing file ...").
    void flush();
    int64_t size() const;
    int64_t position() const;
    // Moves to an absolute position (beyond the end too). Raises FileError ("Error
    // setting the position in file ...") when it is negative or the move fails; the
    // position is then unchanged.
    void seek(int64_t position);
    // Sets the end of the file at `length`. Raises FileError.
    void truncate(int64_t length);
    // Closes the file; raises FileError when the close itself fails.
    void close();

private:
    File(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    [[noreturn]] void fail(const QString &what) const;

    int fd_ = -1;
    QString path_;
};

}  // namespace platform
