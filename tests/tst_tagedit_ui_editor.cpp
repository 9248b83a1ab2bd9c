// The ID3 editor window: its controls, its two states, the open dialog, the three failure
// boxes, and what Open, Save, Remove and Close do to the file and the fields.
#include "UTagEdit.h"
#include "file.h"
#include "flatbutton.h"
#include "id3fixture.h"
#include "messageboxrecorder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

using platform::MessageBoxRecorder;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::OpenFileOptions;
using platform::OpenFileResult;

namespace {

// Scripts the open dialog: each call takes the next path ("" cancels) and records the
// options it was shown with.
struct ScriptedOpenDialog {
    // Used up from the front. Once the list is empty, further calls act as a cancel, so a test
    // need not script clicks it expects to be cancelled.
    QStringList picks;
    // Returned with every result, cancelled ones included, as the filter the user left selected.
    int chosenFilter = 1;
    QList<OpenFileOptions> shown;
    QList<QObject *> owners;
    // The handler that was installed before this object, put back by the destructor. Objects that
    // overlap must therefore end in reverse order, as locals in one scope do.
    platform::OpenFileHandler previous;

    ScriptedOpenDialog()
    {
        // The handler keeps a pointer to this object and writes into its lists, so the object has
        // to stay alive, at the same address, until the destructor takes the handler out.
        previous = platform::setOpenFileHandler([this](QObject *owner, const OpenFileOptions &options) {
            shown << options;
            owners << owner;
            OpenFileResult result;
            // takeFirst() must not be called on an empty list, hence the check; the null string
            // that replaces it is empty too and so counts as a cancel.
            const QString pick = picks.isEmpty() ? QString() : picks.takeFirst();
            result.accepted = !pick.isEmpty();
            if (result.accepted)
                result.files << pick;
            result.filterIndex = chosenFilter;
            return result;
        });
    }
    ~ScriptedOpenDialog() { platform::setOpenFileHandler(previous); }
};

QByteArray audio(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 53 + 5) % 241);
    return bytes;
}

// Lays out an ID3v1 tag: 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes, with the year at offset 93 and
// the genre in the last byte. leftJustified() pads but does not cut here, so a title over 30 bytes
// would push the later fields out of place.
QByteArray tagBytes(const QByteArray &title, int genre)
{
    return "TAG" + title.leftJustified(30, '\0') + QByteArray("Artist").leftJustified(30, '\0')
         + QByteArray("Album").leftJustified(30, '\0') + "1999" + QByteArray("Comment").leftJustified(30, '\0')
         + char(genre);
}

}  // namespace

