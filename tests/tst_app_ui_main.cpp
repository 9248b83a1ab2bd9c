// The main window driven for real, offscreen: start-up with and without the encoder
// library, a settings file that fails to load, help beside the program, the input list
// with files and folders, the window shown while a folder is added, Esc and the close
// button with and without a batch.
#include "UAbout.h"
#include "UAdding.h"
#include "UHaupt.h"
#include "UOpts.h"
#include "UProgress.h"
#include "UTagEdit.h"
#include "UWavInfo.h"
#include "windows.h"

#include "batchrun.h"
#include "bladeencbinding.h"
#include "dialogs.h"
#include "entrylist.h"
#include "errorbox.h"
#include "filelistview.h"
#include "flatbutton.h"
#include "help.h"
#include "ui.h"
#include "konfig.h"
#include "messageboxrecorder.h"
#include "panel.h"
#include "program.h"
#include "sizegrip.h"
#include "testencoder/testencoder.h"
#include "testencoder/wavefixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

using platform::MsgAnswer;
using platform::MsgIcon;

namespace {

const QString binDir = QStringLiteral(SORVANE_BIN_DIR);
const QString testEncoderPath = binDir + QStringLiteral("/testencoder.so");
const QString plainTestEncoderPath = binDir + QStringLiteral("/testencoder-plain.so");

QString settingsFile(const QTemporaryDir &config)
{
    return config.filePath(QStringLiteral("Tavrix-Software/Sorvane MP3.reg"));
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    QScopedPointer<QTemporaryDir> config;
    QScopedPointer<QTemporaryDir> work;
    QScopedPointer<platform::MessageBoxRecorder> boxes;
    platform::OpenFileHandler previousOpen;

    QString wave(const QString &name, int frames = 4410)
    {
        const QString path = work->filePath(name);
        wavefixture::Format format;
        wavefixture::writeFile(path, wavefixture::plainWave(format, wavefixture::sinePcm(2, 44100, frames)));
        return path;
    }
    QString junk(const QString &name)
    {
        const QString path = work->filePath(name);
        wavefixture::writeFile(path, QByteArray(64, 'x'));
        return path;
    }
    void chooseFiles(const QStringList &files, platform::OpenFileOptions *seen = nullptr)
    {
        platform::setOpenFileHandler([files, seen](QObject *, const platform::OpenFileOptions &options) {
            if (seen)
                *seen = options;
            platform::OpenFileResult result;
            result.accepted = !files.isEmpty();
            result.files = files;
            return result;
        });
    }
    // Points HOME at a new folder without a music folder, until the test's clean-up, and
    // answers it with its trailing "/": the default of the folders in the settings.
    QString useHomeWithoutMusic()
    {
        homeChanged = true;
        oldHome = qgetenv("HOME");
        const QString home = work->filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        return home + QLatin1Char('/');
    }
    bool homeChanged = false;
    QByteArray oldHome;

    // Drops `paths` on the input list as a file manager does.
    static void drop(const QStringList &paths)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        QWidget *viewport = Haupt->BoxFiles->viewport();
        // The drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &dropped);
    }
    QStringList folders() const
    {
        QStringList items;
        for (int i = 0; i < Haupt->FileCount(); ++i)
            items << Haupt->FolderAt(i);
        return items;
    }
    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < Haupt->FileCount(); ++i)
            items << Haupt->FileAt(i);
        return items;
    }

