// The file class: share modes emulated with flock, and errors that name the file.
#include "file.h"
#include "filesizelimit.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

using platform::Access;
using platform::File;
using platform::FileError;
using platform::Share;

// The tests share one temporary folder that lasts as long as the object, so each works under file
// names of its own and does not meet what another left there.
class TestFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    void writeBytes(const QString &name, const QByteArray &bytes)
    {
        // Opening for writing empties an existing file, so every data row starts from the same
        // bytes. A failed check in here leaves this helper alone; the calling test goes on but is
        // marked as failed.
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void shareModes_data()
    {
        // The enums travel through the table as int, which QVariant knows without registration,
        // and are cast back in the test.
        QTest::addColumn<int>("firstShare");
        QTest::addColumn<int>("secondAccess");
        QTest::addColumn<int>("secondShare");
        QTest::addColumn<bool>("allowed");
        const int denyNone = int(Share::DenyNone), denyWrite = int(Share::DenyWrite),
                  exclusive = int(Share::Exclusive);
        // The first open is a reading one in every row; what changes is how it shares and what the
        // second asks for.
        QTest::newRow("readers share a read") << denyWrite << int(Access::Read) << denyWrite << true;
        QTest::newRow("exclusive refuses readers") << exclusive << int(Access::Read) << denyWrite << false;
        QTest::newRow("deny write refuses a writer") << denyWrite << int(Access::Write) << exclusive << false;
        QTest::newRow("deny none lets everything in") << denyNone << int(Access::ReadWrite) << denyNone << true;
        QTest::newRow("exclusive refuses a locking writer") << exclusive << int(Access::ReadWrite) << exclusive << false;
    }
    void shareModes()
    {
        QFETCH(int, firstShare);
        QFETCH(int, secondAccess);
        QFETCH(int, secondShare);
        QFETCH(bool, allowed);
        writeBytes("shared", "abc");
        // A flock lock belongs to the open file, not to the process, so two opens in this test
        // conflict as those of two programs would. The first lives until the test ends.
        File first = File::open(path("shared"), Access::Read, Share(firstShare));
        bool opened = true;
        try {
            File second = File::open(path("shared"), Access(secondAccess), Share(secondShare));
        } catch (const FileError &error) {
            opened = false;
            QVERIFY(error.text().contains(path("shared")));
        }
        QCOMPARE(opened, allowed);
    }

    // Creating a file that another open holds without sharing must fail before the file
    // is emptied: an output path that names the open input leaves the input intact.
    void createKeepsALockedFileIntact()
    {
        writeBytes("input", "RIFF-data-that-must-survive");
        File input = File::open(path("input"), Access::Read, Share::Exclusive);
        // If the file were emptied as part of opening it, before the lock was asked for, the bytes
        // would be gone although the call fails.
        QVERIFY_THROWS_EXCEPTION(FileError, File::create(path("input"), Share::Exclusive));
        input.close();
        QFile check(path("input"));
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), QByteArray("RIFF-data-that-must-survive"));
    }

    void errorsNameTheFile()
    {
        const QString missing = path("no such file");
        try {
            File::open(missing, Access::Read, Share::DenyWrite);
            // QFAIL records the failure and returns; it throws nothing that the handler below
            // could catch.
            QFAIL("opening a missing file succeeded");
        } catch (const FileError &error) {
            QVERIFY(error.text().contains(missing));
            QVERIFY(error.text().contains(QStringLiteral("No such file")));
        }
        // The system itself lets a folder be opened for reading, so the class has to refuse it on
        // its own account.
        QVERIFY_THROWS_EXCEPTION(FileError, File::open(dir.path(), Access::Read, Share::DenyNone));
    }

    // The message and its parts: what failed, the file, and the reason.
    void errorParts_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reason");
        // The expected words come from the system's own table, so the test does not depend on how
        // they are phrased there.
        const auto system = [](int err) { return QString::fromLocal8Bit(std::strerror(err)); };
        QTest::newRow("missing") << "missing" << "Cannot open file" << system(ENOENT);
        QTest::newRow("a folder") << "folder" << "Cannot open file" << system(EISDIR);
        // This reason is a sentence of the class with the system's words in brackets, unlike the
        // bare system texts around it.
        QTest::newRow("held by another") << "held" << "Cannot open file"
                                         << "The file is in use by another process (" + system(EBUSY) + ").";
        QTest::newRow("created in a missing folder") << "create" << "Cannot create file" << system(ENOENT);
        QTest::newRow("negative position") << "seek" << "Error setting the position in file" << system(EINVAL);
        QTest::newRow("no reason") << "none" << "Cannot create folder" << QString();
    }
    void errorParts()
    {
        QFETCH(QString, failure);
        QFETCH(QString, action);
        QFETCH(QString, reason);
        writeBytes("parts", "abc");
        // The remaining failures (held, seek, none) all concern "parts", the file that the holder
        // below keeps open.
        const QString file = failure == QLatin1String("missing") ? path("no such file")
                           : failure == QLatin1String("folder")  ? dir.path()
                           : failure == QLatin1String("create")  ? path("no such folder/new")
                                                                 : path("parts");
        // Opened in every row, though two need it: "held" runs into its lock, and "seek" uses it
        // for the bad position.
        File holder = File::open(path("parts"), Access::Read, Share::Exclusive);
        try {
            if (failure == QLatin1String("create")) {
                File::create(file, Share::Exclusive);
            } else if (failure == QLatin1String("seek")) {
                holder.seek(-1);
            } else if (failure == QLatin1String("none")) {
                // No call here fails without a reason, so the error is built by hand to check its
                // wording.
                throw FileError(file, action, QString());
            } else {
                File::open(file, Access::Read, Share::DenyWrite);
            }
            QFAIL("no error");
        } catch (const FileError &error) {
            QCOMPARE(error.path(), file);
            QCOMPARE(error.action(), action);
            QCOMPARE(error.reason(), reason);
            // Without a reason the message ends in a full stop right after the name, with no blank
            // left behind.
            QCOMPARE(error.text(), reason.isEmpty() ? QStringLiteral("%1 \"%2\".").arg(action, file)
                                                    : QStringLiteral("%1 \"%2\". %3").arg(action, file, reason));
        }
    }

    // A symbolic link is opened through unless links are refused; the file that the folder
    // holds under its own name opens either way.
    void linksRefused()
    {
        writeBytes("target", "abc");
        QVERIFY(QFile::link(path("target"), path("link")));
        char byte = 0;
        // The file is a temporary that is closed at the end of the statement, so nothing stays
        // open for the checks that follow.
        QCOMPARE(File::open(path("link"), Access::Read, Share::DenyNone).read(&byte, 1), 1);
        QCOMPARE(File::open(path("target"), Access::Read, Share::DenyNone, platform::Links::Refuse).read(&byte, 1), 1);
        try {
            File::open(path("link"), Access::Read, Share::DenyNone, platform::Links::Refuse);
            QFAIL("a link was opened through");
        } catch (const FileError &error) {
            QCOMPARE(error.path(), path("link"));
            // ELOOP is what the system reports when an open that may not follow links meets one.
            QCOMPARE(error.reason(), QString::fromLocal8Bit(std::strerror(ELOOP)));
        }
    }

    // A message worded otherwise is kept whole, without parts.
    void errorWordedOtherwise()
    {
        // This constructor takes the path and a finished message. It does not take the message
        // apart, so action and reason stay empty.
        const FileError error(path("x"), QStringLiteral("Something else about \"%1\".").arg(path("x")));
        QCOMPARE(error.path(), path("x"));
        QCOMPARE(error.text(), QStringLiteral("Something else about \"%1\".").arg(path("x")));
        QCOMPARE(error.action(), QString());
        QCOMPARE(error.reason(), QString());
    }

    void readWriteSeekTruncate()
    {
        File f = File::create(path("rw"), Share::Exclusive);
        f.write("hello world", 11);
        QCOMPARE(f.size(), 11);
        f.seek(6);
        char buffer[16] = {};
        // Sixteen bytes are asked for, but 11 - 6 = 5 are left. A short read at the end is a
        // result, not an error.
        QCOMPARE(f.read(buffer, 16), 5);
        QCOMPARE(QByteArray(buffer, 5), QByteArray("world"));
        f.truncate(5);
        QCOMPARE(f.size(), 5);
        f.close();
        QVERIFY(!f.isOpen());
    }

    // A positioned write puts the bytes where it is told, past the end too, and leaves the
    // position where it was; flushed, they are in the file. A negative position, a write
    // past the file size limit and a closed file raise errors that name the file.
    void writeAtAndFlush()
    {
        File f = File::create(path("at"), Share::Exclusive);
        f.write("hello world", 11);
        f.seek(2);
        // Writes over "world", which begins at 6. The next write starts at 11, exactly the end,
        // and makes the file 12 bytes long.
        f.writeAt(6, "WORLD", 5);
        f.writeAt(11, "!", 1);
        // Still 2, from the seek above: neither positioned write has moved it.
        QCOMPARE(f.position(), 2);
        f.flush();
        QFile reader(path("at"));
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(reader.readAll(), QByteArray("hello WORLD!"));

        // True when the write fails with exactly this message. A write that succeeds gives false,
        // as does an error worded differently.
        const auto failsWith = [this, &f](int64_t position, int err) {
            try {
                f.writeAt(position, "xyz", 3);
            } catch (const FileError &error) {
                return error.text() == QStringLiteral("Error writing file \"%1\". %2")
                                           .arg(path("at"), QString::fromLocal8Bit(std::strerror(err)));
            }
            return false;
        };
        QVERIFY(failsWith(-1, EINVAL));
        FileSizeLimit limit;
        QVERIFY(limit.set(13));
        // The file has 12 bytes and the limit is 13. A write from 13 on has no room for even one
        // byte, while from 12 one byte would still fit.
        QVERIFY(failsWith(13, EFBIG));
        limit.restore();
        f.close();
        QVERIFY(failsWith(0, EBADF));
        QVERIFY_THROWS_EXCEPTION(FileError, f.flush());
        // None of the three failed writes made the file longer.
        QCOMPARE(reader.size(), 12);
    }

    // A position past the end is allowed (reads there find nothing); a negative one, or
    // any on a closed file, raises an error that names the file and the system's reason,
    // and the position stays.
    void seekErrors()
    {
        File f = File::create(path("seek"), Share::Exclusive);
        f.write("hello", 5);
        f.seek(100);
        QCOMPARE(f.position(), 100);
        char byte = 0;
        // Nothing lies at 100 in a file of five bytes, so the read returns 0 as at any end of
        // file.
        QCOMPARE(f.read(&byte, 1), 0);
        f.seek(2);
        try {
            f.seek(-1);
            QFAIL("seek(-1) succeeded");
        } catch (const FileError &error) {
            QCOMPARE(error.path(), path("seek"));
            QCOMPARE(error.text(), QStringLiteral("Error setting the position in file \"%1\". %2")
                                       .arg(path("seek"), QString::fromLocal8Bit(std::strerror(EINVAL))));
        }
        // The position is the one set before the failed call, not the 100 from earlier or a value
        // reset by the error.
        QCOMPARE(f.position(), 2);
        f.close();
        QVERIFY_THROWS_EXCEPTION(FileError, f.seek(0));
    }
};

QTEST_GUILESS_MAIN(TestFile)
#include "tst_platform_file.moc"
