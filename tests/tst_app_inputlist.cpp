// Adding files to the input list without windows: one selection as the add dialog gives
// it, each file of the command line as a selection of its own, and the command line
// itself.
#include "commandline.h"
#include "file.h"
#include "inputlist.h"
#include "messageboxrecorder.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using platform::MsgIcon;

class TestInputList : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QObject owner_;
    QStringList list_;
    QString lastOpenDir_;

    inputlist::AppendFile append()
    {
        return [this](const QString &path) { list_ << path; };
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
        wavefixture::writeFile(path, QByteArray("RIFX") + QByteArray(60, '\0'));
        return path;
    }

private slots:
    void init()
    {
        list_.clear();
        lastOpenDir_ = QStringLiteral("/somewhere/");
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

    // The usage names the program, the kinds of audio file it encodes, and its option.
    void usageNamesTheProgramAndItsFiles()
    {
        const QString usage = UsageText();
        QVERIFY(usage.startsWith(QStringLiteral("Usage: sorvane-mp3 [FILE...]\nEncodes audio files (")));
        for (const char *kind : {"WAVE", "AIFF", "FLAC", "Ogg Vorbis", "Ogg Opus", "CAF"})
            QVERIFY2(usage.contains(QLatin1String(kind)), kind);
        QVERIFY(usage.contains(QStringLiteral("--help")));
        // Every line fits a terminal of 80 columns.
        for (const QString &line : usage.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(line));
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

    // Recordings of other kinds are listed as WAVE files are; an MP3 file is refused.
    void otherKindsAreListed()
    {
        platform::MessageBoxRecorder boxes;
        const QString source = wave(QStringLiteral("source.wav"));
        QStringList files;
        for (const char *name : {"a.flac", "b.aiff", "c.ogg", "d.mp3"}) {
            files << dir_.filePath(QLatin1String(name));
            const QStringList command = files.last().endsWith(QLatin1String(".mp3"))
                                            ? QStringList{"lame", "--quiet", source, files.last()}
                                            : QStringList{"sox", source, files.last()};
            QCOMPARE(spawn::run(command.first(), command.mid(1)), 0);
        }
        inputlist::AddEachFile(&owner_, files, append(), lastOpenDir_);
        QCOMPARE(list_, files.mid(0, 3));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Invalid wave file.")});
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("d.mp3"));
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
    // follows the last file that could be opened.
    void eachFile()
    {
        platform::MessageBoxRecorder boxes;
        QDir(dir_.path()).mkdir(QStringLiteral("sub"));
        const QString a = wave(QStringLiteral("a.wav"));
        const QString b = notWave(QStringLiteral("b.wav"));
        const QString missing = dir_.filePath(QStringLiteral("missing.wav"));
        const QString folder = dir_.filePath(QStringLiteral("sub"));
        const QString d = wave(QStringLiteral("sub/d.wav"));
        inputlist::AddEachFile(&owner_, {a, b, missing, d, folder}, append(), lastOpenDir_);
        QCOMPARE(list_, (QStringList{a, d}));
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("b.wav"));
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Invalid wave file."));
        for (int i : {1, 2}) {
            const platform::RecordedBox &box = boxes.boxes.at(i);
            QCOMPARE(box.title, QStringLiteral("Sorvane MP3"));
            QCOMPARE(box.icon, MsgIcon::Error);
            QCOMPARE(box.ownerAtCall, &owner_);
            QVERIFY2(box.text.startsWith(QStringLiteral("Cannot open file \"%1\".").arg(i == 1 ? missing : folder)),
                     qPrintable(box.text));
        }
        QCOMPARE(lastOpenDir_, dir_.path() + QStringLiteral("/sub/"));
    }
};

QTEST_GUILESS_MAIN(TestInputList)
#include "tst_app_inputlist.moc"
