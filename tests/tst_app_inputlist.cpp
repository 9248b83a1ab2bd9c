// Adding files to the input list without windows: one selection as the add dialog gives
// it, each file of the command line as a selection of its own, the command line itself,
// and folders: their files in path order, scanned on a thread of their own, the refused
// ones named in one box, and the adding stopped midway.
#include "checkinputfile.h"
#include "commandline.h"
#include "file.h"
#include "folderscan.h"
#include "inputlist.h"
#include "messageboxrecorder.h"
#include "recordings.h"
#include "testencoder/wavefixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using platform::MsgIcon;
using recordings::Channels;
using recordings::Invalid;

namespace {

// Records what the adding of a folder shows, and stops it on request.
class ViewRecorder : public inputlist::AddingView {
public:
    QStringList calls;
    std::function<void()> stop;

    void BeginAdding(const QString &folder, const std::function<void()> &stopAdding) override
    {
        calls << QStringLiteral("begin ") + folder;
        stop = stopAdding;
    }
    void ShowAdding() override { calls << QStringLiteral("show"); }
    void SetAddedCount(int) override {}
    void EndAdding() override
    {
        calls << QStringLiteral("end");
        stop = nullptr;
    }
};

}  // namespace

class TestInputList : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QObject owner_;
    QStringList list_;
    QStringList folders_;  // the folder of each entry of list_
    QStringList kinds_;    // the kind and the length of each, as its row shows them
    QStringList lengths_;
    QString lastOpenDir_;
    QHash<QString, QString> recordings_;  // the catalogue's that the tests copy, by kind: made once
    int trees_ = 0;

    inputlist::AppendFile append()
    {
        return [this](const QString &path, const QString &folder, const entrylist::EntryFacts &facts) {
            list_ << path;
            folders_ << folder;
            kinds_ << facts.Kind;
            lengths_ << entrylist::LengthText(facts.Frames, facts.SampleRate);
        };
    }
    QString wave(const QString &name)
    {
        const QString path = dir_.filePath(name);
        wavefixture::writeFile(path, wavefixture::plainWave(wavefixture::Format{}, wavefixture::sinePcm(2, 44100, 100)));
        return path;
    }
    QString notWave(const QString &name)
    {
        const QString path = dir_.filePath(name);
        copyOf(QStringLiteral("rifx"), path);
        return path;
    }
    // A copy of the recording of `kind` at `path`, over any file there.
    bool copyOf(const QString &kind, const QString &path)
    {
        QFile::remove(path);
        return QFile::copy(recordings_.value(kind), path);
    }

    // A new folder "Music" holding `files`, each "kind:relative name": wav (16-bit
    // stereo), tiny (10 bytes), link (a symbolic link, "link:name>target"), or a copy of
    // a recording: flac, aiff, ogg, mp3, nine (a WAVE file of 9 channels), text (a few
    // words). Folders on the way are made.
    QString tree(const QStringList &files)
    {
        const QString root = dir_.filePath(QStringLiteral("tree%1/Music").arg(++trees_));
        QDir().mkpath(root);
        for (const QString &file : files) {
            const QString kind = file.section(QLatin1Char(':'), 0, 0);
            const QString name = file.section(QLatin1Char(':'), 1);
            const QString path = root + QLatin1Char('/') + name.section(QLatin1Char('>'), 0, 0);
            QDir().mkpath(QFileInfo(path).path());
            bool made = false;
            if (kind == QLatin1String("wav"))
                made = wavefixture::writeFile(path, wavefixture::plainWave({}, wavefixture::sinePcm(2, 44100, 100)));
            else if (kind == QLatin1String("tiny"))
                made = wavefixture::writeFile(path, "0123456789");
            else if (kind == QLatin1String("link"))
                made = ::symlink(QFile::encodeName(name.section(QLatin1Char('>'), 1)).constData(),
                                 QFile::encodeName(path).constData()) == 0;
            else if (recordings_.contains(kind))
                made = copyOf(kind, path);
            if (!made)
                qFatal("cannot make %s", qPrintable(file));
        }
        return root;
    }

    // `root` before each name.
    static QStringList under(const QString &root, const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << root + QLatin1Char('/') + name;
        return paths;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        const QString folder = dir_.filePath(QStringLiteral("recordings"));
        QVERIFY(QDir().mkpath(folder));
        const QList<QPair<QString, QString>> kinds{
            {"flac", "FLAC 16-bit stereo 44100 by sox"}, {"aiff", "AIFF 16-bit stereo 44100"},
            {"ogg", "Ogg Vorbis stereo 44100, titled"},  {"mp3", "MP3"}, {"au", "AU, a container not taken"},
            {"nine", "9 channels"},                      {"text", "text"},
            {"rifx", "big-endian RIFX"},
        };
        for (const auto &[kind, name] : kinds) {
            recordings_[kind] = recordings::make(recordings::named(name), folder, 100);
            QVERIFY2(!recordings_[kind].isEmpty(), qPrintable(name));
        }
    }

    void init()
    {
        list_.clear();
        folders_.clear();
        kinds_.clear();
        lengths_.clear();
        lastOpenDir_ = QStringLiteral("/somewhere/");
    }

    void namesInOrder_data()
    {
        QTest::addColumn<QStringList>("names");  // in the order expected
        QTest::newRow("numbers by value") << QStringList{"1.wav", "2 - x.wav", "10 - y.wav", "100.wav"};
        QTest::newRow("numbers inside names") << QStringList{"Disc 2", "Disc 10", "Disc 10b", "Disc 11"};
        QTest::newRow("leading zeros") << QStringList{"01 a.wav", "1 b.wav", "002.wav", "3.wav"};
        QTest::newRow("letters without regard to case") << QStringList{"alpha", "Beta", "gamma", "Zeta"};
        QTest::newRow("a name before its longer names") << QStringList{"b", "b.wav", "b1", "b2 x", "b10"};
        QTest::newRow("ties by their characters") << QStringList{"A.wav", "a.wav", "track01", "track1"};
    }
    void namesInOrder()
    {
        QFETCH(QStringList, names);
        for (int i = 0; i < names.size(); ++i)
            for (int j = 0; j < names.size(); ++j) {
                const int expected = i < j ? -1 : i > j ? 1 : 0;
                QVERIFY2(folderscan::CompareNames(names.at(i), names.at(j)) == expected,
                         qPrintable(names.at(i) + QStringLiteral(" against ") + names.at(j)));
            }
    }

    // A folder that cannot be listed is refused with what failed and the system's reason:
    // CheckFolder answers it before a scan, and a scan reports it as its first find.
    void folderRefused_data()
    {
        QTest::addColumn<QString>("kind");  // what is at the path
        QTest::addColumn<int>("error");     // 0: it can be listed
        QTest::newRow("a folder") << "folder" << 0;
        QTest::newRow("nothing") << "missing" << ENOENT;
        QTest::newRow("a file") << "file" << ENOTDIR;
    }
    void folderRefused()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        const QString path = kind == QLatin1String("folder") ? tree({"wav:a.wav"})
                           : kind == QLatin1String("file")   ? wave(QStringLiteral("plain.wav"))
                                                             : dir_.filePath(QStringLiteral("no such folder"));
        const std::optional<folderscan::Refusal> refused = folderscan::CheckFolder(path);
        std::vector<folderscan::Found> found;
        const std::atomic<bool> stop{false};
        folderscan::Walk(path, EncoderLimits{}, folderscan::Mp3InFolders::PassOver, stop,
                         [&](folderscan::Found &&f) { found.push_back(std::move(f)); });
        QVERIFY(!found.empty());
        if (!error) {
            QVERIFY(!refused);
            QCOMPARE(found.front().path, path + QStringLiteral("/a.wav"));
            QVERIFY(found.front().accepted());
            return;
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        QVERIFY(refused);
        QCOMPARE(refused->failure, QStringLiteral("Cannot open folder"));
        QCOMPARE(refused->reason, reason);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found.front().path, path);
        QCOMPARE(found.front().name, QStringLiteral("./"));
        QVERIFY(!found.front().accepted());
        QCOMPARE(found.front().refused->text(), QStringLiteral("Cannot open folder. ") + reason);
    }

    // The words of a refusal after the name in a folder's box.
    void refusalText_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused by the check") << "" << Invalid << Invalid;
        QTest::newRow("failed, with a reason") << "Cannot open file" << "Permission denied"
                                               << "Cannot open file. Permission denied";
        QTest::newRow("failed, without a reason") << "Cannot open file" << "" << "Cannot open file.";
    }
    void refusalText()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        QFETCH(QString, text);
        QCOMPARE((folderscan::Refusal{failure, reason}.text()), text);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("nothing") << QStringList() << false << QStringList();
        QTest::newRow("absolute, in order") << QStringList{"/b/2.wav", "/a/1.wav"} << false
                                            << QStringList{"/b/2.wav", "/a/1.wav"};
        QTest::newRow("relative") << QStringList{"x.wav", "./sub/y.wav", "../z.wav"} << false
                                  << QStringList{"/work/dir/x.wav", "/work/dir/sub/y.wav", "/work/dir/../z.wav"};
        QTest::newRow("doubled slashes") << QStringList{"/a//b/./c.wav"} << false << QStringList{"/a/b/c.wav"};
        QTest::newRow("help") << QStringList{"--help"} << true << QStringList();
        QTest::newRow("short help among files") << QStringList{"a.wav", "-h"} << true
                                                << QStringList{"/work/dir/a.wav"};
        QTest::newRow("after --, a file") << QStringList{"--", "--help", "-h"} << false
                                          << QStringList{"/work/dir/--help", "/work/dir/-h"};
        QTest::newRow("unknown option: a file") << QStringList{"-x"} << false << QStringList{"/work/dir/-x"};
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(QStringList, files);
        const CommandLine command = ParseCommandLine(arguments, QStringLiteral("/work/dir"));
        QCOMPARE(command.help, help);
        QCOMPARE(command.files, files);
    }

    // The usage names the program, both ways of starting it, every kind of file it
    // reads, folders, and the options.
    void usageNamesTheProgramAndItsFiles()
    {
        const QString usage = UsageText();
        QVERIFY(usage.startsWith(QStringLiteral("Usage: sorvane-mp3 [FILE...]\n"
                                                "  or:  sorvane-mp3 --encode [OPTION...] INPUT...\n")));
        for (const char *kind : {"WAVE", "RF64", "Wave64", "AIFF", "FLAC", "Ogg Vorbis", "Ogg Opus", "CAF", "AAC",
                                 "ALAC", "M4A", "3GP", "MP3", "MP2", "ADTS", "WavPack", "TrueAudio", "WMA", "AC-3",
                                 "E-AC-3", "Matroska", "WebM", "AVI"})
            QVERIFY2(usage.contains(QLatin1String(kind)), kind);
        QVERIFY(usage.contains(QStringLiteral("A FILE that is a folder adds\nevery recording under it")));
        QVERIFY(usage.contains(QStringLiteral("--help")));
        // Every line fits a terminal of 80 columns.
        for (const QString &line : usage.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // --version asks for the version wherever it stands before "--"; with --help as well,
    // the usage wins (the program prints one of them). The text is the program's name and
    // a version of numbers, on one line, and the usage names the option. (tests/package
    // checks that the version is the project's and the package's.)
    void versionOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("alone") << QStringList{"--version"} << false << true << QStringList();
        QTest::newRow("among files") << QStringList{"a.wav", "--version", "/b.flac"} << false << true
                                     << QStringList{"/work/dir/a.wav", "/b.flac"};
        QTest::newRow("with --help") << QStringList{"--version", "--help"} << true << true << QStringList();
        QTest::newRow("after --, a file") << QStringList{"--", "--version"} << false << false
                                          << QStringList{"/work/dir/--version"};
    }
    void versionOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QStringList, files);
        const CommandLine command = ParseCommandLine(arguments, QStringLiteral("/work/dir"));
        QCOMPARE(command.help, help);
        QCOMPARE(command.version, version);
        QCOMPARE(command.files, files);
    }
    void versionText()
    {
        QVERIFY2(QRegularExpression(QStringLiteral("^Sorvane MP3 [0-9]+\\.[0-9]+(\\.[0-9]+)*\n$"))
                     .match(VersionText())
                     .hasMatch(),
                 qPrintable(VersionText()));
        QVERIFY(UsageText().contains(QStringLiteral("\n      --version ")));
    }

    // One selection: the refused file gets its box and is not listed; the directory of
    // the first file becomes the add dialog's.
    void selection()
    {
        platform::MessageBoxRecorder boxes;
        const QString a = wave(QStringLiteral("a.wav"));
        const QString b = notWave(QStringLiteral("b.wav"));
        const QString c = wave(QStringLiteral("c.wav"));
        // The file is closed before its box is shown: a writer can open it then.
        boxes.onBox = [&](const platform::RecordedBox &) {
            platform::File::open(b, platform::Access::ReadWrite, platform::Share::Exclusive);
        };
        inputlist::AddFiles(&owner_, {a, b, c}, append(), lastOpenDir_);
        QCOMPARE(list_, (QStringList{a, c}));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Invalid wave file.")});
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("b.wav"));
        QCOMPARE(boxes.boxes.first().icon, MsgIcon::Warning);
        QCOMPARE(boxes.boxes.first().buttons, platform::MsgButtons::Ok);
        QCOMPARE(boxes.boxes.first().ownerAtCall, &owner_);
        QCOMPARE(lastOpenDir_, dir_.path() + QLatin1Char('/'));
    }

    // Recordings of other kinds are listed as WAVE files are, an MP3 file added on its own
    // too; a container that is not taken (AU) is refused.
    void otherKindsAreListed()
    {
        platform::MessageBoxRecorder boxes;
        QStringList files;
        for (const char *name : {"a.flac", "b.aiff", "c.ogg", "d.mp3", "e.au"}) {
            files << dir_.filePath(QLatin1String(name));
            QVERIFY(copyOf(QFileInfo(files.last()).suffix(), files.last()));
        }
        inputlist::AddEachFile(&owner_, files, append(), lastOpenDir_);
        QCOMPARE(list_, files.mid(0, 4));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Invalid wave file.")});
        // Each with what its check read of it, as its row shows it.
        QCOMPARE(kinds_.mid(0, 2), (QStringList{QStringLiteral("FLAC 16-bit 44.1 kHz stereo"),
                                                QStringLiteral("AIFF 16-bit 44.1 kHz stereo")}));
        QVERIFY2(QRegularExpression(QStringLiteral("^Ogg Vorbis \\d+ kbit/s$")).match(kinds_[2]).hasMatch(), qPrintable(kinds_[2]));
        QVERIFY2(QRegularExpression(QStringLiteral("^MP3 \\d+ kbit/s$")).match(kinds_[3]).hasMatch(), qPrintable(kinds_[3]));
        for (const QString &length : lengths_)
            QCOMPARE(length, QStringLiteral("0:00"));
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("e.au"));
    }

    // In one selection, a file that cannot be opened ends the adding.
    void selectionEndsAtAnOpenError()
    {
        platform::MessageBoxRecorder boxes;
        const QString a = wave(QStringLiteral("a.wav"));
        const QString missing = dir_.filePath(QStringLiteral("missing.wav"));
        const QString c = wave(QStringLiteral("c.wav"));
        QVERIFY_THROWS_EXCEPTION(platform::FileError, inputlist::AddFiles(&owner_, {a, missing, c}, append(), lastOpenDir_));
        QCOMPARE(list_, QStringList{a});
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(lastOpenDir_, QStringLiteral("/somewhere/"));
    }

    // The command line's files one by one: a refused file and a name that is no file each
    // get their box, the files after them are still added, and the add dialog's directory
    // follows the last file that could be opened. A folder adds its files, its refused
    // one named in the folder's box, and the add dialog moves to the folder that holds it.
    void eachFile()
    {
        platform::MessageBoxRecorder boxes;
        const QString a = wave(QStringLiteral("a.wav"));
        const QString b = notWave(QStringLiteral("b.wav"));
        const QString missing = dir_.filePath(QStringLiteral("missing.wav"));
        const QString folder = tree({"wav:d.wav", "text:e.wav"});
        inputlist::AddEachFile(&owner_, {a, b, missing, folder + QLatin1Char('/')}, append(), lastOpenDir_);
        QCOMPARE(list_, (QStringList{a, folder + QStringLiteral("/d.wav")}));
        QCOMPARE(folders_, (QStringList{QString(), folder}));
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("b.wav"));
        QCOMPARE(boxes.boxes.at(0).text, Invalid);
        const platform::RecordedBox &box = boxes.boxes.at(1);
        QCOMPARE(box.title, QStringLiteral("Sorvane MP3"));
        QCOMPARE(box.icon, MsgIcon::Error);
        QCOMPARE(box.ownerAtCall, &owner_);
        QVERIFY2(box.text.startsWith(QStringLiteral("Cannot open file \"%1\".").arg(missing)), qPrintable(box.text));
        QCOMPARE(boxes.boxes.at(2).title, QStringLiteral("Music"));
        QCOMPARE(boxes.boxes.at(2).text, QStringLiteral("1 file in this folder was not added:\re.wav: ") + Invalid);
        QCOMPARE(lastOpenDir_, QFileInfo(folder).path() + QLatin1Char('/'));
    }

    // A folder's files at every depth, in path order; what is hidden, links to folders,
    // and files that are plainly no recordings (MP3, texts by their name) are passed by;
    // the refused files are named in one box, captioned with the folder's name.
    void folder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("listed");  // relative to the folder, in order
        QTest::addColumn<QString>("box");         // the box's text; empty: no box

        QTest::newRow("numbers by value")
            << QStringList{"wav:10 - y.wav", "wav:2 - x.wav", "wav:1.wav"}
            << QStringList{"1.wav", "2 - x.wav", "10 - y.wav"} << QString();
        QTest::newRow("discs, each folder's files together")
            << QStringList{"wav:Disc 10/1.wav", "flac:Disc 2/10.flac", "wav:Disc 2/9.wav", "wav:z.wav",
                           "wav:a.wav", "wav:Disc 2/extra/1.wav"}
            << QStringList{"a.wav", "Disc 2/9.wav", "Disc 2/10.flac", "Disc 2/extra/1.wav", "Disc 10/1.wav",
                           "z.wav"}
            << QString();
        QTest::newRow("nested deep") << QStringList{"wav:a/b.wav", "wav:a/b/c/d/e.wav", "wav:a/b/x.wav"}
                                     << QStringList{"a/b/c/d/e.wav", "a/b/x.wav", "a/b.wav"} << QString();
        QTest::newRow("hidden files and folders")
            << QStringList{"wav:.hidden.wav", "wav:.cache/a.wav", "wav:sub/.b.wav", "wav:v.wav"}
            << QStringList{"v.wav"} << QString();
        QTest::newRow("links: to folders not followed, to files taken")
            << QStringList{"wav:a.wav", "link:loop>.", "link:up>..", "link:sub/back>../sub", "wav:sub/b.wav",
                           "link:sub/c.wav>../a.wav", "link:gone.wav>missing.wav"}
            << QStringList{"a.wav", "sub/b.wav", "sub/c.wav"} << QString();
        QTest::newRow("refused")
            << QStringList{"text:text.wav", "nine:Disc 1/nine.wav", "mp3:old.mp3", "text:notes.txt",
                           "tiny:tiny.wav", "wav:ok.wav", "text:cover.JPG", "text:readme"}
            << QStringList{"ok.wav"}
            << QStringLiteral("3 files in this folder were not added:\rDisc 1/nine.wav: ") + Channels
                   + QStringLiteral("\rreadme: ") + Invalid + QStringLiteral("\rtext.wav: ") + Invalid;
        QTest::newRow("empty") << QStringList{"text:notes.txt"} << QStringList() << QString();

        QStringList many;
        QString box = QStringLiteral("23 files in this folder were not added:");
        for (int i = 1; i <= 23; ++i) {
            many << QStringLiteral("text:r%1.wav").arg(i);
            if (i <= 20)
                box += QStringLiteral("\rr%1.wav: ").arg(i) + Invalid;
        }
        QTest::newRow("a screenful of refusals, then a count")
            << many << QStringList() << box + QStringLiteral("\rand 3 more");
    }
    void folder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, listed);
        QFETCH(QString, box);
        const QString root = tree(files);
        platform::MessageBoxRecorder boxes;
        ViewRecorder view;
        QVERIFY(inputlist::AddFiles(&owner_, {root}, append(), lastOpenDir_, &view));
        QCOMPARE(list_, under(root, listed));
        QCOMPARE(folders_, QStringList(listed.size(), root));
        // The scan hands each file's kind and length on with it.
        QCOMPARE(kinds_.size(), listed.size());
        QVERIFY2(!kinds_.contains(QString()) && !lengths_.contains(QString()), qPrintable(kinds_.join(QLatin1Char('|'))));
        QCOMPARE(view.calls.first(), QStringLiteral("begin ") + root);
        QCOMPARE(view.calls.last(), QStringLiteral("end"));
        if (box.isEmpty()) {
            QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
        } else {
            QCOMPARE(boxes.texts(), QStringList{box});
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("Music"));
            QCOMPARE(boxes.boxes.first().icon, MsgIcon::Warning);
            QCOMPARE(boxes.boxes.first().buttons, platform::MsgButtons::Ok);
            QCOMPARE(boxes.boxes.first().ownerAtCall, &owner_);
        }
        QCOMPARE(lastOpenDir_, QFileInfo(root).path() + QLatin1Char('/'));
    }

    // MP3 and MP2 files in a folder (".mp3", ".mp2", in any letter case) are passed over by
    // name unless the setting asks for them; then each is checked as any other file is,
    // and taken when the check takes it (b.mp3, C.MP2 and sub/f.Mp3 hold WAVE files, which
    // the check judges by their bytes) or named in the folder's box with the check's reason.
    // e.mp3, made by lame, goes where the check puts it: refused while the reader does not
    // take MP3 files, listed once it does. Other names stay as they were either way.
    void mp3FilesInFolders_data()
    {
        QTest::addColumn<bool>("check");
        QTest::addColumn<QStringList>("listed");  // e.mp3 aside
        QTest::addColumn<QStringList>("refused");  // the box's lines, e.mp3 aside
        QTest::newRow("passed over") << false << QStringList{"a.wav", "g.mp3.wav"} << QStringList();
        QTest::newRow("checked") << true << QStringList{"a.wav", "b.mp3", "C.MP2", "g.mp3.wav", "sub/f.Mp3"}
                                 << QStringList{QStringLiteral("d.mp3: ") + Invalid};
    }
    void mp3FilesInFolders()
    {
        QFETCH(bool, check);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, refused);
        const QString root = tree({"wav:a.wav", "wav:b.mp3", "wav:C.MP2", "text:d.mp3", "mp3:e.mp3", "wav:sub/f.Mp3",
                                   "wav:g.mp3.wav", "text:notes.txt"});
        if (check) {
            const InputFileCheck real = CheckInputFile(root + QStringLiteral("/e.mp3"), LimitsOfLoadedLibrary());
            QVERIFY(real.Accepted() || !real.WarningText.isEmpty());
            if (real.Accepted())
                listed.insert(listed.indexOf(QStringLiteral("g.mp3.wav")), QStringLiteral("e.mp3"));
            else
                refused << QStringLiteral("e.mp3: ") + real.WarningText;
        }
        platform::MessageBoxRecorder boxes;
        ViewRecorder view;
        const auto mp3 = check ? folderscan::Mp3InFolders::Check : folderscan::Mp3InFolders::PassOver;
        QVERIFY(inputlist::AddFiles(&owner_, {root}, append(), lastOpenDir_, &view, mp3));
        QCOMPARE(list_, under(root, listed));
        if (refused.isEmpty()) {
            QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
        } else {
            const QString head = refused.size() == 1 ? QStringLiteral("1 file in this folder was not added:")
                                                     : QStringLiteral("%1 files in this folder were not added:")
                                                           .arg(refused.size());
            QCOMPARE(boxes.texts(), QStringList{(QStringList{head} + refused).join(QLatin1Char('\r'))});
        }

        // A file added on its own is checked whatever its name.
        list_.clear();
        inputlist::AddFiles(&owner_, {root + QStringLiteral("/b.mp3")}, append(), lastOpenDir_);
        QCOMPARE(list_, under(root, {"b.mp3"}));
    }

    void mp3Names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mp3");
        QTest::newRow("mp3") << "song.mp3" << true;
        QTest::newRow("mp2") << "song.mp2" << true;
        QTest::newRow("capitals") << "SONG.MP3" << true;
        QTest::newRow("mixed case") << "Song.Mp2" << true;
        QTest::newRow("mp3 inside the name") << "song.mp3.wav" << false;
        QTest::newRow("a longer extension") << "song.mp3x" << false;
        QTest::newRow("no dot") << "mp3" << false;
        QTest::newRow("another MPEG kind") << "song.mp4" << false;
    }
    void mp3Names()
    {
        QFETCH(QString, name);
        QFETCH(bool, mp3);
        QCOMPARE(folderscan::IsMp3Name(name), mp3);
        QVERIFY(!folderscan::IsKnownNonAudio(name));
    }

    // A file inside a folder that cannot be opened is one of the refused, and the scan
    // goes on; the folder's other files are listed.
    void fileInAFolderThatCannotBeOpened()
    {
        const QString root = tree({"wav:a.wav", "wav:b.wav", "wav:c.wav"});
        platform::MessageBoxRecorder boxes;
        {
            const platform::File writer = platform::File::open(root + QStringLiteral("/b.wav"),
                                                               platform::Access::ReadWrite, platform::Share::Exclusive);
            QVERIFY(inputlist::AddFiles(&owner_, {root}, append(), lastOpenDir_));
        }
        QCOMPARE(list_, under(root, {"a.wav", "c.wav"}));
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes.first().text.startsWith(
                     QStringLiteral("1 file in this folder was not added:\rb.wav: Cannot open file. The file is in "
                                    "use by another process")),
                 qPrintable(boxes.boxes.first().text));
    }

    // A drop of files and folders: each in its order, the files' boxes as before and one
    // box for the folder; the add dialog moves to the folder that holds the first item.
    void filesAndFoldersTogether()
    {
        const QString one = tree({"wav:b.wav", "text:bad.wav", "wav:a.wav"});
        const QString two = tree({"wav:x/1.wav"});
        const QString loose = wave(QStringLiteral("loose.wav"));
        const QString refused = notWave(QStringLiteral("refused.wav"));
        platform::MessageBoxRecorder boxes;
        QVERIFY(inputlist::AddFiles(&owner_, {one, loose, refused, two}, append(), lastOpenDir_));
        QCOMPARE(list_, (under(one, {"a.wav", "b.wav"}) + QStringList{loose} + under(two, {"x/1.wav"})));
        QCOMPARE(folders_, (QStringList{one, one, QString(), two}));
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("1 file in this folder was not added:\rbad.wav: ") + Invalid,
                                             Invalid}));
        QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("Music"));
        QCOMPARE(boxes.boxes.at(1).title, QStringLiteral("refused.wav"));
        QCOMPARE(lastOpenDir_, QFileInfo(one).path() + QLatin1Char('/'));
    }

    // Stopped midway: the files listed so far stay, nothing more is listed, and the items
    // after the folder are not added; the refusals met so far get their box.
    void stoppedMidway()
    {
        QStringList files{"text:0 bad.wav"};
        QStringList names;
        for (int i = 1; i <= 40; ++i) {
            files << QStringLiteral("wav:%1.wav").arg(i);
            names << QStringLiteral("%1.wav").arg(i);
        }
        const QString root = tree(files);
        const QString after = wave(QStringLiteral("after.wav"));
        platform::MessageBoxRecorder boxes;
        ViewRecorder view;
        const inputlist::AppendFile stopAtThree = [&](const QString &path, const QString &folder,
                                                      const entrylist::EntryFacts &facts) {
            append()(path, folder, facts);
            if (list_.size() == 3)
                view.stop();
        };
        QVERIFY(!inputlist::AddFiles(&owner_, {root, after}, stopAtThree, lastOpenDir_, &view));
        QCOMPARE(list_, under(root, names.mid(0, 3)));
        QCOMPARE(view.calls.last(), QStringLiteral("end"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("1 file in this folder was not added:\r0 bad.wav: ") + Invalid});

        // On the command line, a stop ends the adding of the files after it too.
        list_.clear();
        inputlist::AddEachFile(&owner_, {root, after}, stopAtThree, lastOpenDir_, &view);
        QCOMPARE(list_, under(root, names.mid(0, 3)));
    }

    // A folder that cannot be listed is an open error, as a file's is.
    void folderThatCannotBeOpened()
    {
        platform::MessageBoxRecorder boxes;
        const QString root = tree({"wav:a.wav"});
        QVERIFY(QFile::setPermissions(root, QFileDevice::Permissions()));
        if (::access(QFile::encodeName(root).constData(), R_OK) == 0) {
            QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("the folder stays readable to this user (root)");
        }
        QVERIFY_THROWS_EXCEPTION(platform::FileError, inputlist::AddFiles(&owner_, {root}, append(), lastOpenDir_));
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(list_.isEmpty());
        QCOMPARE(lastOpenDir_, QStringLiteral("/somewhere/"));
    }
};

QTEST_GUILESS_MAIN(TestInputList)
#include "tst_app_inputlist.moc"
