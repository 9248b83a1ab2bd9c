// The mirror's record in its destination folder: rows kept across runs (texts in any
// script, fingerprints with zero bytes), replaced and removed; a hundred thousand rows; one
// run at a time; and every file that is not such a record refused as unreadable and left
// byte for byte as it was.
#include "mirrorrecord.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using mirror::MirrorRecord;
using mirror::RecordError;
using mirror::RecordRow;

namespace {

// Fills a row from its path and n. Rows with different n differ in sizes, times and fingerprints,
// so a row that came back with another's values would not compare equal.
RecordRow row(const QString &source, int n)
{
    RecordRow r;
    r.Source = source;
    r.SourceSize = 1000 + n;
    // A whole number of this size does not survive a trip through a double, which at this height
    // holds multiples of 256, so the test also catches times stored as floating point.
    r.SourceModifiedNs = 1734500000123456789LL + n;
    // The length 3 is given because the bytes begin with zero; without it the array would end
    // there and be empty. For n = 12 the fingerprint is 00 01 fe followed by the digits "12".
    r.AudioFingerprint = QByteArray("\x00\x01\xfe", 3) + QByteArray::number(n);
    r.TagsFingerprint = QByteArray::number(n * 7);
    r.AudioSettings = QStringLiteral("cbr 160; info frame");
    r.TagSettings = QStringLiteral("tags; cover");
    r.LibraryVersion = QStringLiteral("1.11 LAME 3.100");
    r.Output = QString(source).replace(QStringLiteral(".flac"), QStringLiteral(".mp3"));
    r.Mp3Size = 500 + n;
    r.Mp3ModifiedNs = 1734500001000000000LL + n;
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What opening the record of `dest` raises; -1 when it opens.
int openError(const QString &dest, bool create = false)
{
    // The record is closed again when the try block is left, so a result of -1 leaves nothing held
    // and the caller can open the same folder next.
    try {
        MirrorRecord record(dest, create);
        return -1;
    } catch (const RecordError &error) {
        return int(error.kind());
    }
}

}  // namespace

class TstMirrorRecord : public QObject {
    Q_OBJECT
private slots:
    void rowsKeptAcrossRuns()
    {
        QTemporaryDir dest;
        QCOMPARE(openError(dest.path()), int(RecordError::Io));  // none, and not made
        QVERIFY(!QFile::exists(dest.filePath(MirrorRecord::FileName())));
        const RecordRow a = row(QStringLiteral("Ärger/01 – Anfang.flac"), 1);
        const RecordRow b = row(QStringLiteral("東京/夜.flac"), 2);
        RecordRow c = row(QStringLiteral("a/b/c.flac"), 3);
        {
            // The inner braces close the record before the next one opens. While it were still
            // held, the second open would raise Busy.
            MirrorRecord record(dest.path(), true);
            QVERIFY(record.Rows().empty());
            // Put in an order that is neither a, b, c nor the sorted one, so the order read back
            // below has to come from the record.
            record.Put(b);
            record.Put(a);
            record.Put(c);
            c.Mp3Size = 4242;
            c.TagsFingerprint = "changed";
            record.Put(c);  // replaced
        }
        {
            MirrorRecord record(dest.path(), false);
            const std::vector<RecordRow> rows = record.Rows();
            QCOMPARE(rows.size(), size_t(3));
            // The first bytes decide: "a" is 61, "Ä" begins with C3 and "東" with E6, which gives
            // c, a, b.
            QVERIFY(rows[0] == c);  // in the order of their paths' UTF-8 bytes
            QVERIFY(rows[1] == a);
            QVERIFY(rows[2] == b);
            record.Remove(a.Source);
            // Removing a path that has no row raises nothing and leaves the other rows alone.
            record.Remove(QStringLiteral("never there"));
        }
        MirrorRecord record(dest.path(), false);
        QCOMPARE(record.Rows().size(), size_t(2));
        QVERIFY(record.Rows()[0] == c);
        QVERIFY(record.Rows()[1] == b);
    }

