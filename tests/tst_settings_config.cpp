// The settings record against the real registry store: defaults, first start, reset,
// version check, read and write failures, and what a save keeps.
#include "configstore.h"
#include "konfig.h"
#include "messageboxrecorder.h"
#include "registry.h"
#include "storefixture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

using namespace platform;
using settings::LoadConfig;
using settings::SaveConfig;
using settings::StartConfig;

using storefixture::readAll;
using storefixture::Section;
using storefixture::storeWith;
using storefixture::writeAll;

namespace {

// Where the defaults take their folder from, for the tests that do not look at it.
const settings::SettingsContext Context{QStringLiteral("/opt/sorvane/")};

// The record as one line, so that a comparison shows every field.
QString describe(const TKonfig &k)
{
    // Each arg call fills the lowest-numbered marker still left, so the order of the calls must
    // follow the numbers in the text. A new field needs the next marker here and its call at the
    // matching place below; without both, two records that differ in it would compare as equal.
    return QStringLiteral("Private=%1 Copyright=%2 Original=%3 ExistAction=%4 Bitrate=%5 OutputDir=%6 LastOpenDir=%7"
                          " Threads=%8 Vbr=%9 InfoFrame=%10 WriteTags=%11 FileNamePattern=%12 OutputBesideInput=%13"
                          " AddMp3InFolders=%14 WriteCover=%15 ReplayGain=%16 WindowWidth=%17 WindowHeight=%18"
                          " ErrorsInList=%19")
        .arg(k.Private).arg(k.Copyright).arg(k.Original).arg(k.ExistAction).arg(k.Bitrate)
        .arg(k.OutputDir, k.LastOpenDir).arg(k.Threads).arg(k.Vbr).arg(k.InfoFrame).arg(k.WriteTags)
        .arg(k.FileNamePattern).arg(k.OutputBesideInput).arg(k.AddMp3InFolders).arg(k.WriteCover).arg(k.ReplayGain)
        .arg(k.WindowWidth).arg(k.WindowHeight).arg(k.ErrorsInList);
}

// The values that entries written before them lack, as a save writes their defaults.
const QByteArray LaterDefaults = "\"Threads\"=dword:00000000\n"
                                 "\"Vbr\"=dword:ffffffff\n"
                                 "\"InfoFrame\"=dword:00000000\n"
                                 "\"WriteTags\"=dword:00000001\n"
                                 "\"FileNamePattern\"=\"\"\n"
                                 "\"OutputBesideInput\"=dword:00000000\n"
                                 "\"AddMp3InFolders\"=dword:00000000\n"
                                 "\"WriteCover\"=dword:00000001\n"
                                 "\"ReplayGain\"=dword:00000000\n"
                                 "\"WindowWidth\"=dword:00000151\n"
                                 "\"WindowHeight\"=dword:000000de\n\"ErrorsInList\"=dword:00000000\n";

// The remaining fields come from the member defaults of TKonfig. It matches a start only when
// StartConfig was given Context; firstStart passes none and builds its own expectation.
TKonfig defaults()
{
    TKonfig k;
    k.OutputDir = Context.DefaultFolder;
    k.LastOpenDir = Context.DefaultFolder;
    return k;
}

// The seven values without "Version", which each test puts in front itself. The text is used both
// as input and, in laterValuesRoundTrip, as the exact start of a saved file, so its order and
// spelling must stay those a save writes.
const QByteArray CompleteValues = "\"Private\"=dword:00000001\n"
                                  "\"Copyright\"=dword:00000000\n"
                                  "\"Original\"=dword:00000001\n"
                                  "\"ExistAction\"=dword:00000002\n"
                                  "\"Bitrate\"=dword:00000080\n"
                                  "\"OutputDir\"=\"/music/out\"\n"
                                  "\"LastOpenDir\"=\"/music/in/\"\n";

TKonfig completeKonfig()
{
    TKonfig k;
    k.Private = true;
    k.Original = true;
    k.ExistAction = 2;
    k.Bitrate = 128;
    k.OutputDir = QStringLiteral("/music/out");
    k.LastOpenDir = QStringLiteral("/music/in/");
    return k;
}

// The stored text goes in unaltered: "1.00" ends the message in "SorvaneMP3 1.00.", and a missing
// or empty version in "SorvaneMP3 ." with the space before the full stop. The comparison is exact,
// including the "data.You" without a space.
QString versionWarning(const QString &stored)
{
    return QStringLiteral("This version of SorvaneMP3 is unable to read the available configuration "
                          "data.You are using SorvaneMP3 1.10, to use your settings, you need SorvaneMP3 ")
        + stored + QLatin1Char('.');
}

}  // namespace

// The tests share the global Konfig, the environment and the recorder, so init sets these up anew
// before each test function and each data row. A second program start is played by assigning a
// fresh TKonfig and calling StartConfig again: whatever Konfig then holds beyond the defaults must
// have come from the store file.
class TestSettingsConfig : public QObject {
    Q_OBJECT

private:
    // Serves as the config home of one test or data row. The tests put the store, its lock file,
    // user-dirs.dirs and the made-up home folder below it, so nothing carries over to the next
    // row.
    std::unique_ptr<QTemporaryDir> dir_;
    // Lives as long as one row, so the list of boxes starts empty. A test that starts the program
    // twice and counts boxes has to clear the list in between.
    std::unique_ptr<MessageBoxRecorder> boxes_;
    // Only its address matters: it is passed as the owner to StartConfig and SaveConfig, and
    // verifyBox checks that the same pointer reached the message box.
    QObject owner_;