// QtTest runs init() and cleanup() around each test and each data row, so every one gets a new
// editor. The temporary directory is shared by all of them, which is why the tests give their
// files different names.
class TestTagEditor : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QStringList immutable;  // files made read-only with chattr, released in cleanup()
    // Owned by the fixture: made in init(), deleted and set back to null in cleanup().
    TFormTagEditor *editor = nullptr;

    // Creates the file or replaces its contents. A failure ends the whole program through
    // qFatal(), since a test that ran on a broken fixture would report nonsense.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }
    // Gives a marker text instead of an empty array when the file cannot be opened, so that a lost
    // file is not mistaken for an emptied one.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Makes the file unwritable even for root (who ignores the permission bits): the
    // immutable attribute then. False when neither works here.
    bool makeReadOnly(const QString &path)
    {
        if (geteuid() == 0) {
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
                return false;
            // Noted only once chattr has succeeded, so cleanup() undoes just what was really set.
            // An immutable file could not be deleted along with the temporary directory.
            immutable << path;
        } else {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        // The probe decides the result, whichever way was tried: the outcome of setPermissions()
        // is not looked at. ReadWrite does not truncate, so the fixture keeps its bytes even if
        // the open succeeds.
        QFile probe(path);
        return !probe.open(QIODevice::ReadWrite);
    }
    void click(platform::FlatButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Expects exactly one box since the recorder was made or last cleared, so a test that provokes
    // several has to clear it in between. A failed QCOMPARE returns from this helper only; the
    // calling test is marked as failed but runs on. The size check comes first because first()
    // needs an element.
    void checkBox(const MessageBoxRecorder &boxes, const QString &text)
    {
        QCOMPARE(boxes.boxes.size(), 1);
        const platform::RecordedBox &box = boxes.boxes.first();
        QCOMPARE(box.text, text);
        QCOMPARE(box.title, QStringLiteral("Sorvane MP3"));
        QCOMPARE(box.icon, MsgIcon::Error);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.ownerAtCall, static_cast<QObject *>(editor));
    }
    // The genre is an index in the combo box, where -1 means nothing is selected. The callers pass
    // -1 or 0, because a tag that fails to load leaves the first entry selected.
    void checkEmptyFields(int genre)
    {
        for (QLineEdit *edit : {editor->EdTitle, editor->EdArtist, editor->EdAlbum, editor->EdYear, editor->EdComment})
            QCOMPARE(edit->text(), QString());
        QCOMPARE(editor->ComboGenre->currentIndex(), genre);
    }

private slots:
    void init()
    {
        // Set before the editor is built, so that settings looked up through this variable come
        // from the temporary directory and not from the user's own configuration.
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
        editor = new TFormTagEditor;
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
    }
    // QtTest calls this after a failed or skipped test as well, so the immutable attribute does
    // not outlive the test that set it.
    void cleanup()
    {
        delete editor;
        editor = nullptr;
        for (const QString &path : std::as_const(immutable))
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        immutable.clear();
    }

    void window()
    {
        QCOMPARE(editor->windowTitle(), QStringLiteral("ID3 Editor"));
        QCOMPARE(editor->size(), QSize(353, 243));
        QVERIFY(editor->windowFlags().testFlag(Qt::Tool));
        QCOMPARE(editor->palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(editor->GroupBox1->title(), QStringLiteral("File"));
        QCOMPARE(editor->GroupBox2->title(), QStringLiteral("ID3v1"));
        QVERIFY(!editor->ComboGenre->isEditable());
        // 115 entries give the indexes 0 to 114. The spelling "Bebob" at index 84 is pinned as it
        // stands, and loadChangeSaveRemove() looks for the same text.
        QCOMPARE(editor->ComboGenre->count(), 115);
        QCOMPARE(editor->ComboGenre->itemText(84), QStringLiteral("Bebob"));
        QVERIFY(editor->EdFile->isReadOnly());
        for (QLabel *label : {editor->Label1, editor->Label2, editor->Label3, editor->Label4, editor->Label5, editor->Label6})
            QCOMPARE(label->font().pixelSize(), 11);
    }

    // One row per control, found by its object name. The places are relative to the parent widget,
    // so controls in different group boxes can have the same coordinates. A size of -1 by -1 means
    // that only the position is compared.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");  // 0: not a length-limited edit
        QTest::newRow("BtnOpen") << "BtnOpen" << QRect(160, 16, 49, 22) << "&Open" << 0;
        QTest::newRow("BtnSave") << "BtnSave" << QRect(216, 16, 49, 22) << "&Save" << 0;
        QTest::newRow("EdFile") << "EdFile" << QRect(8, 16, 145, 21) << "(none)" << 0;
        QTest::newRow("BtnRemove") << "BtnRemove" << QRect(272, 16, 73, 22) << "&Remove ID3" << 0;
        QTest::newRow("BtnClose") << "BtnClose" << QRect(136, 216, 81, 22) << "&Close" << 0;
        QTest::newRow("Label1") << "Label1" << QRect(32, 20, -1, -1) << "Title:" << 0;
        QTest::newRow("Label2") << "Label2" << QRect(31, 46, -1, -1) << "Artist:" << 0;
        QTest::newRow("Label3") << "Label3" << QRect(24, 72, -1, -1) << "Album:" << 0;
        QTest::newRow("Label4") << "Label4" << QRect(8, 128, -1, -1) << "Comment:" << 0;
        QTest::newRow("Label5") << "Label5" << QRect(32, 100, -1, -1) << "Year:" << 0;
        QTest::newRow("Label6") << "Label6" << QRect(112, 100, -1, -1) << "Genre:" << 0;
        QTest::newRow("EdTitle") << "EdTitle" << QRect(64, 16, 193, 21) << "" << 30;
        QTest::newRow("EdArtist") << "EdArtist" << QRect(64, 42, 193, 21) << "" << 30;
        QTest::newRow("EdAlbum") << "EdAlbum" << QRect(64, 68, 193, 21) << "" << 30;
        QTest::newRow("EdComment") << "EdComment" << QRect(64, 124, 193, 21) << "" << 30;
        QTest::newRow("EdYear") << "EdYear" << QRect(64, 96, 33, 21) << "" << 4;
        QTest::newRow("ComboGenre") << "ComboGenre" << QRect(152, 96, 105, 21) << "" << 0;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        auto *widget = editor->findChild<QWidget *>(name);
        QVERIFY(widget);
        if (place.width() < 0)
            QCOMPARE(widget->pos(), place.topLeft());
        else
            QCOMPARE(widget->geometry(), place);
        // The casts choose the check that suits the kind of widget. A combo box matches none of
        // them, so the text given in the ComboGenre row is not compared.
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            QCOMPARE(button->text(), text);
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), text);
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            QCOMPARE(edit->text(), text);
            QVERIFY(!edit->accessibleName().isEmpty());
            if (maxLength > 0)
                QCOMPARE(edit->maxLength(), maxLength);
        }
        // A label may do without an accessible name, since its text is already what a screen
        // reader reads; the other controls need one.
        QVERIFY(!widget->accessibleName().isEmpty() || qobject_cast<QLabel *>(widget));
    }

    void tabOrder()
    {
        QWidget *expected[] = {editor->EdFile, editor->EdTitle, editor->EdArtist, editor->EdAlbum,
                               editor->EdComment, editor->EdYear, editor->ComboGenre};
        QWidget *w = editor->EdFile;
        for (QWidget *next : expected) {
            // The focus chain also holds widgets that Tab skips, such as labels, so these are
            // passed over. Any other Tab stop between two expected fields, a button for instance,
            // would be found here and fail the comparison.
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
            QCOMPARE(w, next);
            // Steps off the widget just matched; without this the next round would find the same
            // one again.
            w = w->nextInFocusChain();
        }
    }

    void typingIsLimited()
    {
        // Typed key by key so that the edit's own limit does the cutting: of 35 characters the
        // first 30 stay, and of "198765" the first four.
        QTest::keyClicks(editor->EdTitle, QString(35, 'x'));
        QCOMPARE(editor->EdTitle->text(), QString(30, 'x'));
        QTest::keyClicks(editor->EdYear, QStringLiteral("198765"));
        QCOMPARE(editor->EdYear->text(), QStringLiteral("1987"));
    }

    // Each showing starts without a file, with empty fields, no genre and no focused control.
    void showingStartsAfresh()
    {
        ScriptedOpenDialog dialog;
        dialog.picks << write("shown.mp3", audio(300) + tagBytes("Shown", 3));
        click(editor->BtnOpen);
        QCOMPARE(editor->EdTitle->text(), QStringLiteral("Shown"));
        // Puts the focus in a field first, so that a focus left over from this showing would be
        // noticed in the next one.
        editor->EdArtist->setFocus();
        // Queued before ShowModal(), which does not return until the window is closed. The click
        // is delivered by the event loop that runs meanwhile.
        QTimer::singleShot(0, editor, [this] { click(editor->BtnClose); });
        QCOMPARE(editor->ShowModal(), int(platform::Form::mrCancel));
        QVERIFY(editor->isHidden());

        editor->show();
        // Without an active window focusWidget() is null, and the focus check below would pass
        // without having tested anything.
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QVERIFY(!editor->FileLoaded);
        QCOMPARE(editor->EdFile->text(), QStringLiteral("(none)"));
        checkEmptyFields(-1);
        // The tag buffer is a global that outlives a showing, so it has to be compared with a
        // blank one in addition to the fields.
        QCOMPARE(tagedit::TagBody, tagedit::TTagBody{});
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(!focused || focused == editor, focused ? qPrintable(focused->objectName()) : "");
    }

    void openDialog()
    {
        ScriptedOpenDialog dialog;
        // Both results report filter 2, so the second showing would start on it if the editor
        // remembered the choice.
        dialog.chosenFilter = 2;
        dialog.picks << write("first.mp3", audio(10)) << QString();
        click(editor->BtnOpen);
        click(editor->BtnOpen);
        QCOMPARE(dialog.shown.size(), 2);
        for (const OpenFileOptions &options : std::as_const(dialog.shown)) {
            QCOMPARE(options.filter, QStringLiteral("MP3 files|*.mp3;*.mp2|All files|*.*"));
            QCOMPARE(options.defaultExtension, QStringLiteral("mp3"));
            QCOMPARE(options.filterIndex, 1);  // even though "All files" was chosen last time
            QVERIFY(!options.multiSelect);
            QVERIFY(options.fileMustExist);
            QVERIFY(options.pathMustExist);
            QVERIFY(options.title.isEmpty());
        }
        QCOMPARE(dialog.owners.first(), static_cast<QObject *>(editor));
    }

    void loadChangeSaveRemove()
    {
        MessageBoxRecorder boxes;
        ScriptedOpenDialog dialog;
        const QByteArray sound = audio(1500);
        const QString path = write("song.mp3", sound + tagBytes("Song", 84));
        dialog.picks << path;
        click(editor->BtnOpen);
        QVERIFY(editor->FileLoaded);
        QCOMPARE(editor->EdFile->text(), path);
        QCOMPARE(editor->EdTitle->text(), QStringLiteral("Song"));
        QCOMPARE(editor->EdYear->text(), QStringLiteral("1999"));
        QCOMPARE(editor->ComboGenre->currentText(), QStringLiteral("Bebob"));

        // Emptied first because keyClicks() inserts at the cursor and would otherwise add to
        // "Song".
        editor->EdTitle->clear();
        QTest::keyClicks(editor->EdTitle, QStringLiteral("Renamed"));
        editor->ComboGenre->setCurrentIndex(editor->ComboGenre->findText(QStringLiteral("Folklore")));
        click(editor->BtnSave);
        QByteArray saved = read(path);
        QCOMPARE(saved.size(), sound.size() + 128);
        QCOMPARE(saved.left(sound.size()), sound);
        // Offset 3 skips "TAG". The explicit length of 8 brings the zero after the name into the
        // comparison, which proves that the field ends there and is padded.
        QCOMPARE(saved.mid(sound.size() + 3, 8), QByteArray("Renamed\0", 8));
        QCOMPARE(int(uchar(saved.at(saved.size() - 1))), 114);
        QCOMPARE(editor->EdTitle->text(), QStringLiteral("Renamed"));

        click(editor->BtnRemove);
        QCOMPARE(read(path), sound);
        checkEmptyFields(-1);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // A file with an ID3v2 tag made by eyeD3 or mid3v2: the year typed and saved reaches
    // both tags, the untouched title (Japanese, or longer than the edit) stays whole in the
    // ID3v2 tag, and Remove leaves the bytes lame wrote.
    void id3v2TagKeptInStep_data()
    {
        // The shown title is the ID3v1 one where both tags exist, and the first 30 characters of
        // the ID3v2 one where it stands alone. The year lives in TYER in version 2.3 and in TDRC
        // in version 2.4.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("id3v2Title");
        QTest::addColumn<QString>("yearFrame");
        QTest::newRow("2.3 and ID3v1") << "2.3 both" << "Tokyo no Yoru" << QStringLiteral("東京の夜") << "TYER";
        QTest::newRow("2.4 only") << "2.4 only" << id3fixture::LongTitle.left(30) << id3fixture::LongTitle << "TDRC";
    }
    void id3v2TagKeptInStep()
    {
        QFETCH(QString, kind);
        QFETCH(QString, shownTitle);
        QFETCH(QString, id3v2Title);
        QFETCH(QString, yearFrame);
        const QString missing = id3fixture::missingTool();
        // A missing tool fails the test instead of skipping it.
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" is missing: run tools/install-deps.sh")));
        const QByteArray plain = id3fixture::makeMp3(dir.path());
        const QString path = write(QStringLiteral("id3v2.mp3"), plain);
        QVERIFY(kind == QLatin1String("2.3 both") ? id3fixture::tagBoth23(path) : id3fixture::tagOnly24(path));
        // Read before the save, to show afterwards that the save did not convert the tag to
        // another version.
        const QString version = id3fixture::readId3v2(path).value("version").toString();

        MessageBoxRecorder boxes;
        ScriptedOpenDialog dialog;
        dialog.picks << path;
        click(editor->BtnOpen);
        QCOMPARE(editor->EdTitle->text(), shownTitle);
        editor->EdYear->clear();
        QTest::keyClicks(editor->EdYear, QStringLiteral("2024"));
        click(editor->BtnSave);
        QVERIFY(boxes.boxes.isEmpty());

        const QByteArray saved = read(path);
        // The year starts at 3 + 3 * 30 = 93 within the last 128 bytes. In the "2.4 only" row
        // there was no ID3v1 tag before, so the save has to have added it.
        QCOMPARE(saved.right(128).mid(93, 4), QByteArray("2024"));
        QCOMPARE(saved.right(128).mid(3, 30), shownTitle.toLatin1().leftJustified(30, '\0'));
        const QJsonObject tag = id3fixture::readId3v2(path);
        QCOMPARE(tag.value("version").toString(), version);
        const QJsonObject frames = tag.value("frames").toObject();
        // The tool's reader prints a frame's text as a list, so the brackets and quotes belong to
        // the expected value and also show that there is just one entry.
        QCOMPARE(frames.value("TIT2").toObject().value("text").toString(), "['" + id3v2Title + "']");
        QCOMPARE(frames.value(yearFrame).toObject().value("text").toString(), QStringLiteral("['2024']"));

        click(editor->BtnRemove);
        // Compared with the bytes from before any tagging, so both the tag at the front and the
        // one at the end must be gone.
        QVERIFY(read(path) == plain);
        checkEmptyFields(-1);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void loadUntaggedThenSave()
    {
        ScriptedOpenDialog dialog;
        const QByteArray sound = audio(640);
        const QString path = write("plain.mp3", sound);
        dialog.picks << path;
        click(editor->BtnOpen);
        QCOMPARE(editor->EdFile->text(), path);
        checkEmptyFields(-1);
        QTest::keyClicks(editor->EdComment, QStringLiteral("new"));
        click(editor->BtnSave);
        const QByteArray saved = read(path);
        QCOMPARE(saved.size(), sound.size() + 128);
        QCOMPARE(saved.mid(sound.size(), 3), QByteArray("TAG"));
        // No genre selected is index -1, which ends up in the tag's single genre byte as 255.
        QCOMPARE(int(uchar(saved.at(saved.size() - 1))), 255);
    }

    // Cancelling the dialog drops the file but not the fields; Save then does nothing.
    void cancelWhileLoaded()
    {
        MessageBoxRecorder boxes;
        ScriptedOpenDialog dialog;
        const QByteArray content = audio(300) + tagBytes("Kept", 1);
        const QString path = write("cancel.mp3", content);
        dialog.picks << path << QString();
        click(editor->BtnOpen);
        click(editor->BtnOpen);
        QVERIFY(!editor->FileLoaded);
        QCOMPARE(editor->EdFile->text(), QStringLiteral("(none)"));
        QCOMPARE(editor->EdTitle->text(), QStringLiteral("Kept"));
        // Gives Save something it could write, so that the unchanged file shows the click was
        // ignored and not merely that nothing differed.
        QTest::keyClicks(editor->EdTitle, QStringLiteral(" edited"));
        click(editor->BtnSave);
        QCOMPARE(read(path), content);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // Remove without a file shows the buffer again, dropping unsaved edits.
    void removeWithoutFile()
    {
        MessageBoxRecorder boxes;
        ScriptedOpenDialog dialog;
        dialog.picks << write("buffer.mp3", audio(300) + tagBytes("Buffered", 5)) << QString();
        click(editor->BtnOpen);
        click(editor->BtnOpen);  // cancelled: no file, the buffer keeps the tag
        editor->EdTitle->setText(QStringLiteral("Unsaved"));
        click(editor->BtnRemove);
        QCOMPARE(editor->EdTitle->text(), QStringLiteral("Buffered"));
        // The title comes back from the buffer but the genre does not: the tag held 5, and yet no
        // entry is selected.
        QCOMPARE(editor->ComboGenre->currentIndex(), -1);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // Another open that shares nothing: Open fails but the file stays the target.
    void lockedFile()
    {
        MessageBoxRecorder boxes;
        ScriptedOpenDialog dialog;
        const QByteArray content = audio(300) + tagBytes("Locked", 2);
        const QString path = write("locked.mp3", content);
        // Held open across both clicks, so that the load and the save each meet the lock.
        platform::File other = platform::File::open(path, platform::Access::Read, platform::Share::Exclusive);
        dialog.picks << path;
        click(editor->BtnOpen);
        checkBox(boxes, QStringLiteral("Can't load ID3-tag."));
        // The path is kept after the failed load, and that is why the Save below tries to write
        // and shows its own box instead of doing nothing.
        QVERIFY(editor->FileLoaded);
        QCOMPARE(editor->EdFile->text(), path);

        boxes.boxes.clear();
        click(editor->BtnSave);
        checkBox(boxes, QStringLiteral("Can't save ID3-tag."));
        other.close();
        QCOMPARE(read(path), content);
    }

    // An ID3v2 tag that Save cannot rewrite safely: a box says why, as a refusal, and the
    // file stays byte for byte.
    void refusedSaveSaysWhy()
    {
        MessageBoxRecorder boxes;
        ScriptedOpenDialog dialog;
        // TIT2 is sound: a 10-byte header and 4 bytes of content, 14 in all. TPE1 claims 0x01f4 =
        // 500 bytes but has 2. The explicit lengths are needed because the literals contain zero
        // bytes.
        const QByteArray frames = QByteArray("TIT2\0\0\0\x04\0\0\0Old", 14) + QByteArray("TPE1\0\0\x01\xf4\0\0\0x", 12);
        // The header gives a tag size of 0x40 = 64 after its own 10 bytes, so the frames are
        // padded to 64. TPE1 then starts at 10 + 14 = 24, the byte named in the message.
        const QByteArray content = QByteArray("ID3\x03\0\0\0\0\0\x40", 10) + frames + QByteArray(64 - frames.size(), '\0')
                                 + audio(300);
        const QString path = write("refused.mp3", content);
        dialog.picks << path;
        click(editor->BtnOpen);
        // Loading tolerates the bad frame; only the save refuses it.
        QVERIFY(boxes.boxes.isEmpty());
        editor->EdTitle->setText(QStringLiteral("New"));
        click(editor->BtnSave);
        QCOMPARE(boxes.boxes.size(), 1);
        const platform::RecordedBox &box = boxes.boxes.first();
        QCOMPARE(box.text, QStringLiteral("Can't save ID3-tag.\rThe frame TPE1 at byte 24 runs past the tag's end.\r"
                                          "The file has not been changed."));
        QCOMPARE(box.title, QStringLiteral("Sorvane MP3"));
        // A refusal is a warning, whereas checkBox() expects an error icon, so the box is checked
        // field by field here.
        QCOMPARE(box.icon, MsgIcon::Warning);
        QCOMPARE(box.buttons, MsgButtons::Ok);
        QCOMPARE(box.ownerAtCall, static_cast<QObject *>(editor));
        QCOMPARE(read(path), content);
    }

    void readOnlyFile_data()
    {
        QTest::addColumn<bool>("tagged");
        QTest::newRow("with tag") << true;
        QTest::newRow("without tag") << false;
    }
    void readOnlyFile()
    {
        QFETCH(bool, tagged);
        MessageBoxRecorder boxes;
        ScriptedOpenDialog dialog;
        const QByteArray content = audio(300) + (tagged ? tagBytes("Read only", 7) : QByteArray());
        // The flag makes the names readonly1.mp3 and readonly0.mp3. With one shared name the
        // second row could not write its fixture, since a file whose permission bits were taken
        // away stays that way.
        const QString path = write(QStringLiteral("readonly%1.mp3").arg(tagged), content);
        if (!makeReadOnly(path))
            QSKIP("no way to make a file unwritable here");
        dialog.picks << path;
        click(editor->BtnOpen);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(editor->EdTitle->text(), tagged ? QStringLiteral("Read only") : QString());

        click(editor->BtnSave);
        checkBox(boxes, QStringLiteral("Can't save ID3-tag."));
        boxes.boxes.clear();
        click(editor->BtnRemove);
        // Without a tag Remove has nothing to cut, so it does not fail even on a file that cannot
        // be written.
        if (tagged)
            checkBox(boxes, QStringLiteral("Can't remove ID3-tag."));
        else
            QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(read(path), content);
    }

    // A short file that begins with "TAG" counts as tagged but cannot be read or cut.
    void shortTaggedFile()
    {
        MessageBoxRecorder boxes;
        ScriptedOpenDialog dialog;
        // 3 + 40 = 43 bytes, fewer than the 128 of a whole tag.
        const QByteArray content = "TAG" + audio(40);
        const QString path = write("short.mp3", content);
        dialog.picks << path;
        click(editor->BtnOpen);
        checkBox(boxes, QStringLiteral("Can't load ID3-tag."));
        // The failed load empties the fields but selects genre 0, unlike an untagged file, which
        // leaves -1.
        checkEmptyFields(0);
        boxes.boxes.clear();
        click(editor->BtnRemove);
        checkBox(boxes, QStringLiteral("Can't remove ID3-tag."));
        QCOMPARE(read(path), content);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTagEditor)
#include "tst_tagedit_ui_editor.moc"
