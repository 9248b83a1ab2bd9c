// The tag operations on real files: append, replace in place, remove, edge files, locks
// (on a file with an ID3v2 tag too, made by lame and eyeD3), a failed save, and a tag
// written by another tool.
#include "fakeeditor.h"
#include "file.h"
#include "filesizelimit.h"
#include "id3fixture.h"
#include "tagfile.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tagedit;
using platform::FileError;
using platform::Share;

namespace {

// Bytes that stand for MP3 audio; the tag code does not look at them.
QByteArray audio(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + 11) % 251);
    return bytes;
}

QByteArray tagBytes(const QByteArray &title, int genre = 17)
{
    QByteArray tag = "TAG" + title.leftJustified(30, '\0') + QByteArray("Artist").leftJustified(30, '\0')
                   + QByteArray(30, '\0') + "2001" + QByteArray("Note").leftJustified(30, '\0');
    return tag + char(genre);
}

TagFields someFields(const QString &title)
{
    TagFields f;
    f.title = title;
    f.artist = QStringLiteral("Artist");
    f.year = QStringLiteral("2001");
    f.comment = QStringLiteral("Note");
    f.genre = 17;
    return f;
}

}  // namespace

class TestTagFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static void save(FakeEditor &editor)
    {
        ControlsToTag(editor);
        WriteTag(editor);
    }

