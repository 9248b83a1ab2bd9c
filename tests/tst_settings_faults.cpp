// The settings store when the disk fails it for real: the settings file or its folder
// unwritable (immutable, which stops root too), a folder where the file should be, the
// disk full while a save writes, a copy killed half-way through writing, and a file cut
// short by another writer. Each gives its boxes or its error naming the value and the
// file, and the stored bytes are never lost.
//
// The test program doubles as the copy that saves under a file size limit
// ("--child start|save <limit> <die>"): with <die> 1 the limit kills it while it writes.
#include "configstore.h"
#include "faultfixture.h"
#include "filesizelimit.h"
#include "konfig.h"
#include "messageboxrecorder.h"
#include "registry.h"
#include "storefixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

using faultfixture::Tree;
using namespace platform;
using settings::SaveConfig;
using settings::StartConfig;

using storefixture::Section;

namespace {

const settings::SettingsContext Context{QStringLiteral("/opt/sorvane/")};
const QString StoreName = QStringLiteral("Tavrix-Software/Sorvane MP3.reg");
const QByteArray StoredValues = "\"Version\"=\"1.10\"\n"
                                "\"Private\"=dword:00000001\n"
                                "\"Copyright\"=dword:00000000\n"
                                "\"Original\"=dword:00000001\n"
                                "\"ExistAction\"=dword:00000002\n"
                                "\"Bitrate\"=dword:00000080\n"
                                "\"OutputDir\"=\"/music/out\"\n"
                                "\"LastOpenDir\"=\"/music/in/\"\n";

// The stored entry, with `unknown` values of other programs after it (a file of some size).
QByteArray storedFile(int unknown = 0)
{
    QByteArray others;
    for (int i = 0; i < unknown; ++i)
        others += "\"Other" + QByteArray::number(i) + "\"=hex:" + QByteArray(40, 'b').toHex(',') + "\n";
    return "REGEDIT4\n\n" + Section + StoredValues + others + "\n";
}

QString describe(const TKonfig &k)
{
    return QStringLiteral("Private=%1 Copyright=%2 Original=%3 ExistAction=%4 Bitrate=%5 OutputDir=%6 LastOpenDir=%7")
        .arg(k.Private).arg(k.Copyright).arg(k.Original).arg(k.ExistAction).arg(k.Bitrate)
        .arg(k.OutputDir, k.LastOpenDir);
}
TKonfig defaults()
{
    TKonfig k;
    k.OutputDir = k.LastOpenDir = Context.DefaultFolder;
    return k;
}
TKonfig stored()
{
    TKonfig k;
    k.Private = k.Original = true;
    k.ExistAction = 2;
    k.Bitrate = 128;
    k.OutputDir = QStringLiteral("/music/out");
    k.LastOpenDir = QStringLiteral("/music/in/");
    return k;
}
// What a session changes before its exit save.
TKonfig changed()
{
    TKonfig k = stored();
    k.Bitrate = 320;
    k.OutputDir = QStringLiteral("/music/new/");
    return k;
}

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QStringList texts(const MessageBoxRecorder &boxes, QObject *owner)
{
    QStringList out;
    for (const RecordedBox &box : boxes.boxes) {
        QString line = box.text;
        if (box.title != QLatin1String("Sorvane MP3") || box.icon != MsgIcon::Error
            || box.buttons != MsgButtons::Ok || box.ownerAtCall != owner)
            line += QStringLiteral(" (title, icon, buttons or owner wrong)");
        out << line;
    }
    return out;
}

const QString SaveError = QStringLiteral("Error saving configuration data.");
const QString CreateError = QStringLiteral("Unable to create new configuration entry in the registry.");
const QString LoadError = QStringLiteral("Error loading configuration data.");

// --child start|save <limit> <die>: the start-up sequence or the exit save, with writes
// limited to <limit> bytes per file; with <die> 0 a write past it fails (EFBIG), with 1 it
// kills the process. Prints every box, then "error <text>" for an error that left, or "done".
int runChild(const QStringList &args)
{
    const bool start = args.value(2) == QLatin1String("start");
    const rlim_t limit = args.value(3).toULongLong();
    FileSizeLimit sizeLimit(args.value(4) == QLatin1String("1") ? FileSizeLimit::Past::KillsTheProcess
                                                                : FileSizeLimit::Past::Fails);
    MessageBoxRecorder boxes;
    Konfig = changed();
    if (!sizeLimit.set(limit))
        return 4;
    QString outcome = QStringLiteral("done");
    try {
        if (start)
            StartConfig(nullptr, Context);
        else
            SaveConfig(nullptr);
    } catch (const RegistryError &e) {
        outcome = QStringLiteral("error ") + e.text();
    }
    for (const QString &text : boxes.texts())
        std::printf("%s\n", qPrintable(text));
    std::printf("%s\n", qPrintable(outcome));
    return 0;
}

}  // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MessageBoxRecorder> boxes_;
    faultfixture::Immutable immutable_;
    QObject owner_;

    QString storePath() const { return RegistryFile::defaultPath(); }
    QString folderPath() const { return QFileInfo(storePath()).absolutePath(); }

    void writeStore(const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(folderPath()));
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // The settings folder as it is, less the empty lock file that writers take turns on.
    Tree files() const
    {
        Tree tree = faultfixture::readTree(dir_->path());
        const QString lock = StoreName + QStringLiteral(".lock");
        if (tree.value(lock, "x").isEmpty())
            tree.remove(lock);
        return tree;
    }

    QStringList runCopy(const QString &mode, int limit, bool die, QProcess::ExitStatus status)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), mode, QString::number(limit), QString::number(die)});
        if (!child.waitForFinished(60000) || child.exitStatus() != status
            || (status == QProcess::NormalExit && child.exitCode() != 0))
            return {QStringLiteral("the child did not end as expected")};
        return QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Makes the store unwritable as `fault` says; false when that cannot be done here.
    bool makeUnwritable(const QString &fault)
    {
        if (fault == QLatin1String("file immutable"))
            return immutable_.set(storePath());
        if (fault == QLatin1String("folder immutable"))
            return immutable_.set(folderPath());
        // A folder, with a file of its own, where the settings file should be.
        return QFile::remove(storePath()) && QDir().mkdir(storePath())
            && QFile(storePath() + QStringLiteral("/kept")).open(QIODevice::WriteOnly);
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->path()));
        boxes_ = std::make_unique<MessageBoxRecorder>();
        Konfig = TKonfig();
        Konfig.Bitrate = -99;  // so that the defaults are seen to be set
    }
    void cleanup()
    {
        immutable_.releaseAll();
        boxes_.reset();
        dir_.reset();
    }

    // A store that cannot be written counts as a key that cannot be opened with full
    // access: at start-up the three boxes and the defaults; at exit the save box. The
    // stored bytes stay as they were, and a later save goes through once it can.
    void unwritableStore_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("atStart");
        for (const char *fault : {"file immutable", "folder immutable", "a folder in its place"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 at start-up").arg(QLatin1String(fault)))) << fault << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 before the exit").arg(QLatin1String(fault)))) << fault << false;
        }
    }
    void unwritableStore()
    {
        QFETCH(QString, fault);
        QFETCH(bool, atStart);
        writeStore(storedFile());
        if (atStart && !makeUnwritable(fault))
            QSKIP("the immutable attribute cannot be set here");
        Tree before = files();

        StartConfig(&owner_, Context);
        if (atStart) {
            QCOMPARE(texts(*boxes_, &owner_), QStringList({SaveError, CreateError, LoadError}));
            QCOMPARE(describe(Konfig), describe(defaults()));
        } else {
            QCOMPARE(texts(*boxes_, &owner_), QStringList());
            QCOMPARE(describe(Konfig), describe(stored()));
            if (!makeUnwritable(fault))
                QSKIP("the immutable attribute cannot be set here");
            before = files();
            Konfig = changed();
        }
        boxes_->boxes.clear();
        QVERIFY(!SaveConfig(&owner_));
        QCOMPARE(texts(*boxes_, &owner_), QStringList({SaveError}));
        immutable_.releaseAll();
        QCOMPARE(files(), before);

        if (fault == QLatin1String("a folder in its place"))
            QVERIFY(QDir(storePath()).removeRecursively());
        Konfig = changed();
        QVERIFY(SaveConfig(&owner_));
        Konfig = TKonfig();
        QVERIFY(settings::LoadConfig(&owner_));
        QCOMPARE(describe(Konfig), describe(changed()));
    }

    // The disk fills while a save writes the new file (a file size limit in a child):
    // the write fails, raising an error that names the value and the file; the stored
    // file keeps every byte and no new file is left beside it. On a first start the
    // values written before the failing one stay written, in a whole file.
    void diskFullWhileSaving_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("exit save over a stored file") << false;
        QTest::newRow("first start") << true;
    }
    void diskFullWhileSaving()
    {
        QFETCH(bool, firstStart);
        if (!firstStart)
            writeStore(storedFile(300));
        const Tree before = files();
        const int limit = firstStart ? 200 : 4096;

        const QStringList lines = runCopy(firstStart ? QStringLiteral("start") : QStringLiteral("save"), limit,
                                           false, QProcess::NormalExit);

        const QString newFile = storePath() + QStringLiteral(".new");
        QVERIFY(!QFile::exists(newFile));
        QCOMPARE(lines.size(), 1);
        const QRegularExpression error(
            QStringLiteral("^error Cannot write the value \"(\\w+)\": Error writing file \"%1\". %2$")
                .arg(QRegularExpression::escape(newFile), QRegularExpression::escape(reason(EFBIG))));
        const QRegularExpressionMatch match = error.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        if (!firstStart) {
            QCOMPARE(match.captured(1), QStringLiteral("Version"));
            QCOMPARE(files(), before);
            return;
        }
        // The values are written in their fixed order, each in a whole new file.
        const QStringList order = {"Version", "Private", "Copyright", "Original", "ExistAction", "Bitrate",
                                   "OutputDir", "LastOpenDir"};
        const int failed = int(order.indexOf(match.captured(1)));
        QVERIFY(failed > 0);
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto doc = RegDocument::parse(file.readAll());
        QVERIFY(doc);
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\") + settings::ConfigKey;
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(doc->findValue(key, order.at(i)) != nullptr, i < failed);
    }

    // A copy killed while it writes the new file (the limit's signal kills it) leaves a
    // half-written file beside the store and nothing else: the next start reads the store
    // without a box, and the next save clears what the killed copy left.
    void killedWhileWriting_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::newRow("beside a stored file") << false;
        QTest::newRow("on the first start") << true;
    }
    void killedWhileWriting()
    {
        QFETCH(bool, firstStart);
        if (!firstStart)
            writeStore(storedFile(300));
        const Tree before = files();
        const int limit = firstStart ? 40 : 4096;

        QCOMPARE(runCopy(firstStart ? QStringLiteral("start") : QStringLiteral("save"), limit, true,
                          QProcess::CrashExit),
                 QStringList());

        const QString leftover = StoreName + QStringLiteral(".new");
        Tree expected = before;
        QVERIFY(files().contains(leftover));
        expected.insert(leftover, files().value(leftover));
        QCOMPARE(expected.value(leftover).size(), limit);  // cut off in the middle
        QCOMPARE(files(), expected);

        StartConfig(&owner_, Context);
        QCOMPARE(texts(*boxes_, &owner_), QStringList());
        QCOMPARE(describe(Konfig), describe(firstStart ? defaults() : stored()));
        if (!firstStart)
            QCOMPARE(files(), expected);  // a start that finds its entry writes nothing
        Konfig = changed();
        QVERIFY(SaveConfig(&owner_));
        QVERIFY(!files().contains(leftover));
        QVERIFY(!QFile::exists(storePath() + QStringLiteral(".broken")));
        Konfig = TKonfig();
        QVERIFY(settings::LoadConfig(&owner_));
        QCOMPARE(describe(Konfig), describe(changed()));
    }

    // A store cut short by a writer that writes in place: a cut inside a quoted text does
    // not parse, so the defaults are written and the cut file is kept beside; a cut at a
    // line's end leaves values missing, and the first integer missing is a read failure
    // naming it.
    void storeCutShort_data()
    {
        QTest::addColumn<QByteArray>("cutAfter");
        QTest::addColumn<QString>("error");  // the value whose read fails; empty when none
        QTest::newRow("inside a text") << QByteArray("\"OutputDir\"=\"/mus") << QString();
        QTest::newRow("at a line's end") << QByteArray("\"ExistAction\"=dword:00000002\n") << "Bitrate";
    }
    void storeCutShort()
    {
        QFETCH(QByteArray, cutAfter);
        QFETCH(QString, error);
        const QByteArray whole = storedFile();
        const QByteArray cut = whole.left(whole.indexOf(cutAfter) + cutAfter.size());
        writeStore(cut);

        QString raised;
        try {
            StartConfig(&owner_, Context);
        } catch (const RegistryError &e) {
            raised = e.valueName();
        }
        QCOMPARE(raised, error);
        QCOMPARE(texts(*boxes_, &owner_), QStringList());
        if (error.isEmpty()) {
            QCOMPARE(describe(Konfig), describe(defaults()));
            Tree tree = files();
            QCOMPARE(tree.take(StoreName + QStringLiteral(".broken")), cut);
            QVERIFY(RegDocument::parse(tree.take(StoreName)));
            QCOMPARE(tree, Tree());
        } else {
            // The fields read before the failing one keep what was read.
            TKonfig expected = defaults();
            expected.Private = expected.Original = true;
            expected.ExistAction = 2;
            QCOMPARE(describe(Konfig), describe(expected));
            QCOMPARE(files(), Tree({{StoreName, cut}}));
        }
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(app.arguments());
    TestSettingsFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_faults.moc"
