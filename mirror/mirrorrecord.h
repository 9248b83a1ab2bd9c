#pragma once
// The record that a mirror keeps in its destination folder: for each MP3 file it made,
// where it came from and what shaped it, so that a later run can tell what changed without
// opening the sources. One SQLite file, DEST/.sorvane-mirror.sqlite:
//   - each change is one transaction, committed to disk (synchronous FULL, a rollback
//     journal) before the call returns: a crash or a kill leaves the record as it was
//     before the change or after it, never between;
//   - the record is held by one run at a time: a lock of its own on the file is taken
//     when the record is opened and kept until it is closed, so that a second run on the
//     same folder is refused (RecordError::Busy) instead of waiting;
//   - a file that is not such a record (another database, damaged bytes, another format
//     version) is refused as unreadable and left as it is.
//
// Threads: one thread uses a record at a time.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace mirror {

// One MP3 file that the mirror made.
struct RecordRow {
    QString Source;                // its source, relative to the source folder ("a/b.flac")
    int64_t SourceSize = 0;        // the source's size and modification time (ns) when the
    int64_t SourceModifiedNs = 0;  // MP3 file was made from it
    QByteArray AudioFingerprint;   // of the source's decoded audio
    QByteArray TagsFingerprint;    // of the tags and picture written onto the MP3 file
    QString AudioSettings;         // the settings that shaped the audio, as one text
    QString TagSettings;           // the settings that shaped the tags, as one text
    QString LibraryVersion;        // the encoder library's version
    QString Output;                // the MP3 file, relative to the destination folder
    int64_t Mp3Size = 0;           // the MP3 file's size and modification time (ns) when
    int64_t Mp3ModifiedNs = 0;     // it was made or its tags were last written

    bool operator==(const RecordRow &other) const;
};

class RecordError : public std::runtime_error {
public:
    enum Kind {
        Busy,        // another run holds the record
        Unreadable,  // the file is not a record of this format, or is damaged
        Io,          // it cannot be opened, created, read or written
    };
    RecordError(Kind kind, const QString &text);
    Kind kind() const { return kind_; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    Kind kind_;
};

class MirrorRecord {
public:
    // The record's name in the destination folder.
    static QString FileName();

    // Opens the record of the folder `dest` and takes its lock; with `create`, makes an
    // empty record when there is none (or the file is empty). Nothing is written to a
    // record that is refused. Raises RecordError: Busy, Unreadable (naming the file), or
    // Io (also when there is none and `create` is false, and for a symbolic link).
    MirrorRecord(const QString &dest, bool create);
    ~MirrorRecord();
    MirrorRecord(const MirrorRecord &) = delete;
    MirrorRecord &operator=(const MirrorRecord &) = delete;

    QString Path() const { return path_; }

    // Every row, in the order of their sources' paths. Raises RecordError.
    std::vector<RecordRow> Rows() const;
    // Sets the row of `row.Source` (added or replaced), committed. Raises RecordError.
    void Put(const RecordRow &row);
    // Sets every row of `rows` in one transaction, committed (a record made again from
    // what the destination holds).
    void PutAll(const std::vector<RecordRow> &rows);
    // Removes the row of `source`, committed (nothing when there is none).
    void Remove(const QString &source);

private:
    void put(const RecordRow &row);
    void close();
    void exec(const char *sql, const char *doing) const;
    [[noreturn]] void fail(const char *doing, int code) const;

    QString path_;
    sqlite3 *db_ = nullptr;
    int lockFd_ = -1;  // the run's lock on the file, held while the record is open
};

}  // namespace mirror