private slots:
    void init()
    {
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit());
        TagBody.fill(0);
    }

    void noFileLoaded()
    {
        const QByteArray content = audio(300) + tagBytes("Old");
        FakeEditor editor;
        editor.path = write("notloaded.mp3", content);
        editor.loaded = false;
        editor.fields = someFields(QStringLiteral("New"));
        TagBody.fill(1);
        QVERIFY(!TagExists(editor));
        LoadTag(editor);
        QCOMPARE(TagBody, TTagBody{});
        TagFields cleared;
        cleared.genre = 0;  // a zero body shows genre code 0
        QCOMPARE(editor.fields, cleared);
        editor.fields = someFields(QStringLiteral("New"));
        save(editor);
        RemoveTag(editor);
        QCOMPARE(read(editor.path), content);
    }

    void saveAppendsThenReplacesInPlace()
    {
        const QByteArray sound = audio(1000);
        FakeEditor editor;
        editor.path = write("plain.mp3", sound);
        LoadTag(editor);
        QCOMPARE(editor.fields, TagFields{});
        QCOMPARE(int(TagBody[GenreOffset]), 255);

        editor.fields = someFields(QStringLiteral("First"));
        save(editor);
        QCOMPARE(read(editor.path), sound + tagBytes("First"));
        QVERIFY(TagExists(editor));

        editor.fields.title = QStringLiteral("Second");
        save(editor);
        QCOMPARE(read(editor.path), sound + tagBytes("Second"));

        LoadTag(editor);
        QCOMPARE(editor.fields, someFields(QStringLiteral("Second")));
    }

    void removeLeavesTheAudio()
    {
        const QByteArray sound = audio(777);
        FakeEditor editor;
        editor.path = write("tagged.mp3", sound + tagBytes("Gone"));
        LoadTag(editor);
        QCOMPARE(editor.fields.title, QStringLiteral("Gone"));
        RemoveTag(editor);
        QCOMPARE(read(editor.path), sound);
        QCOMPARE(TagBody, TTagBody{});
        // No tag any more: removing again changes nothing and raises nothing.
        TagBody.fill(3);
        RemoveTag(editor);
        QCOMPARE(read(editor.path), sound);
        QCOMPARE(int(TagBody[0]), 3);
    }

    // Guards against a remove that checks for the tag, lets the file go and cuts later:
    // another copy of the program that removes or rewrites the tag in between made that
    // cut take 128 bytes of audio. Now the other copy is refused while this one holds the
    // file from its check to its cut, and when it tries again the tag is gone and the
    // file is left as it is.
    void otherCopyBetweenCheckAndCut_data()
    {
        QTest::addColumn<bool>("otherSaves");  // false: the other copy removes the tag
        QTest::newRow("other copy removes") << false;
        QTest::newRow("other copy saves") << true;
    }
    void otherCopyBetweenCheckAndCut()
    {
        QFETCH(bool, otherSaves);
        const QByteArray sound = audio(900);
        FakeEditor editor;
        editor.path = write("raced.mp3", sound + tagBytes("Raced"));
        FakeEditor other;
        other.path = editor.path;
        other.fields = someFields(QStringLiteral("Other"));
        auto otherCopy = [&] {
            if (otherSaves)
                save(other);
            else
                RemoveTag(other);
        };
        int refused = 0;
        testing::betweenRemoveCheckAndCut = [&] {
            QCOMPARE(read(editor.path), sound + tagBytes("Raced"));
            try {
                otherCopy();
            } catch (const FileError &) {
                ++refused;
            }
        };
        RemoveTag(editor);
        testing::betweenRemoveCheckAndCut = nullptr;
        QCOMPARE(refused, 1);
        QCOMPARE(read(editor.path), sound);
        if (!otherSaves) {
            RemoveTag(other);  // no tag by now: nothing is cut
            QCOMPARE(read(editor.path), sound);
        }
    }

    // The tag taken away before the remove holds the file: nothing is cut.
    void tagGoneBeforeTheCut()
    {
        const QByteArray sound = audio(900);
        FakeEditor editor;
        editor.path = write("gone.mp3", sound + tagBytes("Gone"));
        LoadTag(editor);
        QVERIFY(QFile::resize(editor.path, sound.size()));
        TagBody.fill(5);
        RemoveTag(editor);
        QCOMPARE(read(editor.path), sound);
        QCOMPARE(int(TagBody[0]), 5);
    }

    // Files at the edges of the 128-byte rule. -1 in a size column: the operation fails
    // and leaves the file as it was.
    void edgeFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<int>("sizeAfterSave");
        QTest::addColumn<int>("sizeAfterRemove");
        QTest::newRow("empty file") << QByteArray() << false << true << 128 << 0;
        QTest::newRow("all tag, 128 bytes") << tagBytes("Only") << true << true << 128 << 0;
        QTest::newRow("129 bytes, tagged") << "x" + tagBytes("One") << true << true << 129 << 1;
        QTest::newRow("short, begins with TAG") << "TAG" + audio(60) << true << false << -1 << -1;
        QTest::newRow("127 bytes, begins with TAG") << tagBytes("Cut").left(127) << true << false << -1 << -1;
        QTest::newRow("short, no marker") << audio(60) << false << true << 188 << 60;
        QTest::newRow("marker in lower case") << audio(200) + "tag" + tagBytes("").mid(3) << false << true
                                              << 456 << 328;
        QTest::newRow("marker one byte off") << audio(200) + "TAH" + tagBytes("").mid(3) << false << true
                                             << 456 << 328;
    }
    void edgeFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, tagged);
        QFETCH(bool, loads);
        QFETCH(int, sizeAfterSave);
        QFETCH(int, sizeAfterRemove);
        FakeEditor editor;
        editor.path = write("edge.mp3", content);
        QCOMPARE(TagExists(editor), tagged);

        bool loaded = true;
        try {
            LoadTag(editor);
        } catch (const TagLoadError &error) {
            loaded = false;
            QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("Error loading ID3-Tag !"));
            QCOMPARE(TagBody, TTagBody{});
            QCOMPARE(editor.fields.genre, 0);
        }
        QCOMPARE(loaded, loads);

        const int keep = tagged ? int(content.size()) - 128 : int(content.size());
        editor.fields = someFields(QStringLiteral("Saved"));
        if (sizeAfterSave < 0) {
            QVERIFY_THROWS_EXCEPTION(FileError, save(editor));
            QCOMPARE(read(editor.path), content);
        } else {
            save(editor);
            const QByteArray saved = read(editor.path);
            QCOMPARE(saved.size(), sizeAfterSave);
            QCOMPARE(saved, content.left(keep) + tagBytes("Saved"));
        }

        if (sizeAfterRemove < 0) {
            QVERIFY_THROWS_EXCEPTION(FileError, RemoveTag(editor));
            QCOMPARE(read(editor.path), content);
        } else {
            RemoveTag(editor);
            QCOMPARE(read(editor.path), content.left(sizeAfterRemove));
        }
    }

    // Another open of the file keeps out what it does not share: one that shares nothing
    // keeps every operation out; a reader that lets others read lets the tag be loaded,
    // but Save and Remove need the file to themselves, also where they would write a copy
    // (a file with an ID3v2 tag). The file is left as it was, and no copy.
    void heldByAnotherOpen_data()
    {
        QTest::addColumn<bool>("id3v2");   // false: an ID3v1 tag only; true: an ID3v2.3 tag too
        QTest::addColumn<int>("share");    // how the other open shares the file
        QTest::addColumn<QString>("shown");  // the title once loaded; empty: the load is refused
        QTest::newRow("shared with nobody") << false << int(Share::Exclusive) << QString();
        QTest::newRow("held by a reader") << false << int(Share::DenyWrite) << "Shared";
        QTest::newRow("ID3v2 tag, held by a reader") << true << int(Share::DenyWrite) << "Tokyo no Yoru";
    }
    void heldByAnotherOpen()
    {
        QFETCH(bool, id3v2);
        QFETCH(int, share);
        QFETCH(QString, shown);
        FakeEditor editor;
        if (id3v2) {
            const QString missing = id3fixture::missingTool();
            QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" is missing: run tools/install-deps.sh")));
            const QByteArray plain = id3fixture::makeMp3(dir.path());
            QVERIFY(!plain.isEmpty());
            editor.path = write("held23.mp3", plain);
            QVERIFY(id3fixture::tagBoth23(editor.path));
        } else {
            editor.path = write(share == int(Share::Exclusive) ? "locked.mp3" : "reader.mp3",
                                audio(400) + tagBytes("Shared"));
        }
        const QByteArray content = read(editor.path);
        platform::File other = platform::File::open(editor.path, platform::Access::Read, Share(share));
        if (shown.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(FileError, TagExists(editor));
            QVERIFY_THROWS_EXCEPTION(FileError, LoadTag(editor));
        } else {
            LoadTag(editor);
            QCOMPARE(editor.fields.title, shown);
        }
        editor.fields.year = QStringLiteral("2024");
        QVERIFY_THROWS_EXCEPTION(FileError, save(editor));
        QVERIFY_THROWS_EXCEPTION(FileError, RemoveTag(editor));
        other.close();
        QCOMPARE(read(editor.path), content);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.tagsave")}, QDir::Files | QDir::Hidden), QStringList());
    }

    void missingFile()
    {
        FakeEditor editor;
        editor.path = dir.filePath("missing.mp3");
        QVERIFY_THROWS_EXCEPTION(FileError, TagExists(editor));
        QVERIFY_THROWS_EXCEPTION(FileError, save(editor));
        QVERIFY(!QFile::exists(editor.path));
    }

    // Guards against a failed append leaving half a tag behind: the file size limit makes
    // the write fail part-way, and the file must come back to its old bytes.
    void failedAppendLeavesTheFileAsItWas()
    {
        const QByteArray sound = audio(500);
        FakeEditor editor;
        editor.path = write("full.mp3", sound);
        editor.fields = someFields(QStringLiteral("Too much"));
        FileSizeLimit sizeLimit;
        QVERIFY(sizeLimit.set(rlim_t(sound.size() + 50)));
        bool failed = false;
        try {
            save(editor);
        } catch (const FileError &) {
            failed = true;
        }
        sizeLimit.restore();
        QVERIFY(failed);
        QCOMPARE(read(editor.path), sound);
    }

    // A tag from id3v2 with an ID3v1.1 track number: shown right, and after a new title is
    // saved the tool still reads the track number.
    void tagFromAnotherTool()
    {
        const QString id3v2 = QStandardPaths::findExecutable(QStringLiteral("id3v2"));
        if (id3v2.isEmpty())
            QSKIP("id3v2 is not installed");
        const QByteArray sound = audio(2000);
        FakeEditor editor;
        editor.path = write("tool.mp3", sound);
        QProcess tool;
        tool.start(id3v2, {"-1", "-t", "Tool Title", "-a", "Tool Artist", "-A", "Tool Album", "-y", "1994",
                           "-c", "Tool comment", "-g", "17", "-T", "9", editor.path});
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(read(editor.path).left(sound.size()), sound);

        LoadTag(editor);
        TagFields expected;
        expected.title = QStringLiteral("Tool Title");
        expected.artist = QStringLiteral("Tool Artist");
        expected.album = QStringLiteral("Tool Album");
        expected.year = QStringLiteral("1994");
        expected.comment = QStringLiteral("Tool comment");
        expected.genre = 17;
        QCOMPARE(editor.fields, expected);

        editor.fields.title = QStringLiteral("Edited Title");
        save(editor);
        QCOMPARE(read(editor.path).size(), sound.size() + 128);
        QCOMPARE(read(editor.path).left(sound.size()), sound);

        tool.start(id3v2, {"-l", editor.path});
        QVERIFY(tool.waitForFinished());
        const QString listing = QString::fromLocal8Bit(tool.readAllStandardOutput());
        QVERIFY2(listing.contains(QStringLiteral("Title  : Edited Title")), qPrintable(listing));
        QVERIFY2(listing.contains(QStringLiteral("Track: 9")), qPrintable(listing));
        QVERIFY2(listing.contains(QStringLiteral("Genre: Rock (17)")), qPrintable(listing));
    }
};

QTEST_GUILESS_MAIN(TestTagFile)
#include "tst_tagedit_file.moc"
