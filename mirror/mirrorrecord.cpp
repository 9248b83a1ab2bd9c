/*
 * Keeps one row per source file in a SQLite table and holds the database for a single run at a
 * time. The constructor takes a file lock, opens SQLite on the same file, and then checks the
 * table or creates it inside one transaction; if any step fails, what was opened is given back
 * before the error leaves. After that, Rows reads the whole table while Put, PutAll and Remove
 * change it over the same connection. SQLite result codes handed to fail become Busy, Unreadable
 * or Io errors, so callers can tell a record in use from a damaged one.
 */
#include "mirrorrecord.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace mirror {
namespace {

// The format of the record, kept as the database's user_version.
constexpr int FormatVersion = 1;

// The primary key on source is what makes a second write for the same source replace the first
// row.
const char *const CreateTable =
    "CREATE TABLE mp3s ("
    " source TEXT PRIMARY KEY NOT NULL,"
    " source_size INTEGER NOT NULL,"
    " source_modified_ns INTEGER NOT NULL,"
    " audio_fingerprint BLOB NOT NULL,"
    " tags_fingerprint BLOB NOT NULL,"
    " audio_settings TEXT NOT NULL,"
    " tag_settings TEXT NOT NULL,"
    " library_version TEXT NOT NULL,"
    " output TEXT NOT NULL,"
    " mp3_size INTEGER NOT NULL,"
    " mp3_modified_ns INTEGER NOT NULL)";

// The order here is a contract: Rows reads these columns by index 0 to 10 and put binds them as ?1
// to ?11. A column added, removed or moved has to change in all three places and in CreateTable.
const char *const Columns = "source, source_size, source_modified_ns, audio_fingerprint, tags_fingerprint, "
                            "audio_settings, tag_settings, library_version, output, mp3_size, mp3_modified_ns";

// A prepared statement, finalized when it goes.
class Statement {
public:
    // A failed prepare does not throw. It leaves stmt_ null and the reason in code(), which
    // callers check before they bind or step; finalizing a null statement does nothing.
    Statement(sqlite3 *db, const QByteArray &sql) { code_ = sqlite3_prepare_v2(db, sql.constData(), -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    int code() const { return code_; }
    sqlite3_stmt *get() const { return stmt_; }

    void bindText(int k, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which it must, because utf8 is gone when
        // this function returns. Parameters count from 1, result columns from 0.
        sqlite3_bind_text(stmt_, k, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int k, const QByteArray &bytes)
    {
        // An empty array still has a non-null data pointer, so it is stored as a zero-length blob
        // and passes the column's NOT NULL.
        sqlite3_bind_blob(stmt_, k, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindInt(int k, int64_t value) { sqlite3_bind_int64(stmt_, k, value); }

    QString text(int k) const
    {
        // The text is fetched before its length, because fetching may convert the value and the
        // length must be that of the UTF-8 form. The bytes belong to the statement until its next
        // step, hence the copy.
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, k));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, k)) : QString();
    }
    QByteArray blob(int k) const
    {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt_, k));
        // SQLite gives a null pointer for a zero-length blob as well, so an empty fingerprint
        // comes back as an empty array.
        return bytes ? QByteArray(bytes, sqlite3_column_bytes(stmt_, k)) : QByteArray();
    }
    int64_t integer(int k) const { return sqlite3_column_int64(stmt_, k); }

private:
    sqlite3_stmt *stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

bool unreadable(int code)
{
    // Extended result codes carry the primary code in their low byte: 267 & 0xFF is 11,
    // SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    // SQLITE_ERROR belongs here because preparing a statement against a missing table or column
    // reports it, which means that the file has another layout.
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT
        || primary == SQLITE_SCHEMA || primary == SQLITE_ERROR || primary == SQLITE_MISMATCH;
}

}  // namespace

bool RecordRow::operator==(const RecordRow &o) const
{
    // All eleven stored columns count, so a change of a modification time alone makes two rows
    // differ.
    return Source == o.Source && SourceSize == o.SourceSize && SourceModifiedNs == o.SourceModifiedNs
        && AudioFingerprint == o.AudioFingerprint && TagsFingerprint == o.TagsFingerprint
        && AudioSettings == o.AudioSettings && TagSettings == o.TagSettings && LibraryVersion == o.LibraryVersion
        && Output == o.Output && Mp3Size == o.Mp3Size && Mp3ModifiedNs == o.Mp3ModifiedNs;
}

RecordError::RecordError(Kind kind, const QString &text) : std::runtime_error(text.toStdString()), kind_(kind) {}

