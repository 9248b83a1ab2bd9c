// A file replaced through a flushed copy: the copy holds the new bytes until the rename,
// what an interrupted replacement left is removed without being followed, the new file
// gets the mode asked for, and a failure or a replacement given up leaves the old file
// and no copy.
#include "replacefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using platform::FileError;
using platform::FileReplacement;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace

class TestReplaceFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString target_;
    QString copy_;

    FileReplacement::Options options() const
    {
        FileReplacement::Options options;
        options.copyPath = copy_;
        return options;
    }
    QStringList files() const { return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        target_ = dir_->filePath(QStringLiteral("file"));
        copy_ = dir_->filePath(QStringLiteral(".file.copy"));
        QVERIFY(writeAll(target_, "old bytes"));
    }
    void cleanup()
    {
        platform::testing::betweenCopyFlushAndRename = nullptr;
        dir_.reset();
    }

    // Until the rename the file is the old one and the copy holds what was written; after
    // it the file is the new one and the copy is gone.
    void replacesThroughTheCopy()
    {
        QByteArray atRename;
        platform::testing::betweenCopyFlushAndRename = [&] {
            atRename = readAll(target_) + '|' + readAll(copy_);
        };
        FileReplacement replacement(target_, options());
        QCOMPARE(replacement.targetPath(), target_);
        QCOMPARE(replacement.copyPath(), copy_);
        replacement.write("new ");
        replacement.write("bytes");
        QCOMPARE(readAll(target_), QByteArray("old bytes"));
        QCOMPARE(readAll(copy_), QByteArray("new bytes"));
        replacement.commit();
        QCOMPARE(atRename, QByteArray("old bytes|new bytes"));
        QCOMPARE(readAll(target_), QByteArray("new bytes"));
        QCOMPARE(files(), QStringList{QStringLiteral("file")});
    }

    // A range of another file, copied in.
    void copiesFromAnotherFile()
    {
        const QString source = dir_->filePath(QStringLiteral("source"));
        QVERIFY(writeAll(source, "0123456789"));
        platform::File from = platform::File::open(source, platform::Access::Read, platform::Share::DenyWrite);
        FileReplacement replacement(target_, options());
        replacement.write("<");
        replacement.copyFrom(from, 2, 7);
        replacement.write(">");
        replacement.commit();
        QCOMPARE(readAll(target_), QByteArray("<23456>"));
        // A range past the end of the source is an error naming the source.
        FileReplacement again(target_, options());
        try {
            again.copyFrom(from, 8, 12);
            QFAIL("no error for a source shorter than the range");
        } catch (const FileError &e) {
            QCOMPARE(e.path(), source);
        }
    }

    // What a killed replacement left where the copy goes is removed, and a link there is
    // not followed: the file it leads to keeps its bytes.
    void leftoverRemovedNotFollowed_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a half-written copy") << false;
        QTest::newRow("a link to another file") << true;
    }
    void leftoverRemovedNotFollowed()
    {
        QFETCH(bool, link);
        const QString victim = dir_->filePath(QStringLiteral("victim"));
        QVERIFY(writeAll(victim, "victim"));
        QVERIFY(link ? QFile::link(victim, copy_) : writeAll(copy_, "half a co"));
        platform::replaceFile(target_, "new bytes", options());
        QCOMPARE(readAll(target_), QByteArray("new bytes"));
        QCOMPARE(readAll(victim), QByteArray("victim"));
        QVERIFY(!QFileInfo::exists(copy_) && !QFileInfo(copy_).isSymLink());
    }

    // The mode asked for, whatever the umask; without one, a new file's.
    void mode_data()
    {
        QTest::addColumn<int>("mode");  // -1: none asked for
        QTest::newRow("none") << -1;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0604") << 0604;
        QTest::newRow("0000") << 0;
    }
    void mode()
    {
        QFETCH(int, mode);
        const mode_t umask = ::umask(022);
        FileReplacement::Options options = this->options();
        if (mode >= 0)
            options.mode = mode_t(mode);
        platform::replaceFile(target_, "new bytes", options);
        ::umask(umask);
        QCOMPARE(modeOf(target_), mode >= 0 ? mode : 0644);
    }

    // A copy that cannot be made: the error names it, and the file is left as it was.
    void copyCannotBeCreated()
    {
        FileReplacement::Options options = this->options();
        options.copyPath = dir_->filePath(QStringLiteral("missing/copy"));
        try {
            FileReplacement replacement(target_, options);
            QFAIL("no error for a copy in a missing folder");
        } catch (const FileError &e) {
            QCOMPARE(e.path(), options.copyPath);
            QCOMPARE(e.text(), QStringLiteral("Cannot create file \"%1\". %2").arg(options.copyPath, reason(ENOENT)));
        }
        QCOMPARE(readAll(target_), QByteArray("old bytes"));
        QCOMPARE(files(), QStringList{QStringLiteral("file")});
    }

    // A rename that fails (a folder in the file's place) removes the copy; the error names
    // the file, or the file and the copy, as the caller words it.
    void renameRefused_data()
    {
        QTest::addColumn<bool>("namesCopy");
        QTest::newRow("naming the file") << false;
        QTest::newRow("naming the file and the copy") << true;
    }
    void renameRefused()
    {
        QFETCH(bool, namesCopy);
        const QString folder = dir_->filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(writeAll(folder + QStringLiteral("/kept"), "kept"));
        FileReplacement::Options options = this->options();
        options.renameErrorNamesCopy = namesCopy;
        FileReplacement replacement(folder, options);
        replacement.write("new bytes");
        try {
            replacement.commit();
            QFAIL("no error for a rename over a folder");
        } catch (const FileError &e) {
            if (namesCopy) {
                QCOMPARE(e.path(), copy_);
                QCOMPARE(e.text(), QStringLiteral("Cannot replace file \"%1\" with \"%2\". %3")
                                       .arg(folder, copy_, reason(EISDIR)));
            } else {
                QCOMPARE(e.path(), folder);
                QCOMPARE(e.text(), QStringLiteral("Cannot replace file \"%1\". %2").arg(folder, reason(EISDIR)));
            }
        }
        QCOMPARE(readAll(folder + QStringLiteral("/kept")), QByteArray("kept"));
        QCOMPARE(files(), QStringList{QStringLiteral("file")});
    }

    // A replacement given up before its commit leaves the file as it was and no copy.
    void givenUp()
    {
        {
            FileReplacement replacement(target_, options());
            replacement.write("new bytes");
        }
        QCOMPARE(readAll(target_), QByteArray("old bytes"));
        QCOMPARE(files(), QStringList{QStringLiteral("file")});
    }
};

QTEST_GUILESS_MAIN(TestReplaceFile)
#include "tst_platform_replacefile.moc"