    void aHundredThousandRows()
    {
        QTemporaryDir dest;
        std::vector<RecordRow> rows;
        for (int n = 0; n < 100000; ++n)
            rows.push_back(row(QStringLiteral("Artist %1/Album %2/%3.flac").arg(n / 1000).arg(n / 10).arg(n), n));
        {
            MirrorRecord record(dest.path(), true);
            record.PutAll(rows);
        }
        MirrorRecord record(dest.path(), false);
        const std::vector<RecordRow> read = record.Rows();
        QCOMPARE(read.size(), rows.size());
        // The rows were built in the order of their numbers, but as bytes "Artist 10/" comes
        // before "Artist 2/". They are sorted as the record sorts them before the two lists are
        // compared.
        std::sort(rows.begin(), rows.end(), [](const RecordRow &x, const RecordRow &y) {
            return x.Source.toUtf8() < y.Source.toUtf8();
        });
        QVERIFY(read == rows);
    }

    // A second run on the same folder is refused at once while the first holds the record.
    void oneRunAtATime()
    {
        QTemporaryDir dest;
        {
            MirrorRecord first(dest.path(), true);
            first.Put(row(QStringLiteral("x.flac"), 1));
            // Both opens are in this one process, so the lock must also hold between two records
            // of the same program, whether or not the second may create the file.
            QCOMPARE(openError(dest.path()), int(RecordError::Busy));
            QCOMPARE(openError(dest.path(), true), int(RecordError::Busy));
            QCOMPARE(first.Rows().size(), size_t(1));  // the first goes on
        }
        QCOMPARE(openError(dest.path()), -1);
    }

    void notARecord_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("text") << "text";
        QTest::newRow("another database") << "other";
        QTest::newRow("another version") << "version";
        QTest::newRow("damaged pages") << "damaged";
        QTest::newRow("cut short") << "cut";
    }
    void notARecord()
    {
        QFETCH(QString, what);
        QTemporaryDir dest;
        const QString path = dest.filePath(MirrorRecord::FileName());
        if (what == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("These are notes, not a record of MP3 files.\n");
        } else {
            {
                // The other cases start from a real record, closed before its bytes are read. It
                // must be larger than 8192 bytes for the page written over below to lie wholly in
                // its second half.
                MirrorRecord record(dest.path(), true);
                std::vector<RecordRow> rows;
                for (int n = 0; n < 3000; ++n)
                    rows.push_back(row(QStringLiteral("f%1.flac").arg(n), n));
                record.PutAll(rows);
            }
            QByteArray bytes = readAll(path);
            if (what == QLatin1String("other")) {
                // Empty bytes tell the step below to write nothing back, since the sqlite3 tool
                // changes the file itself.
                bytes = QByteArray();
                QVERIFY(QFile::remove(path));
                // Needs the sqlite3 program in the search path. If it cannot be started, execute
                // returns a negative number and the comparison fails.
                QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {path, "CREATE TABLE songs (x)"}), 0);
            } else if (what == QLatin1String("version")) {
                bytes = QByteArray();
                // The rows stay as they are; just the version number that SQLite keeps in the
                // database header changes.
                QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {path, "PRAGMA user_version=2"}), 0);
            } else if (what == QLatin1String("damaged")) {
                // A page of rows in the middle written over.
                for (int k = 0; k < 4096; ++k)
                    bytes[bytes.size() / 2 + k] = char(0xA5);
            } else {
                bytes.truncate(bytes.size() / 2);
            }
            if (!bytes.isEmpty()) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(bytes);
            }
        }
        const QByteArray before = readAll(path);
        int kind = openError(dest.path());
        if (kind == -1) {
            // Damage that the first look does not see shows when the rows are read.
            try {
                MirrorRecord record(dest.path(), false);
                record.Rows();
            } catch (const RecordError &error) {
                kind = int(error.kind());
            }
        }
        QCOMPARE(kind, int(RecordError::Unreadable));
        QCOMPARE(readAll(path), before);
        // The refused opens may not leave a journal or any other file beside the record, hidden
        // ones included.
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden), QStringList{MirrorRecord::FileName()});
    }

    // A symbolic link in the record's place is not followed.
    void linkNotFollowed()
    {
        QTemporaryDir dest, elsewhere;
        { MirrorRecord record(elsewhere.path(), true); }
        // The link leads to a sound, empty record that nobody holds, so the refusal can come from
        // the link alone.
        QVERIFY(QFile::link(elsewhere.filePath(MirrorRecord::FileName()), dest.filePath(MirrorRecord::FileName())));
        QCOMPARE(openError(dest.path()), int(RecordError::Io));
    }
};

QTEST_GUILESS_MAIN(TstMirrorRecord)
#include "tst_mirror_record.moc"