QString MirrorRecord::FileName()
{
    return QStringLiteral(".sorvane-mirror.sqlite");
}

MirrorRecord::MirrorRecord(const QString &dest, bool create) : path_(dest + QLatin1Char('/') + FileName())
{
    // The run's hold on the record: a lock of its own on the file, kept until the record
    // is closed (SQLite's own locks are held only while a transaction runs). The file is
    // never reached through a symbolic link.
    const QByteArray native = QFile::encodeName(path_);
    // Without create, a missing file ends in ENOENT. With it, a new file has zero bytes, which
    // SQLite takes as an empty database.
    lockFd_ = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0666);
    if (lockFd_ < 0) {
        const int err = errno;
        if (err == ENOENT)
            throw RecordError(RecordError::Io, QStringLiteral("There is no mirror record \"%1\".").arg(path_));
        throw RecordError(RecordError::Io, QStringLiteral("Cannot open the mirror record \"%1\". %2")
                                               .arg(path_, QString::fromLocal8Bit(std::strerror(err))));
    }
    // LOCK_NB makes a second run fail at once with Busy and not wait for the first to end.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved before ::close, which may overwrite errno.
        const int err = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (err == EWOULDBLOCK)
            throw RecordError(RecordError::Busy,
                              QStringLiteral("The mirror record \"%1\" is in use by another run.").arg(path_));
        throw RecordError(RecordError::Io, QStringLiteral("Cannot lock the mirror record \"%1\". %2")
                                               .arg(path_, QString::fromLocal8Bit(std::strerror(err))));
    }
    // SQLITE_OPEN_CREATE is not needed, as the file exists by now.
    const int opened = sqlite3_open_v2(native.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (opened != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before close() frees it. SQLite
        // usually hands out a connection even when opening fails, and that one must be closed too.
        const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        close();
        throw RecordError(RecordError::Io, QStringLiteral("Cannot open the mirror record \"%1\". %2").arg(path_, why));
    }
    try {
        // Has to precede BEGIN, since SQLite does not change this setting inside a transaction.
        exec("PRAGMA synchronous=FULL", "open");
        // Looked at in a read transaction: a record that is refused is left as it was.
        exec("BEGIN", "read");
        int version = -1;
        {
            Statement pragma(db_, "PRAGMA user_version");
            if (pragma.code() != SQLITE_OK)
                fail("read", pragma.code());
            const int step = sqlite3_step(pragma.get());
            if (step != SQLITE_ROW)
                fail("read", step);
            version = int(pragma.integer(0));
        }
        int tables = 0;
        {
            Statement count(db_, "SELECT count(*) FROM sqlite_schema");
            if (count.code() != SQLITE_OK)
                fail("read", count.code());
            const int step = sqlite3_step(count.get());
            if (step != SQLITE_ROW)
                fail("read", step);
            tables = int(count.integer(0));
        }
        // A database that never set user_version also reads 0, so the schema must be empty too
        // before a table is made. An empty file opened without create goes to the next branch and
        // is refused, because 0 is not FormatVersion.
        if (version == 0 && tables == 0 && create) {
            exec(CreateTable, "write");
            exec(QByteArray("PRAGMA user_version=" + QByteArray::number(FormatVersion)).constData(), "write");
        } else if (version != FormatVersion) {
            throw RecordError(RecordError::Unreadable,
                              QStringLiteral("The mirror record \"%1\" is not one of this version.").arg(path_));
        } else {
            // The table as this format has it, and pages that hold together.
            Statement probe(db_, QByteArray("SELECT ") + Columns + " FROM mp3s LIMIT 0");
            // Preparing is enough to check the column names against the table; no row is read.
            if (probe.code() != SQLITE_OK)
                fail("read", probe.code());
            Statement check(db_, "PRAGMA quick_check(1)");
            // The order of the tests matters: the text may be read only after a step that gave a
            // row. A sound database answers with the single row "ok".
            if (check.code() != SQLITE_OK || sqlite3_step(check.get()) != SQLITE_ROW
                || check.text(0) != QLatin1String("ok"))
                throw RecordError(RecordError::Unreadable,
                                  QStringLiteral("The mirror record \"%1\" is damaged.").arg(path_));
        }
        exec("COMMIT", "write");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so connection and lock are
        // released here. Unwinding has already finalized the statements, without which
        // sqlite3_close would refuse. Closing also rolls back the open transaction, so a half-made
        // table is not kept.
        close();
        throw;
    }
}

MirrorRecord::~MirrorRecord()
{
    close();
}