private slots:
    void initTestCase()
    {
        SetProgramIdentity();
        previousOpen = platform::setOpenFileHandler({});
    }

    void init()
    {
        config.reset(new QTemporaryDir);
        work.reset(new QTemporaryDir);
        qputenv("XDG_CONFIG_HOME", config->path().toUtf8());
        boxes.reset(new platform::MessageBoxRecorder);
        SetBladeEncLibraryPath(testEncoderPath);
        HelpFileName = QStringLiteral("tavrixmp3.hlp");
        Konfig = TKonfig();
    }

    void cleanup()
    {
        DestroyWindows();
        UnloadBladeEnc();
        SetBladeEncLibraryPath(QString());
        boxes.reset();
        IsEncoding = false;
        if (std::exchange(homeChanged, false))
            qputenv("HOME", oldHome);
    }

    void startsWithTheLibraryAndItsVersion()
    {
        const QString home = useHomeWithoutMusic();
        CreateWindows();
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(QLatin1Char('|'))));
        QCOMPARE(Haupt->BladeVersion.DLLMajorVersion, uint8_t(1));
        QCOMPARE(Haupt->BladeVersion.DLLMinorVersion, uint8_t(2));
        QCOMPARE(Haupt->BladeVersion.MajorVersion, uint8_t(0));
        QCOMPARE(Haupt->BladeVersion.MinorVersion, uint8_t(92));
        QCOMPARE(Haupt->BoxFiles->currentRow(), -1);
        QCOMPARE(Haupt->windowTitle(), QStringLiteral("Sorvane MP3"));
        QVERIFY(QFile::exists(settingsFile(*config)));
        QCOMPARE(Konfig.OutputDir, home);
    }

    // Without the library the program starts with one warning, and every press of
    // "&Encode" tries the load again.
    void withoutTheLibraryEveryEncodeRetries()
    {
        SetBladeEncLibraryPath(work->filePath(QStringLiteral("BLADEENC.DLL")));
        CreateWindows();
        QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Unable to load BLADEENC.DLL.")});
        QCOMPARE(boxes->boxes.first().icon, MsgIcon::Warning);
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Sorvane MP3"));
        QCOMPARE(boxes->boxes.first().ownerAtCall, static_cast<QObject *>(Haupt));
        QCOMPARE(Haupt->BladeVersion.DLLMajorVersion, uint8_t(0));

        Haupt->BtnEncode->click();
        QCOMPARE(boxes->boxes.size(), 2);
        QCOMPARE(boxes->boxes.last().text, QStringLiteral("Unable to load BLADEENC.DLL."));

        // The library appears: the next press loads it and goes on to the input check.
        SetBladeEncLibraryPath(testEncoderPath);
        Haupt->BtnEncode->click();
        QCOMPARE(boxes->boxes.size(), 3);
        QCOMPARE(boxes->boxes.last().text, QStringLiteral("No input files specified."));
        QVERIFY(BladeEncLoaded());
    }

    // The options dialog offers VBR and the info frame only when the loaded library can
    // write them.
    void optionsOfferVbrWithTheLibrarysExtension_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("available");
        QTest::newRow("with the extension") << testEncoderPath << true;
        QTest::newRow("without it") << plainTestEncoderPath << false;
        QTest::newRow("no library") << QStringLiteral("/nonexistent/BLADEENC.DLL") << false;
    }
    void optionsOfferVbrWithTheLibrarysExtension()
    {
        QFETCH(QString, library);
        QFETCH(bool, available);
        SetBladeEncLibraryPath(library);
        CreateWindows();
        bool shown = false;
        QTimer::singleShot(0, FormOptions, [&] {
            shown = FormOptions->isVisible();
            QCOMPARE(FormOptions->ComboQuality->isEnabled(), available);
            QCOMPARE(FormOptions->CheckInfoFrame->isEnabled(), available);
            FormOptions->BtnCancel->click();
        });
        Haupt->BtnOptions->click();
        QVERIFY(shown);
        QVERIFY(!FormOptions->isVisible());
    }

    // The options dialog's example of the file name pattern names the entry selected in
    // the list, with the folder it was added from; a made-up input when none is selected.
    void optionsExampleNamesTheSelectedEntry()
    {
        CreateWindows();
        Konfig.FileNamePattern = QStringLiteral("{folder}/{name}");
        Haupt->Entries->Append(QStringLiteral("/music/Live/1999/take.wav"), QStringLiteral("/music"));
        Haupt->Entries->Append(QStringLiteral("/wav/alone.wav"), QString());
        QStringList examples;
        const auto showOptions = [&] {
            QTimer::singleShot(0, FormOptions, [&] {
                examples << FormOptions->ExampleName();
                FormOptions->BtnCancel->click();
            });
            Haupt->BtnOptions->click();
        };
        Haupt->BoxFiles->setCurrentRow(0);
        showOptions();
        Haupt->BoxFiles->setCurrentRow(1);
        showOptions();
        Haupt->BoxFiles->clearSelection();
        showOptions();
        QCOMPARE(examples, QStringList({QStringLiteral("Live/1999/take.mp3"), QStringLiteral("alone.mp3"),
                                        QStringLiteral("Roads/night_drive.mp3")}));
    }

    // A read failure while loading the settings goes to the top-level error box; the
    // rest of the start-up (the library) is skipped and the window opens all the same.
    void settingsThatFailToLoad()
    {
        QDir().mkpath(config->filePath(QStringLiteral("Tavrix-Software")));
        wavefixture::writeFile(settingsFile(*config),
                               "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3]\r\n"
                               "\"Version\"=\"1.10\"\r\n\"Private\"=dword:00000001\r\n"
                               "\"Copyright\"=dword:00000000\r\n\"Original\"=dword:00000000\r\n"
                               "\"ExistAction\"=dword:00000001\r\n\"Bitrate\"=\"128\"\r\n");
        CreateWindows();
        QCOMPARE(boxes->boxes.size(), 1);
        QVERIFY(boxes->boxes.first().text.contains(QStringLiteral("Bitrate")));
        QCOMPARE(boxes->boxes.first().icon, MsgIcon::Error);
        QCOMPARE(Konfig.Private, true);
        QCOMPARE(Konfig.ExistAction, 1);
        QCOMPARE(Konfig.Bitrate, 160);
        QVERIFY(!BladeEncLoaded());
        Haupt->show();
        QVERIFY(Haupt->isVisible());
    }

    // A settings entry that cannot be created: the start-up runs the settings' own start
    // (settings::StartConfig), so its three boxes come in their order, owned by the main
    // window; the program goes on with the defaults and loads the library.
    void settingsThatCannotBeCreated()
    {
        wavefixture::writeFile(config->filePath(QStringLiteral("Tavrix-Software")), "a file, not a folder");
        const QString home = useHomeWithoutMusic();
        CreateWindows();
        QCOMPARE(boxes->texts(), (QStringList{QStringLiteral("Error saving configuration data."),
                                              QStringLiteral("Unable to create new configuration entry in the registry."),
                                              QStringLiteral("Error loading configuration data.")}));
        for (const platform::RecordedBox &box : boxes->boxes) {
            QCOMPARE(box.ownerAtCall, static_cast<QObject *>(Haupt));
            QCOMPARE(box.icon, MsgIcon::Error);
        }
        QCOMPARE(Konfig.OutputDir, home);
        QCOMPARE(Konfig.Bitrate, 160);
        QVERIFY(BladeEncLoaded());
    }

    void helpIsFoundBesideTheProgram()
    {
        const QString before = QDir::currentPath();
        QDir::setCurrent(work->path());
        CreateWindows();
        QDir::setCurrent(before);
        QCOMPARE(HelpFileName, binDir + QStringLiteral("/tavrixmp3.hlp"));
        QCOMPARE(platform::helpFile(), HelpFileName);
        Haupt->show();
        QTest::keyClick(Haupt, Qt::Key_F1);
        QVERIFY(platform::helpViewer());
        QVERIFY(platform::helpViewer()->isVisible());
        QVERIFY(platform::helpViewer()->toPlainText().contains(QStringLiteral("ID3 Editor")));
        platform::helpViewer()->close();
    }

    void addDialogChecksEachFile()
    {
        CreateWindows();
        Konfig.LastOpenDir = QStringLiteral("/somewhere/");
        const QString a = wave(QStringLiteral("a.wav"));
        const QString b = junk(QStringLiteral("b.wav"));
        const QString c = wave(QStringLiteral("c.wav"));
        // "b" is long enough to be checked and carries no RIFF header.
        wavefixture::writeFile(b, QByteArray("RIFX") + QByteArray(60, '\0'));
        platform::OpenFileOptions seen;
        chooseFiles({a, b, c}, &seen);
        Haupt->BtnAddFile->click();

        QCOMPARE(seen.title, QStringLiteral("Add file(s)"));
        QCOMPARE(seen.filter,
                 QStringLiteral("Audio files (*.wav *.wave *.rf64 *.w64 *.aif *.aiff *.aifc *.flac *.ogg *.oga "
                                "*.opus *.caf *.m4a *.m4b *.mp4 *.mov *.3gp *.3g2 *.mp3 *.mp2 *.aac *.wv *.tta *.wma *.asf "
                                "*.wmv *.ac3 *.eac3 *.mka *.mkv *.webm *.avi)|*.wav;*.wave;*.rf64;*.w64;*.aif;*.aiff;"
                                "*.aifc;*.flac;*.ogg;*.oga;*.opus;*.caf;*.m4a;*.m4b;*.mp4;*.mov;*.3gp;*.3g2;*.mp3;*.mp2;*.aac;*.wv;*.tta;"
                                "*.wma;*.asf;*.wmv;*.ac3;*.eac3;*.mka;*.mkv;*.webm;*.avi|wave files (*.wav)|*.wav|"
                                "All files (*)|*"));
        QCOMPARE(seen.filterIndex, 1);
        QCOMPARE(seen.defaultExtension, QStringLiteral("wav"));
        QCOMPARE(seen.fileName, QStringLiteral("*.wav"));
        QCOMPARE(seen.initialDir, QStringLiteral("/somewhere/"));
        QVERIFY(seen.multiSelect);

        QCOMPARE(listed(), (QStringList{a, c}));
        QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Invalid wave file.")});
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("b.wav"));
        QCOMPARE(Konfig.LastOpenDir, work->path() + QLatin1Char('/'));

        // The same file twice is listed twice.
        chooseFiles({a});
        Haupt->BtnAddFile->click();
        QCOMPARE(listed(), (QStringList{a, c, a}));
    }

    void refusedFilesStillMoveTheDirectory()
    {
        CreateWindows();
        Konfig.LastOpenDir = QStringLiteral("/somewhere/");
        const QString shortFile = work->filePath(QStringLiteral("short.wav"));
        wavefixture::writeFile(shortFile, QByteArray(10, 'x'));
        chooseFiles({shortFile});
        Haupt->BtnAddFile->click();
        QVERIFY(listed().isEmpty());
        QVERIFY(boxes->boxes.isEmpty());  // under 36 bytes: refused without a word
        QCOMPARE(Konfig.LastOpenDir, work->path() + QLatin1Char('/'));

        // Cancel changes nothing.
        Konfig.LastOpenDir = QStringLiteral("/somewhere/");
        chooseFiles({});
        Haupt->BtnAddFile->click();
        QCOMPARE(Konfig.LastOpenDir, QStringLiteral("/somewhere/"));
    }

    // A file that cannot be opened ends the handler: the files before it stay listed,
    // the ones after it are not checked, and the directory is not changed.
    void anOpenErrorEndsTheAdding()
    {
        CreateWindows();
        Konfig.LastOpenDir = QStringLiteral("/somewhere/");
        const QString a = wave(QStringLiteral("a.wav"));
        const QString missing = work->filePath(QStringLiteral("gone.wav"));
        const QString c = wave(QStringLiteral("c.wav"));
        chooseFiles({a, missing, c});
        Haupt->BtnAddFile->click();
        QCOMPARE(listed(), QStringList{a});
        QCOMPARE(boxes->boxes.size(), 1);
        QVERIFY(boxes->boxes.first().text.contains(missing));
        QCOMPARE(boxes->boxes.first().icon, MsgIcon::Error);
        QCOMPARE(Konfig.LastOpenDir, QStringLiteral("/somewhere/"));
    }

    void removeKeepsTheSelectionInPlace_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("expectedRow");
        QTest::addColumn<int>("expectedCount");
        QTest::newRow("last of three") << 3 << 2 << 1 << 2;
        QTest::newRow("only entry") << 1 << 0 << -1 << 0;
        QTest::newRow("first of three") << 3 << 0 << 0 << 2;
        QTest::newRow("no selection") << 3 << -1 << -1 << 3;
    }
    void removeKeepsTheSelectionInPlace()
    {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(int, expectedRow);
        QFETCH(int, expectedCount);
        CreateWindows();
        for (int i = 0; i < count; ++i)
            Haupt->Entries->Append(QStringLiteral("/w/%1.wav").arg(i), QString());
        Haupt->BoxFiles->setCurrentRow(selected);
        const QString follower = selected >= 0 && selected + 1 < count ? Haupt->FileAt(selected + 1) : QString();
        Haupt->BtnRemoveFile->click();
        QCOMPARE(Haupt->FileCount(), expectedCount);
        QCOMPARE(Haupt->BoxFiles->currentRow(), expectedRow);
        if (!follower.isEmpty())
            QCOMPARE(Haupt->FileAt(Haupt->BoxFiles->currentRow()), follower);
    }

    void dropAndDeleteKey()
    {
        CreateWindows();
        Haupt->show();
        const QString a = wave(QStringLiteral("a.wav"));
        const QString b = wave(QStringLiteral("b.wav"));
        drop({a, b});
        // Added once the drop has ended.
        QVERIFY(listed().isEmpty());
        QTRY_COMPARE(listed(), (QStringList{a, b}));
        QCOMPARE(folders(), (QStringList{QString(), QString()}));
        QCOMPARE(Konfig.LastOpenDir, work->path() + QLatin1Char('/'));

        Haupt->BoxFiles->setCurrentRow(0);
        QTest::keyClick(Haupt->BoxFiles, Qt::Key_Delete);
        QCOMPARE(listed(), QStringList{b});
        QCOMPARE(Haupt->BoxFiles->currentRow(), 0);
    }

    // A dropped folder adds the files under it in path order, each entry keeping the
    // folder; its refused file is named in one box captioned with the folder's name, and
    // the add dialog moves to the folder that holds it.
    void dropAFolder()
    {
        CreateWindows();
        Haupt->show();
        Konfig.LastOpenDir = QStringLiteral("/somewhere/");
        QDir(work->path()).mkpath(QStringLiteral("Album/Disc 10"));
        QDir(work->path()).mkpath(QStringLiteral("Album/Disc 2"));
        const QString folder = work->filePath(QStringLiteral("Album"));
        const QStringList files{wave(QStringLiteral("Album/2 - x.wav")), wave(QStringLiteral("Album/10 - y.wav")),
                                wave(QStringLiteral("Album/Disc 2/1.wav")), wave(QStringLiteral("Album/Disc 10/1.wav"))};
        junk(QStringLiteral("Album/Disc 10/bad.wav"));
        drop({folder});
        QTRY_COMPARE(listed(), files);
        QTRY_COMPARE(boxes->boxes.size(), 1);
        QCOMPARE(folders(), QStringList(4, folder));
        QCOMPARE(boxes->boxes.first().text,
                 QStringLiteral("1 file in this folder was not added:\rDisc 10/bad.wav: Invalid wave file."));
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Album"));
        QCOMPARE(boxes->boxes.first().icon, MsgIcon::Warning);
        QCOMPARE(boxes->boxes.first().ownerAtCall, static_cast<QObject *>(Haupt));
        QCOMPARE(Konfig.LastOpenDir, work->path() + QLatin1Char('/'));
        QVERIFY(!Haupt->FormAdding->isVisible());
    }

    // A dropped folder's MP3 files follow the setting AddMp3InFolders: passed over while it
    // is off, checked and listed while it is on (x.mp3 holds a WAVE file).
    void droppedFolderFollowsTheMp3Setting_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void droppedFolderFollowsTheMp3Setting()
    {
        QFETCH(bool, on);
        CreateWindows();
        Haupt->show();
        QDir(work->path()).mkpath(QStringLiteral("Outputs"));
        const QString a = wave(QStringLiteral("Outputs/a.wav"));
        const QString x = wave(QStringLiteral("Outputs/x.mp3"));
        const QString y = wave(QStringLiteral("Outputs/y.wav"));  // listed after x.mp3 would be
        Konfig.AddMp3InFolders = on;
        drop({work->filePath(QStringLiteral("Outputs"))});
        QTRY_COMPARE(listed(), on ? (QStringList{a, x, y}) : (QStringList{a, y}));
        QVERIFY(boxes->boxes.isEmpty());
    }

    // The window shown while a folder is added: modal, with the folder and the count;
    // "&Stop", Esc and its close button stop the adding, which it forgets once ended.
    void addingWindow()
    {
        CreateWindows();
        Haupt->show();
        TFormAdding *adding = Haupt->FormAdding;
        int stops = 0;
        adding->BeginAdding(QStringLiteral("/music/Album"), [&] { ++stops; });
        QVERIFY(!adding->isVisible());
        adding->ShowAdding();
        QVERIFY(QTest::qWaitForWindowExposed(adding));
        QCOMPARE(adding->windowHandle()->title(), QStringLiteral("Adding files..."));
        QCOMPARE(adding->windowModality(), Qt::ApplicationModal);
        QCOMPARE(adding->LblFolder->text(), QStringLiteral("/music/Album"));
        QCOMPARE(adding->LblCount->text(), QStringLiteral("0 files added"));
        adding->SetAddedCount(1);
        QCOMPARE(adding->LblCount->text(), QStringLiteral("1 file added"));
        adding->SetAddedCount(4999);
        QCOMPARE(adding->LblCount->text(), QStringLiteral("4999 files added"));
        adding->BtnStop->click();
        QCOMPARE(stops, 1);
        QTest::keyClick(adding, Qt::Key_Escape);
        QCOMPARE(stops, 2);
        adding->close();
        QCOMPARE(stops, 3);
        adding->ShowAdding();
        adding->EndAdding();
        QVERIFY(!adding->isVisible());
        adding->BtnStop->click();
        QCOMPARE(stops, 3);
    }

    // Started as `sorvane-mp3 one.wav notwave.wav three.wav`: once the message loop runs,
    // the two WAVE files are listed in their order, the other gets the one box, captioned
    // with its name, and the add dialog's folder moves to theirs.
    void startedWithFiles()
    {
        Konfig.LastOpenDir = QStringLiteral("/somewhere/");
        const QString one = wave(QStringLiteral("one.wav"));
        const QString notWave = work->filePath(QStringLiteral("notwave.wav"));
        wavefixture::writeFile(notWave, QByteArray("RIFX") + QByteArray(60, '\0'));
        const QString three = wave(QStringLiteral("three.wav"));
        StartProgram({one, notWave, three});
        QVERIFY(Haupt->isVisible());
        QVERIFY(listed().isEmpty());  // added after start-up, not while the windows are made
        QTRY_COMPARE(listed(), (QStringList{one, three}));
        QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Invalid wave file.")});
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("notwave.wav"));
        QCOMPARE(boxes->boxes.first().icon, MsgIcon::Warning);
        QCOMPARE(boxes->boxes.first().ownerAtCall, static_cast<QObject *>(Haupt));
        QCOMPARE(Konfig.LastOpenDir, work->path() + QLatin1Char('/'));
        QCOMPARE(Haupt->BoxFiles->currentRow(), -1);
    }

    // A name that is no file gets the add dialog's error for a file it cannot open, and
    // the program starts all the same with the other files; a folder (given with its
    // "/") adds the files under it, each entry keeping the folder.
    void startedWithANameThatIsNoFileAndAFolder()
    {
        const QString missing = work->filePath(QStringLiteral("missing.wav"));
        QDir(work->path()).mkpath(QStringLiteral("Album/Disc 1"));
        const QString folder = work->filePath(QStringLiteral("Album"));
        const QString b = wave(QStringLiteral("Album/b.wav"));
        const QString a = wave(QStringLiteral("Album/Disc 1/a.wav"));
        const QString one = wave(QStringLiteral("one.wav"));
        StartProgram({missing, folder + QLatin1Char('/'), one});
        QTRY_COMPARE(listed(), (QStringList{b, a, one}));
        QCOMPARE(folders(), (QStringList{folder, folder, QString()}));
        QCOMPARE(boxes->boxes.size(), 1);
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Sorvane MP3"));
        QCOMPARE(boxes->boxes.first().icon, MsgIcon::Error);
        QVERIFY(boxes->boxes.first().text.startsWith(QStringLiteral("Cannot open file \"%1\".").arg(missing)));
        QCOMPARE(Konfig.LastOpenDir, work->path() + QLatin1Char('/'));
        QVERIFY(Haupt->isVisible());
    }

    // --help prints the usage and ends: no window (there is no display to open one on)
    // and no settings.
    void helpPrintsTheUsage()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config->filePath(QStringLiteral("help")));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        program.setProcessEnvironment(env);
        program.start(binDir + QStringLiteral("/sorvane-mp3"), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY2(out.startsWith(QStringLiteral("Usage: sorvane-mp3 [FILE...]\n")), qPrintable(out));
        QVERIFY(!QFileInfo::exists(config->filePath(QStringLiteral("help"))));
    }

    // The window system gets the bare captions as titles: nothing appended to them.
    void titlesAreTheBareCaptions()
    {
        CreateWindows();
        const QList<QPair<QWidget *, QString>> windows = {
            {Haupt, QStringLiteral("Sorvane MP3")}, {FormOptions, QStringLiteral("Options")},
            {FormAbout, QStringLiteral("About")}, {FormWavInfo, QStringLiteral("Wave Info")},
            {FormTagEditor, QStringLiteral("ID3 Editor")}, {FormProgress, QStringLiteral("Progress")},
            {Haupt->FormAdding, QStringLiteral("Adding files...")}};
        for (const auto &[window, caption] : windows) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY(window->windowHandle());
            QCOMPARE(window->windowHandle()->title(), caption);
            window->hide();
        }

        // A refusal box, shown by the window system's box handler.
        const platform::MessageBoxHandler recorder = platform::setMessageBoxHandler({});
        const platform::BrowseFolderHandler browse = platform::setBrowseFolderHandler({});
        platform::installUi();
        QString boxTitle;
        QString boxWindowTitle;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->windowHandle() || !box->isVisible())
                return;
            boxTitle = box->windowHandle()->title();
            boxWindowTitle = box->windowTitle();
            box->accept();
        });
        poll.start(20);
        Haupt->show();
        const QString notWave = work->filePath(QStringLiteral("notwave.wav"));
        wavefixture::writeFile(notWave, QByteArray("RIFX") + QByteArray(60, '\0'));
        Haupt->AddFiles({notWave});
        poll.stop();
        platform::setMessageBoxHandler(recorder);
        platform::setOpenFileHandler({});
        platform::setBrowseFolderHandler(browse);
        QCOMPARE(boxWindowTitle, QStringLiteral("notwave.wav"));
        QCOMPARE(boxTitle, QStringLiteral("notwave.wav"));
    }

    // At its first and smallest size the window is laid out as it always was: the list
    // box of paths without a header, the panels and buttons where they always stood.
    void firstSizeIsTheWindowOfOld()
    {
        CreateWindows();
        Haupt->show();
        QVERIFY(QTest::qWaitForWindowExposed(Haupt));
        QCOMPARE(Haupt->size(), QSize(337, 222));
        QCOMPARE(Haupt->minimumSize(), QSize(337, 222));
        const QList<QPair<QWidget *, QRect>> places = {
            {Haupt->Image1, QRect(1, 1, 335, 35)},         {Haupt->PanButtons, QRect(205, 16, 129, 201)},
            {Haupt->BtnEncode, QRect(12, 16, 105, 22)},    {Haupt->BtnQuit, QRect(12, 168, 105, 22)},
            {Haupt->PanTop, QRect(312, 2, 22, 10)},        {Haupt->BtnClose, QRect(12, 0, 10, 10)},
            {Haupt->PanLeft, QRect(5, 40, 196, 177)},      {Haupt->BoxFiles, QRect(8, 32, 177, 105)},
            {Haupt->BtnAddFile, QRect(8, 144, 73, 22)},    {Haupt->BtnFileInfo, QRect(88, 144, 17, 22)},
            {Haupt->BtnRemoveFile, QRect(112, 144, 73, 22)}};
        for (const auto &[widget, place] : places)
            QCOMPARE(widget->geometry(), place);
        QCOMPARE(Haupt->Image1->pixmap().size(), QSize(335, 35));
        QCOMPARE(Haupt->Label1->pos(), QPoint(8, 8));
        QCOMPARE(Haupt->Label2->pos(), QPoint(160, 16));
        QVERIFY(!Haupt->BoxFiles->isWide());
        QVERIFY(Haupt->BoxFiles->horizontalHeader()->isHidden());
        for (int column = 1; column < entrylist::EntryListModel::ColumnCount; ++column)
            QVERIFY(Haupt->BoxFiles->isColumnHidden(column));
        QCOMPARE(Haupt->BoxFiles->textElideMode(), Qt::ElideLeft);
        QCOMPARE(Haupt->BoxFiles->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(Haupt->ListBottom(), 177);
        // The grip lies over no control.
        QCOMPARE(Haupt->childAt(Haupt->Grip->geometry().center()), static_cast<QWidget *>(Haupt->Grip));
        for (QWidget *control : {static_cast<QWidget *>(Haupt->BtnQuit), static_cast<QWidget *>(Haupt->BtnRemoveFile)})
            QVERIFY(!QRect(control->mapTo(Haupt, QPoint()), control->size()).intersects(Haupt->Grip->geometry()));
    }

    // Larger, the list grows with the window and shows its columns under a header; the
    // buttons keep to the right and to the list's foot. Back at the first size it is the
    // list of old again.
    void largerWindowShowsTheColumns()
    {
        CreateWindows();
        Haupt->show();
        QVERIFY(QTest::qWaitForWindowExposed(Haupt));
        Haupt->Entries->Append(wave(QStringLiteral("one.wav")), QString(), {QStringLiteral("WAVE 16-bit 44.1 kHz stereo"), 4410, 44100});
        Haupt->resize(760, 420);
        QTRY_COMPARE(Haupt->size(), QSize(760, 420));
        const int dw = 760 - 337;
        const int dh = 420 - 222;
        QCOMPARE(Haupt->PanLeft->geometry(), QRect(5, 40, 196 + dw, 177 + dh));
        QCOMPARE(Haupt->BoxFiles->geometry(), QRect(8, 32, 177 + dw, 105 + dh));
        QCOMPARE(Haupt->PanButtons->geometry(), QRect(205 + dw, 16, 129, 201));
        QCOMPARE(Haupt->PanTop->geometry(), QRect(312 + dw, 2, 22, 10));
        QCOMPARE(Haupt->BtnAddFile->pos(), QPoint(8, 144 + dh));
        QCOMPARE(Haupt->BtnRemoveFile->pos(), QPoint(112, 144 + dh));
        QCOMPARE(Haupt->Image1->pixmap().width(), 335 + dw);
        QCOMPARE(Haupt->ListBottom(), 177 + dh);
        QVERIFY(Haupt->BoxFiles->isWide());
        QVERIFY(!Haupt->BoxFiles->horizontalHeader()->isHidden());
        for (int column = 0; column < entrylist::EntryListModel::ColumnCount; ++column) {
            QVERIFY(!Haupt->BoxFiles->isColumnHidden(column));
            QVERIFY(Haupt->BoxFiles->columnWidth(column) > 20);
        }
        QCOMPARE(Haupt->Grip->geometry(), QRect(760 - SizeGrip::Size - 1, 420 - SizeGrip::Size - 1, SizeGrip::Size, SizeGrip::Size));

        Haupt->resize(100, 100);  // no smaller than the first size
        QTRY_COMPARE(Haupt->size(), QSize(337, 222));
        QCOMPARE(Haupt->BoxFiles->geometry(), QRect(8, 32, 177, 105));
        QVERIFY(Haupt->BoxFiles->horizontalHeader()->isHidden());
        QVERIFY(Haupt->BoxFiles->isColumnHidden(entrylist::EntryListModel::StateColumn));
    }

    // The grip resizes the window, following the mouse where no window manager does it.
    void gripResizesTheWindow()
    {
        CreateWindows();
        Haupt->show();
        QVERIFY(QTest::qWaitForWindowExposed(Haupt));
        const QPoint corner = Haupt->Grip->rect().center();
        QTest::mousePress(Haupt->Grip, Qt::LeftButton, {}, corner);
        QMouseEvent move(QEvent::MouseMove, QPointF(corner + QPoint(200, 100)),
                         QPointF(Haupt->Grip->mapToGlobal(corner + QPoint(200, 100))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(Haupt->Grip, &move);
        QTest::mouseRelease(Haupt->Grip, Qt::LeftButton, {}, corner + QPoint(200, 100));
        QTRY_COMPARE(Haupt->size(), QSize(537, 322));
        QVERIFY(Haupt->BoxFiles->isWide());
    }

    // The size is kept with the settings when the window closes, and the next start opens
    // with it; a stored size below the first one opens at the first.
    void sizeIsRemembered_data()
    {
        QTest::addColumn<QSize>("left");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QSize>("opened");
        QTest::newRow("larger") << QSize(700, 400) << QByteArray("\"WindowWidth\"=dword:000002bc\n\"WindowHeight\"=dword:00000190\n")
                                << QSize(700, 400);
        QTest::newRow("first size") << QSize(337, 222)
                                    << QByteArray("\"WindowWidth\"=dword:00000151\n\"WindowHeight\"=dword:000000de\n")
                                    << QSize(337, 222);
    }
    void sizeIsRemembered()
    {
        QFETCH(QSize, left);
        QFETCH(QByteArray, stored);
        QFETCH(QSize, opened);
        CreateWindows();
        Haupt->show();
        Haupt->resize(left);
        QTRY_COMPARE(Haupt->size(), left);
        Haupt->BtnClose->click();
        QVERIFY(wavefixture::readFile(settingsFile(*config)).contains(stored));
        DestroyWindows();
        Konfig = TKonfig();
        CreateWindows();
        Haupt->show();
        QTRY_COMPARE(Haupt->size(), opened);
    }
    void storedSizeBelowTheFirstOpensAtTheFirst()
    {
        QDir().mkpath(config->filePath(QStringLiteral("Tavrix-Software")));
        wavefixture::writeFile(settingsFile(*config),
                               "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3]\r\n"
                               "\"Version\"=\"1.10\"\r\n\"Private\"=dword:00000000\r\n\"Copyright\"=dword:00000000\r\n"
                               "\"Original\"=dword:00000000\r\n\"ExistAction\"=dword:00000000\r\n\"Bitrate\"=dword:000000a0\r\n"
                               "\"OutputDir\"=\"/tmp/\"\r\n\"LastOpenDir\"=\"/tmp/\"\r\n"
                               "\"WindowWidth\"=dword:00000010\r\n\"WindowHeight\"=dword:00000300\r\n");
        CreateWindows();
        QVERIFY(boxes->boxes.isEmpty());
        Haupt->show();
        QTRY_COMPARE(Haupt->size(), QSize(337, 768));
    }

    // Each row's texts reach a screen reader: in the narrow list the name's cell names
    // the path and describes the whole row; wide, each cell gives its own text.
    void rowsReachAssistiveTechnology()
    {
        CreateWindows();
        Haupt->show();
        QVERIFY(QTest::qWaitForWindowExposed(Haupt));
        const entrylist::EntryId id = Haupt->Entries->Append(QStringLiteral("/music/Album/01 Intro.flac"), QStringLiteral("/music"),
                                                             {QStringLiteral("FLAC 24-bit 96 kHz stereo"), 96000 * 65, 96000});
        Haupt->Entries->SetState(id, entrylist::EntryState::Failed(QStringLiteral("Invalid wave file.")));
        Haupt->Entries->FlushStates();
        QCoreApplication::processEvents();  // the view lays its rows out
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(Haupt->BoxFiles);
        QVERIFY(list && list->tableInterface());
        QAccessibleInterface *name = list->tableInterface()->cellAt(0, 0);
        QVERIFY(name);
        QCOMPARE(name->text(QAccessible::Name), QStringLiteral("/music/Album/01 Intro.flac"));
        QCOMPARE(name->text(QAccessible::Description),
                 QStringLiteral("01 Intro.flac, FLAC 24-bit 96 kHz stereo, 1:05, Failed: Invalid wave file."));

        Haupt->resize(760, 420);
        QTRY_VERIFY(Haupt->BoxFiles->isWide());
        QCoreApplication::processEvents();
        QStringList cells;
        for (int column = 0; column < 4; ++column) {
            QAccessibleInterface *cell = list->tableInterface()->cellAt(0, column);
            QVERIFY(cell);
            cells << cell->text(QAccessible::Name);
        }
        QCOMPARE(cells, (QStringList{QStringLiteral("/music/Album/01 Intro.flac"), QStringLiteral("FLAC 24-bit 96 kHz stereo"),
                                     QStringLiteral("1:05"), QStringLiteral("Failed: Invalid wave file.")}));
    }

    // A run marks each row: done with its MP3's size, skipped with why, failed with the
    // words of its box but the path they begin with; the states stay after the run and go
    // when the list changes.
    void aRunMarksEachRow()
    {
        CreateWindows();
        Haupt->show();
        Konfig.OutputBesideInput = true;
        Konfig.ExistAction = 1;  // skip
        wavefixture::writeFile(work->filePath(QStringLiteral("one.mp3")), "earlier");
        const QString one = wave(QStringLiteral("one.wav"), 44100);
        const QString two = wave(QStringLiteral("two.wav"), 44100);
        const QString three = wave(QStringLiteral("three.mp3"), 44100);  // a WAVE file: its MP3 would be itself
        chooseFiles({one, two, three});
        Haupt->BtnAddFile->click();
        QCOMPARE(Haupt->Entries->index(0, entrylist::EntryListModel::KindColumn).data().toString(),
                 QStringLiteral("WAVE 16-bit 44.1 kHz stereo"));
        QCOMPARE(Haupt->Entries->index(1, entrylist::EntryListModel::LengthColumn).data().toString(), QStringLiteral("0:01"));
        Haupt->BtnEncode->click();
        const auto stateText = [](int row) {
            return Haupt->Entries->index(row, entrylist::EntryListModel::StateColumn).data().toString();
        };
        QTRY_VERIFY(!Haupt->Entries->StatesPending());
        QCOMPARE(stateText(0), QStringLiteral("Skipped: The output file exists."));
        QCOMPARE(stateText(2), QStringLiteral("Failed: The output file would overwrite the input file."));
        QCOMPARE(boxes->texts().first(), three + QStringLiteral(":\rThe output file would overwrite the input file."));
        const qint64 size = QFileInfo(work->filePath(QStringLiteral("two.mp3"))).size();
        QVERIFY(size > 0);
        QCOMPARE(Haupt->Entries->StateAt(1).What, entrylist::State::Done);
        QCOMPARE(Haupt->Entries->StateAt(1).Bytes, size);
        QCOMPARE(stateText(1), QStringLiteral("Done, ") + entrylist::SizeText(size));
        QCOMPARE(Haupt->EntryIndexOf(Haupt->EntryIdAt(1)), 1);

        chooseFiles({two});
        Haupt->BtnAddFile->click();
        QCOMPARE(stateText(1), QString());
        QCOMPARE(Haupt->Entries->StateAt(0).What, entrylist::State::None);
    }

    void escWithoutABatchDoesNothing()
    {
        CreateWindows();
        Haupt->show();
        QTest::keyClick(Haupt, Qt::Key_Escape);
        QVERIFY(boxes->boxes.isEmpty());
        QVERIFY(Haupt->isVisible());
    }

    // During a batch the close button is refused and Esc asks to abort; the batch goes
    // on. Afterwards the same button closes the window and saves the settings.
    void closeAndEscDuringABatch()
    {
        CreateWindows();
        Haupt->show();
        QTemporaryDir out;
        Konfig.OutputDir = out.path();
        Konfig.Bitrate = 192;
        Haupt->Entries->Append(wave(QStringLiteral("one.wav"), 44100), QString());
        Haupt->Entries->Append(wave(QStringLiteral("two.wav"), 44100), QString());

        bool poked = false;
        boxes->answers = {MsgAnswer::No};  // "Abort encoding ?" answered No
        QTimer::singleShot(0, Haupt, [&] {
            poked = true;
            QVERIFY(IsEncoding);
            Haupt->BtnClose->click();
            QTest::keyClick(Haupt, Qt::Key_Escape);
        });
        Haupt->BtnEncode->click();
        QVERIFY(poked);
        QVERIFY(!IsEncoding);
        QCOMPARE(boxes->texts(), (QStringList{QStringLiteral("Encoding in progress."),
                                              QStringLiteral("Abort encoding ?"),
                                              QStringLiteral("Done.\r2 files have been encoded successfully.\r")}));
        QCOMPARE(boxes->boxes.at(0).ownerAtCall, static_cast<QObject *>(Haupt));
        QCOMPARE(boxes->boxes.at(1).ownerAtCall, static_cast<QObject *>(FormProgress));
        QVERIFY(Haupt->isVisible());
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("one.mp3"))));
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("two.mp3"))));
        QVERIFY(Haupt->PanLeft->isEnabled());
        QVERIFY(Haupt->PanButtons->isEnabled());

        Haupt->BtnClose->click();
        QVERIFY(!Haupt->isVisible());
        const QByteArray saved = wavefixture::readFile(settingsFile(*config));
        QVERIFY(saved.contains("\"Bitrate\"=dword:000000c0"));
        QVERIFY(saved.contains(QString(QStringLiteral("\"OutputDir\"=\"") + out.path() + QStringLiteral("/\"")).toUtf8()));
    }

    void escDuringABatchAbortsOnYes()
    {
        CreateWindows();
        Haupt->show();
        QTemporaryDir out;
        Konfig.OutputDir = out.path();
        for (const char *name : {"one.wav", "two.wav", "three.wav"})
            Haupt->Entries->Append(wave(QString::fromLatin1(name), 44100), QString());
        boxes->answers = {MsgAnswer::Yes};
        QTimer::singleShot(0, Haupt, [&] { QTest::keyClick(Haupt, Qt::Key_Escape); });
        Haupt->BtnEncode->click();
        QCOMPARE(boxes->texts().last(), QStringLiteral("Aborted.\r"));
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("two.mp3"))));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_app_ui_main.moc"
