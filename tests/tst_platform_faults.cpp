// The file class with something other than a regular file in a file's place: opening it
// fails at once with an error naming the file. A pipe used to make the open wait for a
// writer, and the whole program with it (a batch whose input was replaced by a pipe, or
// a pipe picked in the add or the tag editor's dialog, never came back).
#include "faultfixture.h"
#include "file.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using platform::Access;
using platform::File;
using platform::FileError;
using platform::Share;

class TestFileFaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void notARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("access");
        QTest::addColumn<QString>("reason");
        const QString notRegular = QStringLiteral("Not a regular file");
        QTest::newRow("pipe, read") << "pipe" << int(Access::Read) << notRegular;
        QTest::newRow("pipe, read and write") << "pipe" << int(Access::ReadWrite) << notRegular;
        // Nobody reads the pipe, so a writer is refused by the system already.
        QTest::newRow("pipe, write") << "pipe" << int(Access::Write) << QString::fromLocal8Bit(std::strerror(ENXIO));
        QTest::newRow("character device") << "device" << int(Access::Read) << notRegular;
    }
    void notARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, access);
        QFETCH(QString, reason);
        faultfixture::PipeWatchdog unblock;
        QString path = QStringLiteral("/dev/null");
        if (kind == QLatin1String("pipe")) {
            path = dir_.filePath(QStringLiteral("pipe%1.wav").arg(access));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            unblock.watch(path);
        }
        QString text;
        try {
            File::open(path, Access(access), Share::DenyWrite);
        } catch (const FileError &e) {
            text = e.text();
        }
        QCOMPARE(text, QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }

    // A regular file still opens for every access, and reads and writes as before.
    void regularFileStillOpens()
    {
        const QString path = dir_.filePath(QStringLiteral("plain"));
        File created = File::create(path, Share::Exclusive);
        created.write("abc", 3);
        created.close();
        for (Access access : {Access::Read, Access::Write, Access::ReadWrite}) {
            File file = File::open(path, access, Share::Exclusive);
            QCOMPARE(file.size(), qint64(3));
            file.close();
        }
        File file = File::open(path, Access::Read, Share::DenyWrite);
        char bytes[4] = {};
        QCOMPARE(file.read(bytes, 4), qint64(3));
        QCOMPARE(QByteArray(bytes), QByteArray("abc"));
    }
};

QTEST_GUILESS_MAIN(TestFileFaults)
#include "tst_platform_faults.moc"