// SQLite first: closing the lock's descriptor would drop SQLite's own locks of this
// process on the file.
void MirrorRecord::close()
{
    if (db_)
        sqlite3_close(db_);
    // Resetting both members lets close() be called again without harm.
    db_ = nullptr;
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

void MirrorRecord::exec(const char *sql, const char *doing) const
{
    // The word in `doing` is a verb that fail puts into its message, as in "Cannot write the
    // mirror record".
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(doing, code);
}

void MirrorRecord::fail(const char *doing, int code) const
{
    // This function always throws. The message is read first, because a later call on the
    // connection could replace it.
    const QString why = QString::fromUtf8(sqlite3_errmsg(db_));
    // Possible even while this run holds its file lock: another program may use the database
    // through SQLite without taking that lock.
    if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED)
        throw RecordError(RecordError::Busy,
                          QStringLiteral("The mirror record \"%1\" is in use by another run.").arg(path_));
    if (unreadable(code))
        throw RecordError(RecordError::Unreadable,
                          QStringLiteral("The mirror record \"%1\" cannot be read. %2").arg(path_, why));
    throw RecordError(RecordError::Io, QStringLiteral("Cannot %1 the mirror record \"%2\". %3")
                                           .arg(QLatin1String(doing), path_, why));
}

std::vector<RecordRow> MirrorRecord::Rows() const
{
    std::vector<RecordRow> rows;
    Statement select(db_, QByteArray("SELECT ") + Columns + " FROM mp3s ORDER BY source");
    if (select.code() != SQLITE_OK)
        fail("read", select.code());
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        RecordRow row;
        row.Source = select.text(0);
        row.SourceSize = select.integer(1);
        row.SourceModifiedNs = select.integer(2);
        row.AudioFingerprint = select.blob(3);
        row.TagsFingerprint = select.blob(4);
        row.AudioSettings = select.text(5);
        row.TagSettings = select.text(6);
        row.LibraryVersion = select.text(7);
        row.Output = select.text(8);
        row.Mp3Size = select.integer(9);
        row.Mp3ModifiedNs = select.integer(10);
        rows.push_back(std::move(row));
    }
    // The loop ends on any code other than a row, and only SQLITE_DONE means that the table was
    // read to its end. Otherwise the rows gathered so far are dropped with the exception.
    if (step != SQLITE_DONE)
        fail("read", step);
    return rows;
}

void MirrorRecord::Put(const RecordRow &row)
{
    // Outside a transaction the insert commits on its own, so the row is stored when this returns.
    put(row);
}

void MirrorRecord::PutAll(const std::vector<RecordRow> &rows)
{
    // One transaction for the whole list: either all rows are stored or none, and there is one
    // commit to wait for instead of one per row.
    exec("BEGIN", "write");
    try {
        for (const RecordRow &row : rows)
            put(row);
        exec("COMMIT", "write");
    } catch (...) {
        // Calls SQLite directly, because exec would throw if the rollback failed, and that error
        // would replace the one being passed on.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void MirrorRecord::put(const RecordRow &row)
{
    // An existing row with the same source is replaced as a whole, so `row` must carry every value
    // and not just the changed ones.
    Statement insert(db_, QByteArray("INSERT OR REPLACE INTO mp3s (") + Columns
                              + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (insert.code() != SQLITE_OK)
        fail("write", insert.code());
    insert.bindText(1, row.Source);
    insert.bindInt(2, row.SourceSize);
    insert.bindInt(3, row.SourceModifiedNs);
    insert.bindBlob(4, row.AudioFingerprint);
    insert.bindBlob(5, row.TagsFingerprint);
    insert.bindText(6, row.AudioSettings);
    insert.bindText(7, row.TagSettings);
    insert.bindText(8, row.LibraryVersion);
    insert.bindText(9, row.Output);
    insert.bindInt(10, row.Mp3Size);
    insert.bindInt(11, row.Mp3ModifiedNs);
    const int step = sqlite3_step(insert.get());
    if (step != SQLITE_DONE)
        fail("write", step);
}

void MirrorRecord::Remove(const QString &source)
{
    Statement remove(db_, "DELETE FROM mp3s WHERE source = ?1");
    if (remove.code() != SQLITE_OK)
        fail("write", remove.code());
    remove.bindText(1, source);
    // A source without a row also ends in SQLITE_DONE, so removing it is not an error.
    const int step = sqlite3_step(remove.get());
    if (step != SQLITE_DONE)
        fail("write", step);
}

}  // namespace mirror
