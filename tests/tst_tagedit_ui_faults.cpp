// The tag editor when another program cuts its file short, or removes it, between Open
// and Save or Remove, and with a pipe in a file's place. A save appends its tag after whatever is left, or fails with its
// box and writes nothing; a remove cuts only a tag that is still there. The bytes that
// are left of the file are never changed.
#include "UTagEdit.h"
#include "faultfixture.h"
#include "flatbutton.h"
#include "messageboxrecorder.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using platform::MessageBoxRecorder;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::OpenFileOptions;
using platform::OpenFileResult;

namespace {

// Answers the open dialog with one file.
class PickFile {
public:
    explicit PickFile(const QString &path)
    {
        previous_ = platform::setOpenFileHandler([path](QObject *, const OpenFileOptions &) {
            OpenFileResult result;
            result.accepted = true;
            result.files << path;
            return result;
        });
    }
    ~PickFile() { platform::setOpenFileHandler(previous_); }

private:
    platform::OpenFileHandler previous_;
};

QByteArray audio(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 11) % 251);
    return bytes;
}

// An ID3v1.1 tag with a track number, as most files carry it.
QByteArray tagBytes(const QByteArray &title, int genre, int track)
{
    QByteArray comment = QByteArray("Comment").leftJustified(29, '\0') + char(track);
    return "TAG" + title.leftJustified(30, '\0') + QByteArray("Artist").leftJustified(30, '\0')
         + QByteArray("Album").leftJustified(30, '\0') + "1999" + comment + char(genre);
}

constexpr int AudioBytes = 1500;
const QByteArray OldTag = tagBytes("Song", 84, 7);
// The tag a save writes after the title was changed: the track number kept.
const QByteArray NewTag = tagBytes("Renamed", 84, 7);

}  // namespace

class TestTagEditorFaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TFormTagEditor *editor_ = nullptr;

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void init()
    {
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toLocal8Bit());
        editor_ = new TFormTagEditor;
        editor_->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor_));
    }
    void cleanup()
    {
        delete editor_;
        editor_ = nullptr;
    }

    void cutBetweenOpenAndSave_data()
    {
        QTest::addColumn<int>("audioBytes");  // before the tag, when the file was opened
        QTest::addColumn<int>("cutTo");       // -1: the file is removed
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");     // empty when none

        const int whole = AudioBytes + 128;
        QTest::newRow("tag cut off, save") << AudioBytes << AudioBytes << "save" << "";
        QTest::newRow("cut inside the tag, save") << AudioBytes << whole - 60 << "save" << "";
        QTest::newRow("cut inside the audio, save") << AudioBytes << 700 << "save" << "";
        QTest::newRow("emptied, save") << AudioBytes << 0 << "save" << "";
        QTest::newRow("removed, save") << AudioBytes << -1 << "save" << "Can't save ID3-tag.";
        // A file that was all tag, cut to fewer than 128 bytes that begin with "TAG": it
        // counts as tagged, but its tag cannot be positioned.
        QTest::newRow("a tag-only file cut short, save") << 0 << 50 << "save" << "Can't save ID3-tag.";

        QTest::newRow("tag cut off, remove") << AudioBytes << AudioBytes << "remove" << "";
        QTest::newRow("cut inside the tag, remove") << AudioBytes << whole - 60 << "remove" << "";
        QTest::newRow("emptied, remove") << AudioBytes << 0 << "remove" << "";
        QTest::newRow("removed, remove") << AudioBytes << -1 << "remove" << "Can't remove ID3-tag.";
        QTest::newRow("a tag-only file cut short, remove") << 0 << 50 << "remove" << "Can't remove ID3-tag.";
    }
    void cutBetweenOpenAndSave()
    {
        QFETCH(int, audioBytes);
        QFETCH(int, cutTo);
        QFETCH(QString, button);
        QFETCH(QString, box);
        const QByteArray opened = audio(audioBytes) + OldTag;
        const QString path = dir_.filePath(QStringLiteral("song.mp3"));
        QFile::remove(path);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(opened) == opened.size());
        }
        PickFile pick(path);
        MessageBoxRecorder boxes;
        QTest::mouseClick(editor_->BtnOpen, Qt::LeftButton);
        QCOMPARE(editor_->EdTitle->text(), QStringLiteral("Song"));
        QVERIFY(boxes.boxes.isEmpty());

        // Another program, which takes no lock, cuts the file or removes it.
        if (cutTo < 0)
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(QFile::resize(path, cutTo));
        const QByteArray left = cutTo < 0 ? QByteArray("<missing>") : opened.left(cutTo);

        if (button == QLatin1String("save")) {
            editor_->EdTitle->setText(QStringLiteral("Renamed"));
            QTest::mouseClick(editor_->BtnSave, Qt::LeftButton);
        } else {
            QTest::mouseClick(editor_->BtnRemove, Qt::LeftButton);
        }

        if (box.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList());
        } else {
            QCOMPARE(boxes.texts(), QStringList{box});
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("Sorvane MP3"));
            QCOMPARE(boxes.boxes.first().icon, MsgIcon::Error);
            QCOMPARE(boxes.boxes.first().buttons, MsgButtons::Ok);
            QCOMPARE(boxes.boxes.first().ownerAtCall, static_cast<QObject *>(editor_));
        }
        // What was left is kept; a save that went through appended its whole tag after it,
        // and a remove found no tag at the end to cut.
        const bool saved = button == QLatin1String("save") && box.isEmpty();
        QCOMPARE(read(path), saved ? left + NewTag : left);
        QVERIFY(editor_->FileLoaded);
        QCOMPARE(editor_->EdFile->text(), path);
        if (button == QLatin1String("remove") && box.isEmpty())
            QCOMPARE(editor_->EdTitle->text(), QStringLiteral("Song"));  // the tag last loaded
        QVERIFY(editor_->isVisible());
    }

    // A pipe picked in the dialog (it lists them among the files): every button fails
    // with its box at once, where the open used to wait for a writer with the window frozen.
    void pipePicked()
    {
        const QString path = dir_.filePath(QStringLiteral("pipe.mp3"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        faultfixture::PipeWatchdog unblock;
        unblock.watch(path);
        PickFile pick(path);
        MessageBoxRecorder boxes;
        QTest::mouseClick(editor_->BtnOpen, Qt::LeftButton);
        QTest::mouseClick(editor_->BtnSave, Qt::LeftButton);
        QTest::mouseClick(editor_->BtnRemove, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("Can't load ID3-tag."), QStringLiteral("Can't save ID3-tag."),
                                             QStringLiteral("Can't remove ID3-tag.")}));
        QVERIFY(editor_->FileLoaded);
        QCOMPARE(editor_->EdFile->text(), path);
    }
};

QTEST_MAIN(TestTagEditorFaults)
#include "tst_tagedit_ui_faults.moc"