    // Asked for at each use and not kept in a field, since init points XDG_CONFIG_HOME to another
    // folder for every row.
    QString storePath() const { return RegistryFile::defaultPath(); }

    // A failed check returns from this helper, not from the test that called it: the test is
    // marked as failed but runs on. The index is therefore checked here before the list is read,
    // so that too few boxes give a failed test and not an access past the end.
    void verifyBox(int index, const QString &text, MsgIcon icon)
    {
        QVERIFY(index < boxes_->boxes.size());
        const RecordedBox &box = boxes_->boxes[index];
        QCOMPARE(box.text, text);
        QCOMPARE(box.title, QStringLiteral("Sorvane MP3"));
        QCOMPARE(box.icon, icon);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.ownerAtCall, &owner_);
    }

private slots:
    // The folder has to exist before the variable names it, and the variable has to be set before
    // any test asks for the store path.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->path()));
        boxes_ = std::make_unique<MessageBoxRecorder>();
        // Konfig is global and outlives a test, so the fields left by the previous row are wiped
        // here.
        Konfig = TKonfig();
        Konfig.Bitrate = -99;  // so that the defaults are seen to be set
    }

    // Runs after failed and skipped tests too. The permissions come first: one row of
    // keyCannotBeCreated takes the write permission from the folder, and without it the files
    // inside could not be deleted when dir_ goes.
    void cleanup()
    {
        QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        boxes_.reset();
        dir_.reset();
    }

    // No entry yet: it is created with the defaults, silently. Both folders default to the
    // user's music folder (the one user-dirs.dirs names, else ~/Music) when it exists, else
    // to the home folder, each with its trailing "/".
    void firstStart_data()
    {
        QTest::addColumn<QByteArray>("userDirs");  // user-dirs.dirs; none when empty
        QTest::addColumn<QStringList>("folders");  // made below the home folder
        QTest::addColumn<QString>("folder");       // the default, below the home folder
        // The comment line and the desktop entry stand before the music entry on purpose, so the
        // reader has to pick the line by its name and not by its position.
        const QByteArray songs = "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                 "XDG_MUSIC_DIR=\"$HOME/Songs\"\n";
        // Both folders exist here, so the result "Songs/" shows that the named folder wins over
        // ~/Music.
        QTest::newRow("music folder named and there") << songs << QStringList{"Songs", "Music"} << "Songs/";
        // The row is built before init has made the folder of the test, so the home path is not
        // known yet; firstStart replaces "{home}" with it. The space in the name checks that the
        // quoted path is taken whole.
        QTest::newRow("music folder named by its path")
            << QByteArray("XDG_MUSIC_DIR=\"{home}/Audio files\"\n") << QStringList{"Audio files"} << "Audio files/";
        // A named folder that is missing leads to the home folder itself, even though ~/Music
        // exists. ~/Music counts only when no music folder is named, as the next two rows show.
        QTest::newRow("music folder named, not there") << songs << QStringList{"Music"} << "";
        QTest::newRow("no name, ~/Music there") << QByteArray() << QStringList{"Music"} << "Music/";
        QTest::newRow("other folders named, ~/Music there")
            << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n") << QStringList{"Music"} << "Music/";
        QTest::newRow("no music folder") << QByteArray() << QStringList() << "";
        // The ending ".file" is a sign to firstStart to make a plain file called "Music". A name
        // that exists but is not a folder must not become the default.
        QTest::newRow("~/Music is a file") << QByteArray() << QStringList{"Music.file"} << "";
    }

    void firstStart()
    {
        QFETCH(QByteArray, userDirs);
        QFETCH(QStringList, folders);
        QFETCH(QString, folder);
        const QString home = dir_->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        // The environment belongs to the whole process. A failed QVERIFY or QCOMPARE leaves the
        // function early, and the guard still puts the old value back, so later tests do not run
        // with a home folder that has been deleted.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
        // The file lies in the config home, not in the home folder. An empty text means that no
        // file is written at all, which is a different case from a file without a music entry.
        if (!userDirs.isEmpty())
            writeAll(dir_->filePath(QStringLiteral("user-dirs.dirs")), userDirs.replace("{home}", QFile::encodeName(home)));
        for (const QString &name : folders) {
            if (name.endsWith(QLatin1String(".file")))
                writeAll(home + QLatin1Char('/') + name.chopped(5), "not a folder");
            else
                QVERIFY(QDir(home).mkpath(name));
        }

        // Called without a context, unlike in the other tests, so that the default folder is
        // worked out from the environment set up above.
        StartConfig(&owner_);
        // For the rows with an empty folder this gives the home folder with its trailing "/".
        const QString expected = home + QLatin1Char('/') + folder;
        QCOMPARE(boxes_->texts(), QStringList());
        TKonfig fresh;
        fresh.OutputDir = fresh.LastOpenDir = expected;
        QCOMPARE(describe(Konfig), describe(fresh));
        const QByteArray stored = QFile::encodeName(expected);
        // The whole file is compared, so the order counts as well: "Version", the seven older
        // values, then the later ones. In numbers, a0 is a bit rate of 160, ffffffff is a Vbr of
        // -1, and the window is 151 by de, that is 337 by 222.
        QCOMPARE(readAll(storePath()), storeWith("\"Version\"=\"1.10\"\n"
                                                 "\"Private\"=dword:00000000\n"
                                                 "\"Copyright\"=dword:00000000\n"
                                                 "\"Original\"=dword:00000000\n"
                                                 "\"ExistAction\"=dword:00000000\n"
                                                 "\"Bitrate\"=dword:000000a0\n"
                                                 "\"OutputDir\"=\"" + stored + "\"\n"
                                                 "\"LastOpenDir\"=\"" + stored + "\"\n"
                                                 + LaterDefaults));

        // A stored folder is kept, whatever the default has become since.
        QFile::remove(home + QStringLiteral("/Music"));
        // Both folders exist now and no file names one, so a newly worked out default would be
        // "Music/". The rows that expected "Songs/", "Audio files/" or the home folder can pass
        // only if the value comes from the store. The plain file "Music" had to go first, or
        // mkpath would fail in that row.
        QVERIFY(QDir(home).mkpath(QStringLiteral("Songs")) && QDir(home).mkpath(QStringLiteral("Music")));
        QFile::remove(dir_->filePath(QStringLiteral("user-dirs.dirs")));
        Konfig = TKonfig();
        StartConfig(&owner_);
        QCOMPARE(Konfig.OutputDir, expected);
        QCOMPARE(Konfig.LastOpenDir, expected);
    }

    // "0.0" asks for the defaults: they replace the stored values before loading; values
    // the program does not know stay.
    void resetByVersionZero()
    {
        // CompleteValues differ from the defaults in several fields, for example a bit rate of 128
        // against 160, so a reset that did not happen would show. "Kept" stands between "Version"
        // and the known values, which matters for the check of its position below.
        writeAll(storePath(), storeWith("\"Version\"=\"0.0\"\n\"Kept\"=hex:01,02\n" + CompleteValues));
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->texts(), QStringList());
        QCOMPARE(describe(Konfig), describe(defaults()));
        // The store is read back as well as Konfig, since the reset must reach the file and not
        // just the record in memory.
        Registry registry;
        QVERIFY(registry.openKey(settings::ConfigKey, false));
        QCOMPARE(registry.readString(QStringLiteral("Version")), QStringLiteral("1.10"));
        QCOMPARE(registry.readInteger(QStringLiteral("Bitrate")), 160);
        QCOMPARE(registry.readString(QStringLiteral("OutputDir")), QStringLiteral("/opt/sorvane/"));
        const auto doc = RegDocument::parse(readAll(storePath()));
        QVERIFY(doc);
        // "Kept" was the second value and is now the first: the values that are written move
        // behind those that are not, "Version" among them.
        QCOMPARE(doc->keys[0].values[0].name, QByteArray("Kept"));
        QCOMPARE(doc->keys[0].values[0].data, QByteArray::fromHex("0102"));
    }

    // Another version warns once, names both versions, and the stored values are used.
    // After the exit's save the next start is silent.
    void otherVersion_data()
    {
        QTest::addColumn<QByteArray>("versionLine");
        QTest::addColumn<QString>("stored");
        QTest::newRow("older") << QByteArray("\"Version\"=\"1.00\"\n") << QStringLiteral("1.00");
        QTest::newRow("newer") << QByteArray("\"Version\"=\"2.0\"\n") << QStringLiteral("2.0");
        // The trailing space makes it another version: the texts are compared as they are, neither
        // trimmed nor read as numbers.
        QTest::newRow("same digits, one more") << QByteArray("\"Version\"=\"1.10 \"\n") << QStringLiteral("1.10 ");
        // A missing version and an empty one give the same warning with nothing in place of the
        // number. Neither is an error, and neither sets the defaults as "0.0" does.
        QTest::newRow("missing") << QByteArray() << QString();
        QTest::newRow("empty") << QByteArray("\"Version\"=\"\"\n") << QString();
    }

    void otherVersion()
    {
        QFETCH(QByteArray, versionLine);
        QFETCH(QString, stored);
        writeAll(storePath(), storeWith(versionLine + CompleteValues));
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->boxes.size(), 1);
        verifyBox(0, versionWarning(stored), MsgIcon::Warning);
        // These values differ from the defaults, so the comparison shows that the warning does not
        // stop them from being loaded.
        QCOMPARE(describe(Konfig), describe(completeKonfig()));

        // The save writes "1.10" over the old version, and that is what makes the next start
        // silent. Starting alone would leave the old number in the file.
        QVERIFY(SaveConfig(&owner_));
        Konfig = TKonfig();
        boxes_->boxes.clear();
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->texts(), QStringList());
        QCOMPARE(describe(Konfig), describe(completeKonfig()));
        Registry registry;
        QVERIFY(registry.openKey(settings::ConfigKey, false));
        QCOMPARE(registry.readString(QStringLiteral("Version")), QStringLiteral("1.10"));
    }

    // A failing read leaves the start-up with an error naming the value; the fields before
    // it keep what was read, the rest keep the defaults; no box of the settings is shown.
    void readFailure_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("expected");
        // These four flags and numbers are stored as 1 while their defaults are 0, so the expected
        // record shows exactly how far the reading got.
        const QByteArray flags = "\"Version\"=\"1.10\"\n"
                                 "\"Private\"=dword:00000001\n"
                                 "\"Copyright\"=dword:00000001\n"
                                 "\"Original\"=dword:00000001\n"
                                 "\"ExistAction\"=dword:00000001\n";
        const QByteArray dirs = "\"OutputDir\"=\"/music/out\"\n\"LastOpenDir\"=\"/music/in/\"\n";
        // Reading goes in the order of the table and stops at the first failure. The rows with
        // dirs do store "/music/out", but it comes after "Bitrate", so both folders stay
        // "/opt/sorvane/" and the bit rate stays 160.
        TKonfig readUpToBitrate = defaults();
        readUpToBitrate.Private = readUpToBitrate.Copyright = readUpToBitrate.Original = true;
        readUpToBitrate.ExistAction = 1;
        QTest::newRow("Bitrate missing") << flags + dirs << QStringLiteral("Bitrate") << describe(readUpToBitrate);
        QTest::newRow("Bitrate as text") << flags + "\"Bitrate\"=\"128\"\n" + dirs << QStringLiteral("Bitrate")
                                         << describe(readUpToBitrate);
        // hex(4) is the dword type written out as bytes. The type is right and the first four
        // bytes would give 128, but a dword has four bytes and not eight, so the read must fail.
        QTest::newRow("Bitrate of eight bytes") << flags + "\"Bitrate\"=hex(4):80,00,00,00,00,00,00,00\n" + dirs
                                                << QStringLiteral("Bitrate") << describe(readUpToBitrate);
        TKonfig onlyPrivate = defaults();
        onlyPrivate.Private = true;
        // The reverse case: four bytes that would fit a dword, but of the binary type. "Private"
        // was read before it and keeps its stored value.
        QTest::newRow("Copyright as binary") << QByteArray("\"Version\"=\"1.10\"\n\"Private\"=dword:00000001\n"
                                                           "\"Copyright\"=hex:01,00,00,00\n")
                                             << QStringLiteral("Copyright") << describe(onlyPrivate);
        // The bit rate and the first folder now come from the file; only "LastOpenDir", the last
        // of the older values, keeps its default.
        TKonfig upToOutputDir = readUpToBitrate;
        upToOutputDir.Bitrate = 128;
        upToOutputDir.OutputDir = QStringLiteral("/o");
        QTest::newRow("LastOpenDir as dword") << flags + "\"Bitrate\"=dword:00000080\n\"OutputDir\"=\"/o\"\n"
                                                         "\"LastOpenDir\"=dword:00000001\n"
                                              << QStringLiteral("LastOpenDir") << describe(upToOutputDir);
        // Raised by InitConfig, which reads "Version" first: LoadConfig does not run.
        QTest::newRow("Version as dword") << QByteArray("\"Version\"=dword:0000000a\n") + CompleteValues
                                          << QStringLiteral("Version") << describe(defaults());
    }

    // The exception passes through StartConfig, which leaves Konfig partly filled. That state is
    // checked too, since the fields read before the failure are not rolled back.
    void readFailure()
    {
        QFETCH(QByteArray, values);
        QFETCH(QString, failing);
        QFETCH(QString, expected);
        writeAll(storePath(), storeWith(values));
        try {
            StartConfig(&owner_, Context);
            // Reached only when nothing was thrown; it marks the test as failed and leaves the
            // function, so the checks below do not run on a start that succeeded.
            QFAIL("no read failure");
        } catch (const RegistryError &e) {
            QCOMPARE(e.valueName(), failing);
            // The name is looked for together with its quotes, so a message that merely contains
            // the word somewhere does not pass.
            QVERIFY2(e.text().contains(QLatin1Char('"') + failing + QLatin1Char('"')), e.what());
        }
        QCOMPARE(boxes_->texts(), QStringList());
        QCOMPARE(describe(Konfig), expected);
    }

    // No value is checked at load; types are kept to what the table says at the next save.
    void valuesTakenAsStored()
    {
        // "OutputDir" is left out on purpose: a missing text reads as empty, while a missing
        // number such as "Bitrate" raises an error, as readFailure shows. The bytes of hex(2), the
        // expandable text type, are "%HOME%/music" with its closing zero.
        writeAll(storePath(), storeWith("\"Version\"=\"1.10\"\n"
                                        "\"Private\"=dword:00000005\n"
                                        "\"Copyright\"=dword:00000000\n"
                                        "\"Original\"=dword:00000000\n"
                                        "\"ExistAction\"=dword:00000007\n"
                                        "\"Bitrate\"=dword:00000096\n"
                                        "\"LastOpenDir\"=hex(2):25,48,4f,4d,45,25,2f,6d,75,73,69,63,00\n"));
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->texts(), QStringList());
        // The stored 5 becomes true, as any number but 0 would.
        QCOMPARE(Konfig.Private, true);
        QCOMPARE(Konfig.ExistAction, 7);
        // Hexadecimal 96 is 150, taken over without a check against a list of bit rates.
        QCOMPARE(Konfig.Bitrate, 150);
        QCOMPARE(Konfig.OutputDir, QString());  // missing: empty, without a message
        // The variable is not expanded, so the text keeps its percent signs.
        QCOMPARE(Konfig.LastOpenDir, QStringLiteral("%HOME%/music"));
        QVERIFY(SaveConfig(&owner_));
        // The save writes from the types of the record: the 5 of "Private" comes back as 1, the
        // expandable text as a plain one, and the missing folder as an empty text. The numbers 7
        // and 150 return unchanged.
        QCOMPARE(readAll(storePath()), storeWith("\"Version\"=\"1.10\"\n"
                                                 "\"Private\"=dword:00000001\n"
                                                 "\"Copyright\"=dword:00000000\n"
                                                 "\"Original\"=dword:00000000\n"
                                                 "\"ExistAction\"=dword:00000007\n"
                                                 "\"Bitrate\"=dword:00000096\n"
                                                 "\"OutputDir\"=\"\"\n"
                                                 "\"LastOpenDir\"=\"%HOME%/music\"\n"
                                                 + LaterDefaults));
    }

    // The key cannot be created: three error boxes in order, and the defaults stay.
    void keyCannotBeCreated_data()
    {
        QTest::addColumn<bool>("parentIsFile");
        QTest::newRow("config folder is a file") << true;
        QTest::newRow("read-only config home") << false;
    }

    void keyCannotBeCreated()
    {
        QFETCH(bool, parentIsFile);
        if (parentIsFile) {
            // A plain file takes the name of the folder the store would need, so that folder
            // cannot be made.
            writeAll(dir_->path() + QStringLiteral("/Tavrix-Software"), "a file");
        } else {
            // Root may write despite the permissions, so the store would be created and the row
            // would fail for no reason. Only this row is skipped; the other one works for root
            // too.
            if (::geteuid() == 0)
                QSKIP("permissions are not enforced for root");
            QVERIFY(QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        StartConfig(&owner_, Context);
        // The count is checked first, so that an extra box is noticed as well. The boxes come from
        // saving the defaults, from creating the entry and from loading it, in that order.
        QCOMPARE(boxes_->boxes.size(), 3);
        verifyBox(0, QStringLiteral("Error saving configuration data."), MsgIcon::Error);
        verifyBox(1, QStringLiteral("Unable to create new configuration entry in the registry."), MsgIcon::Error);
        verifyBox(2, QStringLiteral("Error loading configuration data."), MsgIcon::Error);
        // The defaults are put into the record before anything is written, so a failed save still
        // leaves a usable record.
        QCOMPARE(describe(Konfig), describe(defaults()));
        QVERIFY(!QFile::exists(storePath()));

        // The exit tries again, and says so once more.
        boxes_->boxes.clear();
        // A key that cannot be opened gives false and a box. This differs from writeFailure, where
        // the key does open and the error is thrown instead.
        QVERIFY(!SaveConfig(&owner_));
        QCOMPARE(boxes_->boxes.size(), 1);
        verifyBox(0, QStringLiteral("Error saving configuration data."), MsgIcon::Error);
    }

    // A value that cannot be set after the key was opened: an error naming it, no box.
    void writeFailure()
    {
        // The first start creates the store and its lock file. Without it the key would be
        // missing, and the test would meet the failure of keyCannotBeCreated instead.
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->texts(), QStringList());
        const QByteArray before = readAll(storePath());
        // Writers cannot take their lock any more.
        QVERIFY(QDir().mkdir(storePath() + QStringLiteral(".lock.d")));
        QVERIFY(QFile::remove(storePath() + QStringLiteral(".lock")));
        // A folder now stands where the lock file was. It cannot be opened for writing, not even
        // by root, so this works without the permission check needed above.
        QVERIFY(QFile::rename(storePath() + QStringLiteral(".lock.d"), storePath() + QStringLiteral(".lock")));
        Konfig.Bitrate = 320;
        try {
            SaveConfig(&owner_);
            QFAIL("no write failure");
        } catch (const RegistryError &e) {
            // Only the bit rate was changed, but a save writes all values beginning with
            // "Version", so the first write is the one that fails.
            QCOMPARE(e.valueName(), QStringLiteral("Version"));
        }
        QCOMPARE(boxes_->texts(), QStringList());
        // Nothing may have been written by halves: the file is the same byte for byte.
        QCOMPARE(readAll(storePath()), before);
    }

    // A file written by hand: other keys, unknown values of every kind, comments, CRLF,
    // names in another case and any order. A save keeps every key and value it does not
    // write and puts its eight values after them, in the order of the table.
    void handWrittenFileKeepsTheRest()
    {
        // The names in mixed case check that keys and values are found whatever their case:
        // "bitrate" with c0 must load as 192. "Recent" is continued on a second line by a
        // backslash, and "Sub" is a key below the one of the settings, which a save must not
        // touch.
        const QByteArray before =
            "REGEDIT4\r\n"
            "\r\n"
            "; written by hand\r\n"
            "[HKEY_CURRENT_USER\\Software\\Tavrix-Software]\r\n"
            "\"Shared\"=\"yes\"\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\software\\tavrix-software\\SORVANE MP3]\r\n"
            "\"bitrate\"=dword:000000c0\r\n"
            "\"Window\"=hex:10,00,20,00\r\n"
            "\"LASTOPENDIR\"=\"/in\"\r\n"
            "@=\"default\"\r\n"
            "\"Version\"=\"1.10\"\r\n"
            "\"Recent\"=hex(7):61,00,62,00,\\\r\n"
            "    00\r\n"
            "\"Private\"=dword:00000000\r\n"
            "\"Copyright\"=dword:00000001\r\n"
            "\"Original\"=dword:00000000\r\n"
            "\"Size\"=hex(b):00,01,00,00,00,00,00,00\r\n"
            "\"existaction\"=dword:00000001\r\n"
            "\"OutputDir\"=\"/out\"\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3\\Sub]\r\n"
            "\"Deep\"=dword:0000002a\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Else]\r\n"
            "\"Path\"=hex(2):25,50,41,54,48,25,00\r\n";
        writeAll(storePath(), before);
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->texts(), QStringList());
        QCOMPARE(Konfig.Bitrate, 192);
        QCOMPARE(Konfig.Copyright, true);
        QCOMPARE(Konfig.ExistAction, 1);
        QCOMPARE(Konfig.OutputDir, QStringLiteral("/out"));
        QCOMPARE(Konfig.LastOpenDir, QStringLiteral("/in"));
        // Nothing was written at start-up.
        QCOMPARE(readAll(storePath()), before);

        Konfig.Bitrate = 256;
        Konfig.OutputDir = QStringLiteral("/out/\"quoted\" \\ name");
        QVERIFY(SaveConfig(&owner_));
        // What a save may change: line ends become LF, the comment line goes, and the continued
        // line is joined. The key keeps its own spelling, while written values take that of the
        // table, so "existaction" returns as "ExistAction". "Window", "@", "Recent" and "Size"
        // keep their order and bytes, and the other keys keep their places.
        const QByteArray after =
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Tavrix-Software]\n"
            "\"Shared\"=\"yes\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\software\\tavrix-software\\SORVANE MP3]\n"
            "\"Window\"=hex:10,00,20,00\n"
            "@=\"default\"\n"
            "\"Recent\"=hex(7):61,00,62,00,00\n"
            "\"Size\"=hex(b):00,01,00,00,00,00,00,00\n"
            "\"Version\"=\"1.10\"\n"
            "\"Private\"=dword:00000000\n"
            "\"Copyright\"=dword:00000001\n"
            "\"Original\"=dword:00000000\n"
            "\"ExistAction\"=dword:00000001\n"
            "\"Bitrate\"=dword:00000100\n"
            "\"OutputDir\"=\"/out/\\\"quoted\\\" \\\\ name\"\n"
            "\"LastOpenDir\"=\"/in\"\n"
            "\"Threads\"=dword:00000000\n"
            "\"Vbr\"=dword:ffffffff\n"
            "\"InfoFrame\"=dword:00000000\n"
            "\"WriteTags\"=dword:00000001\n"
            "\"FileNamePattern\"=\"\"\n"
            "\"OutputBesideInput\"=dword:00000000\n"
            "\"AddMp3InFolders\"=dword:00000000\n"
            "\"WriteCover\"=dword:00000001\n"
            "\"ReplayGain\"=dword:00000000\n"
            "\"WindowWidth\"=dword:00000151\n"
            "\"WindowHeight\"=dword:000000de\n\"ErrorsInList\"=dword:00000000\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3\\Sub]\n"
            "\"Deep\"=dword:0000002a\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Else]\n"
            "\"Path\"=hex(2):25,50,41,54,48,25,00\n"
            "\n";
        QCOMPARE(readAll(storePath()), after);

        // Reading the file back checks the other direction: the escapes must be undone to the same
        // text.
        Konfig = TKonfig();
        StartConfig(&owner_, Context);
        QCOMPARE(Konfig.OutputDir, QStringLiteral("/out/\"quoted\" \\ name"));
        QCOMPARE(Konfig.Bitrate, 256);
    }

    // "Threads", "Vbr" and "InfoFrame" came after the eight: a file without them, or with
    // a value out of range or of another type, reads as their defaults without a message.
    void laterValuesRead_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("vbr");
        QTest::addColumn<bool>("infoFrame");
        QTest::newRow("all three absent") << QByteArray() << 0 << -1 << false;
        QTest::newRow("stored values") << QByteArray("\"Threads\"=dword:00000003\n\"Vbr\"=dword:00000002\n"
                                                     "\"InfoFrame\"=dword:00000001\n")
                                       << 3 << 2 << true;
        // Also spelled in other cases than a save would write, since names are matched without
        // regard to case. A stored Vbr of 0 is a valid value and must not be mistaken for a
        // missing one.
        QTest::newRow("lowest") << QByteArray("\"threads\"=dword:00000000\n\"VBR\"=dword:00000000\n"
                                              "\"InfoFrame\"=dword:00000000\n")
                                << 0 << 0 << false;
        // The upper ends that are still accepted: 10 is 16 for "Threads", and 9 for "Vbr".
        QTest::newRow("highest") << QByteArray("\"Threads\"=dword:00000010\n\"Vbr\"=dword:00000009\n"
                                               "\"InfoFrame\"=dword:00000001\n")
                                 << 16 << 9 << true;
        // The dword is read as a signed number, so ffffffff is -1, the lowest valid Vbr and also
        // its default.
        QTest::newRow("constant bit rate") << QByteArray("\"Vbr\"=dword:ffffffff\n") << 0 << -1 << false;
        // 17 and 10 are replaced by the defaults 0 and -1, not cut down to 16 and 9. "InfoFrame"
        // accepts just 0 and 1, so 2 reads as false, unlike "Private", where 5 counts as true.
        QTest::newRow("one above the range") << QByteArray("\"Threads\"=dword:00000011\n\"Vbr\"=dword:0000000a\n"
                                                           "\"InfoFrame\"=dword:00000002\n")
                                             << 0 << -1 << false;
        // As signed numbers these are -1 for "Threads", -2 for "Vbr" and -1 for "InfoFrame", each
        // just below its lowest valid value.
        QTest::newRow("one below the range") << QByteArray("\"Threads\"=dword:ffffffff\n\"Vbr\"=dword:fffffffe\n"
                                                           "\"InfoFrame\"=dword:ffffffff\n")
                                             << 0 << -1 << false;
        // A text, a dword of five bytes and binary data. Taken by their content they would give 4,
        // 2 and true, so the defaults in the result show that type and length are checked.
        QTest::newRow("other types") << QByteArray("\"Threads\"=\"4\"\n\"Vbr\"=hex(4):02,00,00,00,00\n"
                                                   "\"InfoFrame\"=hex:01,00,00,00\n")
                                     << 0 << -1 << false;
    }
    void laterValuesRead()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, threads);
        QFETCH(int, vbr);
        QFETCH(bool, infoFrame);
        writeAll(storePath(), storeWith("\"Version\"=\"1.10\"\n" + CompleteValues + lines));
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->texts(), QStringList());
        // Starts from the older values, so the test also shows that a bad later value does not
        // disturb the ones before it.
        TKonfig expected = completeKonfig();
        expected.Threads = threads;
        expected.Vbr = vbr;
        expected.InfoFrame = infoFrame;
        QCOMPARE(describe(Konfig), describe(expected));
    }

    // A save writes the later values after the eight; a negative Vbr as its 32-bit two's
    // complement. The next start reads them back.
    void laterValuesRoundTrip_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("vbr");
        QTest::addColumn<bool>("infoFrame");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("mp3");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<QByteArray>("lines");
        // The lines are the full tail that a save writes after the older values. "WriteTags",
        // "ReplayGain", the window size and "ErrorsInList" are not varied in these rows and appear
        // with their defaults. A value added to the table has to be added to every row and to
        // LaterDefaults.
        QTest::newRow("defaults") << 0 << -1 << false << QString() << false << false << true << LaterDefaults;
        QTest::newRow("VBR 0, info frame, 16 at once")
            << 16 << 0 << true << QString() << false << false << true
            << QByteArray("\"Threads\"=dword:00000010\n\"Vbr\"=dword:00000000\n\"InfoFrame\"=dword:00000001\n"
                          "\"WriteTags\"=dword:00000001\n\"FileNamePattern\"=\"\"\n\"OutputBesideInput\"=dword:00000000\n"
                          "\"AddMp3InFolders\"=dword:00000000\n\"WriteCover\"=dword:00000001\n\"ReplayGain\"=dword:00000000\n"
                          "\"WindowWidth\"=dword:00000151\n\"WindowHeight\"=dword:000000de\n\"ErrorsInList\"=dword:00000000\n");
        QTest::newRow("VBR 9, one at once")
            << 1 << 9 << false << QString() << false << false << true
            << QByteArray("\"Threads\"=dword:00000001\n\"Vbr\"=dword:00000009\n\"InfoFrame\"=dword:00000000\n"
                          "\"WriteTags\"=dword:00000001\n\"FileNamePattern\"=\"\"\n\"OutputBesideInput\"=dword:00000000\n"
                          "\"AddMp3InFolders\"=dword:00000000\n\"WriteCover\"=dword:00000001\n\"ReplayGain\"=dword:00000000\n"
                          "\"WindowWidth\"=dword:00000151\n\"WindowHeight\"=dword:000000de\n\"ErrorsInList\"=dword:00000000\n");
        QTest::newRow("constant bit rate with the info frame")
            << 4 << -1 << true << QString() << false << false << true
            << QByteArray("\"Threads\"=dword:00000004\n\"Vbr\"=dword:ffffffff\n\"InfoFrame\"=dword:00000001\n"
                          "\"WriteTags\"=dword:00000001\n\"FileNamePattern\"=\"\"\n\"OutputBesideInput\"=dword:00000000\n"
                          "\"AddMp3InFolders\"=dword:00000000\n\"WriteCover\"=dword:00000001\n\"ReplayGain\"=dword:00000000\n"
                          "\"WindowWidth\"=dword:00000151\n\"WindowHeight\"=dword:000000de\n\"ErrorsInList\"=dword:00000000\n");
        // The braces and slashes of the pattern go into the file as they are; only quotes and
        // backslashes need escaping.
        QTest::newRow("a pattern, beside the input")
            << 0 << -1 << false << QStringLiteral("{artist}/{album}/{track} {title}") << true << false << true
            << QByteArray("\"Threads\"=dword:00000000\n\"Vbr\"=dword:ffffffff\n\"InfoFrame\"=dword:00000000\n"
                          "\"WriteTags\"=dword:00000001\n\"FileNamePattern\"=\"{artist}/{album}/{track} {title}\"\n"
                          "\"OutputBesideInput\"=dword:00000001\n\"AddMp3InFolders\"=dword:00000000\n"
                          "\"WriteCover\"=dword:00000001\n\"ReplayGain\"=dword:00000000\n"
                          "\"WindowWidth\"=dword:00000151\n\"WindowHeight\"=dword:000000de\n\"ErrorsInList\"=dword:00000000\n");
        QTest::newRow("MP3 files in folders")
            << 0 << -1 << false << QString() << false << true << true
            << QByteArray("\"Threads\"=dword:00000000\n\"Vbr\"=dword:ffffffff\n\"InfoFrame\"=dword:00000000\n"
                          "\"WriteTags\"=dword:00000001\n\"FileNamePattern\"=\"\"\n\"OutputBesideInput\"=dword:00000000\n"
                          "\"AddMp3InFolders\"=dword:00000001\n\"WriteCover\"=dword:00000001\n\"ReplayGain\"=dword:00000000\n"
                          "\"WindowWidth\"=dword:00000151\n\"WindowHeight\"=dword:000000de\n\"ErrorsInList\"=dword:00000000\n");
        QTest::newRow("the cover picture off")
            << 0 << -1 << false << QString() << false << false << false
            << QByteArray("\"Threads\"=dword:00000000\n\"Vbr\"=dword:ffffffff\n\"InfoFrame\"=dword:00000000\n"
                          "\"WriteTags\"=dword:00000001\n\"FileNamePattern\"=\"\"\n\"OutputBesideInput\"=dword:00000000\n"
                          "\"AddMp3InFolders\"=dword:00000000\n\"WriteCover\"=dword:00000000\n\"ReplayGain\"=dword:00000000\n"
                          "\"WindowWidth\"=dword:00000151\n\"WindowHeight\"=dword:000000de\n\"ErrorsInList\"=dword:00000000\n");
    }
    void laterValuesRoundTrip()
    {
        QFETCH(int, threads);
        QFETCH(int, vbr);
        QFETCH(bool, infoFrame);
        QFETCH(QString, pattern);
        QFETCH(bool, beside);
        QFETCH(bool, mp3);
        QFETCH(bool, cover);
        QFETCH(QByteArray, lines);
        // No start comes before the save, so there is no store yet and SaveConfig has to create
        // the file and the key itself.
        Konfig = completeKonfig();
        Konfig.Threads = threads;
        Konfig.Vbr = vbr;
        Konfig.InfoFrame = infoFrame;
        Konfig.FileNamePattern = pattern;
        Konfig.OutputBesideInput = beside;
        Konfig.AddMp3InFolders = mp3;
        Konfig.WriteCover = cover;
        // A copy is needed, because Konfig is reset and loaded again before the comparison.
        const TKonfig saved = Konfig;
        QVERIFY(SaveConfig(&owner_));
        QCOMPARE(readAll(storePath()), storeWith("\"Version\"=\"1.10\"\n" + CompleteValues + lines));
        Konfig = TKonfig();
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->texts(), QStringList());
        QCOMPARE(describe(Konfig), describe(saved));
    }

    // A file that does not parse holds no entry: the defaults are written and the old file
    // is kept beside it.
    void brokenFileReplacedByDefaults()
    {
        // The bit rate line is valid and stands before the bad one. Since the file is refused as a
        // whole, the result must be the default 160 and not the 128 that could have been read.
        const QByteArray broken = "REGEDIT4\n\n" + Section + "\"Bitrate\"=dword:00000080\ngarbage\n";
        writeAll(storePath(), broken);
        StartConfig(&owner_, Context);
        QCOMPARE(boxes_->texts(), QStringList());
        QCOMPARE(describe(Konfig), describe(defaults()));
        // The copy must hold the old bytes unchanged, so that settings written by hand can still
        // be recovered from it.
        QCOMPARE(readAll(storePath() + QStringLiteral(".broken")), broken);
        QVERIFY(RegDocument::parse(readAll(storePath())));
    }
};

// Runs with a QCoreApplication and so needs no display; the message boxes are recorded, not shown.
// The moc file is included below because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestSettingsConfig)
#include "tst_settings_config.moc"
