// Save and Remove on a file with an ID3v2 tag, cut short: a child process (this program
// started again with --child) runs the operation under a file size limit that stops its
// copy part-way, or is killed between flushing the copy and renaming it. Afterwards the
// file is the old one or the new one byte for byte, never a mix; a failure that the
// program sees leaves no copy behind, and one left by a kill is cleared by the next save.
#include "faultfixture.h"
#include "fakeeditor.h"
#include "file.h"
#include "filesizelimit.h"
#include "id3fixture.h"
#include "safereplace.h"
#include "tagfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

using namespace tagedit;

namespace {

constexpr int ChildDone = 0;
constexpr int ChildFailed = 3;  // the operation raised, as the window would show it
constexpr int ChildKilled = -SIGKILL;

// What the child does, and what the test does to make the file it expects: open the file,
// type a new year, then Save; or Remove.
void operate(const QString &operation, const QString &path)
{
    FakeEditor editor;
    editor.path = path;
    LoadTag(editor);
    if (operation == QLatin1String("save")) {
        editor.fields.year = QStringLiteral("1999");
        ControlsToTag(editor);
        WriteTag(editor);
    } else {
        RemoveTag(editor);
    }
}

// The child: --child OPERATION PATH LIMIT KILL. LIMIT (bytes, -1 for none) applies to
// every file the child writes; KILL "kill" ends it between the copy's flush and its rename.
int runChild(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    const QString operation = QString::fromLocal8Bit(argv[2]);
    const QString path = QFile::decodeName(argv[3]);
    const long long limit = std::atoll(argv[4]);
    if (std::strcmp(argv[5], "kill") == 0)
        platform::testing::betweenCopyFlushAndRename = [] { ::raise(SIGKILL); };
    FileSizeLimit sizeLimit;  // a write past the limit fails instead of ending the process
    if (limit >= 0 && !sizeLimit.set(rlim_t(limit)))
        return 2;
    try {
        operate(operation, path);
    } catch (const platform::FileError &) {
        return ChildFailed;
    }
    return ChildDone;
}

// Runs the child and answers its exit code, or minus the signal that ended it.
int spawnChild(const QStringList &args)
{
    QList<QByteArray> bytes{QFile::encodeName(QCoreApplication::applicationFilePath()), "--child"};
    for (const QString &arg : args)
        bytes << QFile::encodeName(arg);
    std::vector<char *> argv;
    for (QByteArray &arg : bytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return 1000;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return 1001;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 1002;
}

}  // namespace

class TestTagEditInterrupted : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray tagged_;                    // lame's bytes with both tags, as eyeD3 wrote them
    QMap<QString, QByteArray> expected_;   // the file each operation makes of it

    QStringList copiesLeft() const
    {
        return QDir(dir_.path()).entryList({QStringLiteral("*.tagsave")}, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        const QString missing = id3fixture::missingTool();
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" is missing: run tools/install-deps.sh")));
        const QByteArray plain = id3fixture::makeMp3(dir_.path());
        QVERIFY(!plain.isEmpty());
        const QString path = dir_.filePath(QStringLiteral("fixture.mp3"));
        QVERIFY(id3fixture::writeAll(path, plain));
        QVERIFY(id3fixture::tagBoth23(path));
        tagged_ = id3fixture::readAll(path);
        for (const QString &operation : {QStringLiteral("save"), QStringLiteral("remove")}) {
            QVERIFY(id3fixture::writeAll(path, tagged_));
            operate(operation, path);
            expected_.insert(operation, id3fixture::readAll(path));
            QVERIFY(expected_.value(operation) != tagged_);
        }
        QVERIFY(expected_.value(QStringLiteral("remove")) == plain);
        QFile::remove(path);
    }
    void init()
    {
        TagBody.fill(0);
        LoadedFields = TagFields{};
    }

    void cutShort_data()
    {
        QTest::addColumn<QString>("operation");
        // The file size limit, as bytes short of the new file's size; -1: half of that
        // size, -2: no limit, -3: a limit of 0.
        QTest::addColumn<int>("limitFromEnd");
        QTest::addColumn<bool>("kill");
        QTest::addColumn<int>("outcome");
        for (const char *operation : {"save", "remove"}) {
            const QByteArray op(operation);
            QTest::newRow(op + ", no room for any byte") << QString(op) << -3 << false << ChildFailed;
            QTest::newRow(op + ", room for half") << QString(op) << -1 << false << ChildFailed;
            QTest::newRow(op + ", one byte short") << QString(op) << 1 << false << ChildFailed;
            QTest::newRow(op + ", room for all") << QString(op) << 0 << false << ChildDone;
            QTest::newRow(op + ", killed before the rename") << QString(op) << -2 << true << ChildKilled;
        }
    }
    void cutShort()
    {
        QFETCH(QString, operation);
        QFETCH(int, limitFromEnd);
        QFETCH(bool, kill);
        QFETCH(int, outcome);
        const QByteArray expected = expected_.value(operation);
        const QString path = dir_.filePath(QStringLiteral("song.mp3"));
        QVERIFY(id3fixture::writeAll(path, tagged_));
        const qsizetype limit = limitFromEnd == -3 ? 0
                              : limitFromEnd == -2 ? -1
                              : limitFromEnd == -1 ? expected.size() / 2
                                                   : expected.size() - limitFromEnd;

        QCOMPARE(spawnChild({operation, path, QString::number(limit), kill ? "kill" : "run"}), outcome);

        const QByteArray after = id3fixture::readAll(path);
        QVERIFY(after == (outcome == ChildDone ? expected : tagged_));
        if (outcome != ChildKilled) {
            QCOMPARE(copiesLeft(), QStringList());
            return;
        }
        // The kill left the copy, whole; the next operation replaces it and goes through.
        QCOMPARE(copiesLeft(), QStringList{tagSaveCopyName("song.mp3")});
        QVERIFY(id3fixture::readAll(dir_.filePath(copiesLeft().first())) == expected);
        operate(operation, path);
        QVERIFY(id3fixture::readAll(path) == expected);
        QCOMPARE(copiesLeft(), QStringList());
    }

    // A folder that takes no new file refuses the copy: a file with an ID3v2 tag is left
    // as it was, while a file with only an ID3v1 tag is still saved in place.
    void folderRefusesTheCopy()
    {
        QTemporaryDir sub(dir_.filePath(QStringLiteral("locked-XXXXXX")));
        const QString tagged = sub.filePath(QStringLiteral("tagged.mp3"));
        const QString v1only = sub.filePath(QStringLiteral("v1only.mp3"));
        const QByteArray plain = expected_.value(QStringLiteral("remove"));
        QVERIFY(id3fixture::writeAll(tagged, tagged_));
        QVERIFY(id3fixture::writeAll(v1only, plain + tagged_.right(128)));
        faultfixture::Immutable immutable;
        if (!immutable.set(sub.path()))
            QSKIP("the immutable attribute cannot be set here");
        QVERIFY_THROWS_EXCEPTION(platform::FileError, operate(QStringLiteral("save"), tagged));
        QVERIFY_THROWS_EXCEPTION(platform::FileError, operate(QStringLiteral("remove"), tagged));
        QVERIFY(id3fixture::readAll(tagged) == tagged_);
        operate(QStringLiteral("save"), v1only);
        QVERIFY(id3fixture::readAll(v1only) == plain + expected_.value(QStringLiteral("save")).right(128));
        immutable.releaseAll();
        QCOMPARE(QDir(sub.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestTagEditInterrupted test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tagedit_interrupted.moc"
