// The tag operations on files that carry an ID3v2 tag, made by real tools: what the fields
// show, what Save changes in each tag (only what was typed, in the tag's own version),
// what Remove leaves (the bytes lame wrote), and the copy that replaces the file.
#include "fakeeditor.h"
#include "id3fixture.h"
#include "id3v2tag.h"
#include "safereplace.h"
#include "tagfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tagedit;

Q_DECLARE_METATYPE(tagedit::TagFields)

namespace tagedit {
// Shows the fields in a failed comparison.
char *toString(const TagFields &f)
{
    return QTest::toString(QStringLiteral("{%1|%2|%3|%4|%5|%6}")
                               .arg(f.title, f.artist, f.album, f.year, f.comment).arg(f.genre));
}
}  // namespace tagedit

namespace {

TagFields makeFields(const QString &title, const QString &artist, const QString &album, const QString &year,
                     const QString &comment, int genre)
{
    TagFields f;
    f.title = title;
    f.artist = artist;
    f.album = album;
    f.year = year;
    f.comment = comment;
    f.genre = genre;
    return f;
}

// The ID3v1.1 tag that holds `f` (Latin-1 texts, zero-filled slots), with a track number
// after a comment that leaves room for it.
QByteArray v1Bytes(const TagFields &f, int track = 0)
{
    const auto slot = [](const QString &text, int width) { return text.toLatin1().left(width).leftJustified(width, '\0'); };
    QByteArray comment = slot(f.comment, 30);
    if (track && comment.at(28) == '\0')
        comment[29] = char(track);
    return "TAG" + slot(f.title, 30) + slot(f.artist, 30) + slot(f.album, 30) + slot(f.year, 4) + comment
         + char(f.genre < 0 ? 255 : f.genre);
}

// The fields as the two fixtures show them after Open.
const TagFields Shown23 = makeFields("Tokyo no Yoru", "Artist", "Album", "2001", "v1 comment", 17);
const TagFields Shown24 = makeFields(id3fixture::LongTitle.left(30), QStringLiteral("Ärtist"), "Album", "2019",
                                     "A comment", 84);

// The frames of the ID3v2.3 tag that `bytes` begin with, each whole (header and body).
QList<QByteArray> v23Frames(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    const int end = id3fixture::id3v2Size(bytes);
    for (int at = 10; at + 10 <= end && bytes[at] != '\0';) {
        const int size = int(uchar(bytes[at + 4])) << 24 | int(uchar(bytes[at + 5])) << 16
                         | int(uchar(bytes[at + 6])) << 8 | int(uchar(bytes[at + 7]));
        frames << bytes.mid(at, 10 + size);
        at += 10 + size;
    }
    return frames;
}

void setField(TagFields &f, const QString &field, const QString &value)
{
    if (field == QLatin1String("title"))
        f.title = value;
    else if (field == QLatin1String("artist"))
        f.artist = value;
    else if (field == QLatin1String("album"))
        f.album = value;
    else if (field == QLatin1String("year"))
        f.year = value;
    else if (field == QLatin1String("comment"))
        f.comment = value;
    else if (field == QLatin1String("genre"))
        f.genre = value.toInt();
}

}  // namespace

class TestTagEditId3v2 : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QByteArray plain_;  // the bytes lame wrote
    int made_ = 0;

    // A new file holding lame's bytes, tagged as `kind` says: "2.3 both" or "2.4 only".
    QString fixture(const QString &kind)
    {
        const QString path = dir_.filePath(QStringLiteral("song%1.mp3").arg(++made_));
        if (!id3fixture::writeAll(path, plain_))
            return {};
        const bool tagged = kind == QLatin1String("2.3 both") ? id3fixture::tagBoth23(path)
                          : kind == QLatin1String("2.4 only") ? id3fixture::tagOnly24(path)
                                                              : true;
        return tagged ? path : QString();
    }
    static void save(FakeEditor &editor)
    {
        ControlsToTag(editor);
        WriteTag(editor);
    }
    // The file is some ID3v2 tag, lame's bytes and `v1`.
    void checkLayout(const QString &path, const QByteArray &v1)
    {
        const QByteArray bytes = id3fixture::readAll(path);
        const int v2 = id3fixture::id3v2Size(bytes);
        QCOMPARE(bytes.size(), v2 + plain_.size() + v1.size());
        QVERIFY(bytes.mid(v2, plain_.size()) == plain_);
        QCOMPARE(bytes.right(v1.size()), v1);
    }
    // No copy of any file is left in the folder.
    void checkNoCopyLeft()
    {
        const QStringList left = QDir(dir_.path()).entryList({QStringLiteral("*.tagsave")}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList());
    }

private slots:
    void initTestCase()
    {
        const QString missing = id3fixture::missingTool();
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" is missing: run tools/install-deps.sh")));
        plain_ = id3fixture::makeMp3(dir_.path());
        QVERIFY(plain_.size() > 1000);
    }
    void init()
    {
        TagBody.fill(0);
        LoadedFields = TagFields{};
    }

    void genreIndex_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<int>("index");
        QTest::newRow("name") << "Rock" << 17;
        QTest::newRow("name, other case") << "folklore" << 114;
        QTest::newRow("our spelling") << "Bebob" << 84;
        QTest::newRow("the common list's spelling") << "Bebop" << -1;
        QTest::newRow("not in our list") << "Fast Fusion" << -1;
        QTest::newRow("code 0") << "0" << 0;
        QTest::newRow("code 83") << "83" << 83;
        QTest::newRow("code 84, Fast Fusion") << "84" << -1;
        QTest::newRow("code 85, Bebop") << "85" << 84;
        QTest::newRow("code 115, Folklore") << "115" << 114;
        QTest::newRow("code 116") << "116" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("free text") << "Shoegaze" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void genreIndex()
    {
        QFETCH(QString, genre);
        QFETCH(int, index);
        QCOMPARE(genreIndexOf(genre), index);
    }

    void cutToWidth_data()
    {
        const QString clef = QString::fromUcs4(U"\U0001D11E");  // two UTF-16 units
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("cut");
        QTest::newRow("shorter") << "abc" << 4 << "abc";
        QTest::newRow("exact") << "abcd" << 4 << "abcd";
        QTest::newRow("longer") << "abcde" << 4 << "abcd";
        QTest::newRow("Japanese") << QStringLiteral("東京の夜") << 2 << QStringLiteral("東京");
        QTest::newRow("pair across the end") << "abc" + clef << 4 << "abc";
        QTest::newRow("pair before the end") << "ab" + clef + "d" << 4 << "ab" + clef;
    }
    void cutToWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, cut);
        QCOMPARE(tagedit::cutToWidth(text, width), cut);
    }

    // Where the file has an ID3v1 tag the fields show it; where it has only an ID3v2 tag,
    // its values cut to the slots.
    void shownAtOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<TagFields>("shown");
        QTest::newRow("2.3 and ID3v1") << "2.3 both" << Shown23;
        QTest::newRow("2.4 only") << "2.4 only" << Shown24;
    }
    void shownAtOpen()
    {
        QFETCH(QString, kind);
        QFETCH(TagFields, shown);
        FakeEditor editor;
        editor.path = fixture(kind);
        QVERIFY(!editor.path.isEmpty());
        const QByteArray before = id3fixture::readAll(editor.path);
        LoadTag(editor);
        QCOMPARE(editor.fields, shown);
        QCOMPARE(LoadedFields, shown);
        QCOMPARE(id3fixture::readAll(editor.path), before);
    }

    // A genre that is none of ours shows no genre, and stays in the tag when not touched.
    void foreignGenreKept()
    {
        FakeEditor editor;
        editor.path = dir_.filePath(QStringLiteral("foreign.mp3"));
        QVERIFY(id3fixture::writeAll(editor.path, plain_));
        QVERIFY(id3fixture::tagOnly24(editor.path, QStringLiteral("Shoegaze")));
        LoadTag(editor);
        QCOMPARE(editor.fields.genre, -1);
        editor.fields.title = QStringLiteral("Retitled");
        save(editor);
        const QJsonObject frames = id3fixture::readId3v2(editor.path).value("frames").toObject();
        QCOMPARE(frames.value("TCON").toObject().value("text").toString(), QStringLiteral("['Shoegaze']"));
        QCOMPARE(frames.value("TIT2").toObject().value("text").toString(), QStringLiteral("['Retitled']"));
    }

    // Save writes the ID3v1 tag from the fields and, in the ID3v2 tag, only the field that
    // was changed: every other frame is as it was (the Japanese or long title too), the
    // version stays, and lame's bytes are untouched.
    void saveChangesOnlyWhatWasTyped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("frame");     // the frame that changes; empty: none
        QTest::addColumn<QString>("frameText");  // its texts as mutagen shows them; empty: removed
        QTest::newRow("2.3 both, year") << "2.3 both" << "year" << "2024" << "TYER" << "['2024']";
        QTest::newRow("2.3 both, short year") << "2.3 both" << "year" << "99" << "TYER" << "['99']";
        QTest::newRow("2.3 both, title") << "2.3 both" << "title" << "Tokyo" << "TIT2" << "['Tokyo']";
        QTest::newRow("2.3 both, nothing") << "2.3 both" << "" << "" << "" << "";
        QTest::newRow("2.4 only, title") << "2.4 only" << "title" << "New title" << "TIT2" << "['New title']";
        QTest::newRow("2.4 only, artist in Japanese") << "2.4 only" << "artist" << QStringLiteral("東京") << "TPE1"
                                                     << QStringLiteral("['東京']");
        QTest::newRow("2.4 only, album cleared") << "2.4 only" << "album" << "" << "TALB" << "";
        QTest::newRow("2.4 only, year") << "2.4 only" << "year" << "2020" << "TDRC" << "['2020']";
        QTest::newRow("2.4 only, comment") << "2.4 only" << "comment" << "Other" << "COMM::eng" << "['Other']";
        QTest::newRow("2.4 only, genre") << "2.4 only" << "genre" << "114" << "TCON" << "['Folklore']";
        QTest::newRow("2.4 only, no genre") << "2.4 only" << "genre" << "-1" << "TCON" << "";
        QTest::newRow("2.4 only, nothing") << "2.4 only" << "" << "" << "" << "";
    }
    void saveChangesOnlyWhatWasTyped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, frame);
        QFETCH(QString, frameText);
        FakeEditor editor;
        editor.path = fixture(kind);
        QVERIFY(!editor.path.isEmpty());
        const QJsonObject before = id3fixture::readId3v2(editor.path);
        const QByteArray oldV1 = id3fixture::readAll(editor.path).right(128);
        LoadTag(editor);
        setField(editor.fields, field, value);
        const TagFields typed = editor.fields;
        save(editor);

        QCOMPARE(editor.fields, typed);
        QCOMPARE(LoadedFields, typed);
        const bool both = kind == QLatin1String("2.3 both");
        checkLayout(editor.path, v1Bytes(typed, both ? oldV1.at(126) : 0));
        checkNoCopyLeft();

        const QJsonObject after = id3fixture::readId3v2(editor.path);
        QCOMPARE(after.value("version").toString(), before.value("version").toString());
        QJsonObject expected = before.value("frames").toObject();
        if (!frame.isEmpty() && frameText.isEmpty()) {
            expected.remove(frame);
        } else if (!frame.isEmpty()) {
            QJsonObject changed = expected.value(frame).toObject();
            changed.insert("text", frameText);
            expected.insert(frame, changed);
        }
        const QJsonObject frames = after.value("frames").toObject();
        QCOMPARE(frames.keys(), expected.keys());
        for (const QString &key : expected.keys()) {
            QJsonObject want = expected.value(key).toObject();
            QJsonObject got = frames.value(key).toObject();
            if (key == frame || (key == QLatin1String("TCON") && both)) {
                // A changed text may be stored in another encoding; so is the genre of
                // every 2.3 tag, which TagLib writes anew in the 2.3 form ("(17)" for a
                // code), in Latin-1 where the text allows.
                want.remove("encoding");
                got.remove("encoding");
            }
            QVERIFY2(got == want, qPrintable(key + ": " + QJsonDocument(got).toJson(QJsonDocument::Compact)));
        }
    }

    // Saving twice: the second save sets what was typed since the first, also when that
    // is the value the file had at Open.
    void secondSaveComparesWithTheFirst()
    {
        FakeEditor editor;
        editor.path = fixture(QStringLiteral("2.4 only"));
        QVERIFY(!editor.path.isEmpty());
        LoadTag(editor);
        editor.fields.album = QStringLiteral("Changed");
        save(editor);
        editor.fields.album = Shown24.album;
        save(editor);
        const QJsonObject frames = id3fixture::readId3v2(editor.path).value("frames").toObject();
        QCOMPARE(frames.value("TALB").toObject().value("text").toString(), QStringLiteral("['Album']"));
        QCOMPARE(frames.value("TIT2").toObject().value("text").toString(), "['" + id3fixture::LongTitle + "']");
    }

    // Remove takes off both tags: the file is the bytes lame wrote.
    void removeLeavesLamesBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("2.3 and ID3v1") << "2.3 both";
        QTest::newRow("2.4 only") << "2.4 only";
    }
    void removeLeavesLamesBytes()
    {
        QFETCH(QString, kind);
        FakeEditor editor;
        editor.path = fixture(kind);
        QVERIFY(!editor.path.isEmpty());
        LoadTag(editor);
        editor.fields.year = QStringLiteral("2024");
        save(editor);
        RemoveTag(editor);
        QVERIFY(id3fixture::readAll(editor.path) == plain_);
        QCOMPARE(TagBody, TTagBody{});
        QCOMPARE(LoadedFields, TagFields{});
        checkNoCopyLeft();
        // Nothing left to remove.
        RemoveTag(editor);
        QVERIFY(id3fixture::readAll(editor.path) == plain_);
    }

    // The picture that lame writes with --ti (an APIC frame in its ID3v2.3 tag) stays byte
    // for byte when a field is saved, among the other frames as they were; Remove takes it
    // off with the rest of the tag and leaves lame's frames.
    void pictureKeptBySaveTakenByRemove_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("title") << "title" << "New title";
        QTest::newRow("artist in Japanese") << "artist" << QStringLiteral("東京");
        QTest::newRow("genre") << "genre" << "114";
        QTest::newRow("nothing") << "" << "";
    }
    void pictureKeptBySaveTakenByRemove()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        const QString picture = dir_.filePath(QStringLiteral("cover.jpg"));
        const QString wav = dir_.filePath(QStringLiteral("tone.wav"));
        FakeEditor editor;
        editor.path = dir_.filePath(QStringLiteral("pictured%1.mp3").arg(++made_));
        QCOMPARE(spawn::run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x48",
                                                      "-frames:v", "1", picture}),
                 0);
        QCOMPARE(spawn::run(QStringLiteral("lame"), {"--quiet", "-b", "64", "--ti", picture, "--tt", "Title", "--ta",
                                                     "Artist", wav, editor.path}),
                 0);
        const QByteArray lame = id3fixture::readAll(editor.path);
        const QList<QByteArray> before = v23Frames(lame);
        QStringList ids;
        for (const QByteArray &frame : before)
            ids << QString::fromLatin1(frame.left(4));
        QCOMPARE(ids.join(' '), QStringLiteral("TSSE TIT2 TPE1 TLEN APIC"));
        const QByteArray apic = before.last();
        QVERIFY(apic.endsWith(id3fixture::readAll(picture)));
        const int v2 = id3fixture::id3v2Size(lame);
        const QByteArray frames = lame.mid(v2, lame.size() - v2 - 128);

        LoadTag(editor);
        setField(editor.fields, field, value);
        save(editor);
        const QByteArray saved = id3fixture::readAll(editor.path);
        QCOMPARE(saved.mid(3, 1), QByteArray("\x03"));
        const QList<QByteArray> after = v23Frames(saved);
        QCOMPARE(after.count(apic), 1);
        for (const QByteArray &frame : before)
            if (!frame.startsWith(field == QLatin1String("title")    ? "TIT2"
                                  : field == QLatin1String("artist") ? "TPE1"
                                                                     : "----"))
                QVERIFY2(after.contains(frame), frame.left(4).constData());
        QVERIFY(saved.mid(id3fixture::id3v2Size(saved), frames.size()) == frames);

        RemoveTag(editor);
        const QByteArray removed = id3fixture::readAll(editor.path);
        QVERIFY(removed == frames);
        QVERIFY(!removed.contains("APIC"));
        QCOMPARE(id3fixture::readId3v2(editor.path).value("version").toString(), QStringLiteral("none"));
        checkNoCopyLeft();
    }

    // The four REPLAYGAIN_ TXXX frames that loudgain writes stay when the title is saved
    // (changed, or added to a tag that had none): each byte for byte in an ID3v2.3 tag, and
    // the last frames of the tag, where the program's ReplayGain writer sets them; the same
    // descriptions and values in an ID3v2.4 tag. Remove takes them off with the tag.
    void replayGainFramesKept_data()
    {
        QTest::addColumn<QStringList>("lameOptions");
        QTest::addColumn<QString>("version");  // loudgain's -I
        const QStringList room{"--pad-id3v2-size", "256"};
        QTest::newRow("title changed, ID3v2.3") << QStringList{"--tt", "Title"} + room << "3";
        QTest::newRow("title added, ID3v2.3") << room << "3";
        QTest::newRow("title added, ID3v2.3 without room") << QStringList() << "3";
        QTest::newRow("title changed, ID3v2.4") << QStringList{"--tt", "Title"} << "4";
    }
    void replayGainFramesKept()
    {
        QFETCH(QStringList, lameOptions);
        QFETCH(QString, version);
        const QString wav = dir_.filePath(QStringLiteral("second.wav"));
        if (!QFile::exists(wav))
            QCOMPARE(spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1",
                                                        "sine", "440", "vol", "0.5"}),
                     0);
        FakeEditor editor;
        editor.path = dir_.filePath(QStringLiteral("replaygain%1.mp3").arg(++made_));
        QCOMPARE(spawn::run(QStringLiteral("lame"), QStringList{"--quiet"} + lameOptions + QStringList{wav, editor.path}),
                 0);
        QCOMPARE(spawn::run(QStringLiteral("loudgain"), {"-q", "-a", "-s", "i", "-I", version, editor.path}), 0);
        const QStringList keys{"TXXX:REPLAYGAIN_ALBUM_GAIN", "TXXX:REPLAYGAIN_ALBUM_PEAK", "TXXX:REPLAYGAIN_TRACK_GAIN",
                               "TXXX:REPLAYGAIN_TRACK_PEAK"};
        const auto replayGainFrames = [&keys](const QJsonObject &tag) {
            QJsonObject frames;
            for (const QString &key : keys)
                frames.insert(key, tag.value("frames").toObject().value(key));
            return frames;
        };
        const QJsonObject before = id3fixture::readId3v2(editor.path);
        QCOMPARE(before.value("version").toString(), "2." + version + ".0");
        const QJsonObject frames = replayGainFrames(before);
        for (const QString &key : keys)
            QVERIFY2(frames.value(key).toObject().value("text").toString().startsWith("['"), qPrintable(key));
        QList<QByteArray> txxx;
        for (const QByteArray &frame : v23Frames(id3fixture::readAll(editor.path)))
            if (frame.startsWith("TXXX"))
                txxx << frame;

        LoadTag(editor);
        editor.fields.title = QStringLiteral("Retitled");
        save(editor);
        const QJsonObject after = id3fixture::readId3v2(editor.path);
        QCOMPARE(after.value("version").toString(), "2." + version + ".0");
        QCOMPARE(after.value("frames").toObject().value("TIT2").toObject().value("text").toString(),
                 QStringLiteral("['Retitled']"));
        QCOMPARE(replayGainFrames(after), frames);
        if (version == QLatin1String("3")) {
            QCOMPARE(txxx.size(), 4);
            const QList<QByteArray> saved = v23Frames(id3fixture::readAll(editor.path));
            QCOMPARE(saved.mid(saved.size() - 4), txxx);
        }

        RemoveTag(editor);
        QCOMPARE(id3fixture::readId3v2(editor.path).value("version").toString(), QStringLiteral("none"));
        QVERIFY(!id3fixture::readAll(editor.path).toUpper().contains("REPLAYGAIN"));
        checkNoCopyLeft();
    }

    // An ID3v2 tag left without frames is not written: the file keeps the ID3v1 tag only.
    void lastFrameClearedDropsTheTag()
    {
        FakeEditor editor;
        editor.path = fixture(QString());
        QVERIFY(!editor.path.isEmpty());
        QCOMPARE(spawn::run(QStringLiteral("mid3v2"), {"-t", "Only a title", editor.path}), 0);
        LoadTag(editor);
        QCOMPARE(editor.fields.title, QStringLiteral("Only a title"));
        editor.fields.title.clear();
        save(editor);
        QVERIFY(id3fixture::readAll(editor.path) == plain_ + v1Bytes(TagFields{}));
        checkNoCopyLeft();
    }

    // A file without an ID3v2 tag gets none: Save appends the ID3v1 tag in place.
    void noId3v2TagAdded()
    {
        FakeEditor editor;
        editor.path = fixture(QString());
        QVERIFY(!editor.path.isEmpty());
        LoadTag(editor);
        editor.fields = Shown23;
        save(editor);
        QVERIFY(id3fixture::readAll(editor.path) == plain_ + v1Bytes(Shown23));
        QCOMPARE(id3fixture::readId3v2(editor.path).value("version").toString(), QStringLiteral("none"));
    }

    // The copy that replaces the file keeps its permission bits, and a symbolic link to it
    // stays a link to the new file.
    void copyKeepsModeAndLink()
    {
        const QString target = fixture(QStringLiteral("2.4 only"));
        QVERIFY(!target.isEmpty());
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        FakeEditor editor;
        editor.path = dir_.filePath(QStringLiteral("link.mp3"));
        QVERIFY(QFile::link(target, editor.path));
        LoadTag(editor);
        editor.fields.title = QStringLiteral("Through a link");
        save(editor);
        QVERIFY(QFileInfo(editor.path).isSymLink());
        QCOMPARE(QFileInfo(editor.path).symLinkTarget(), target);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0640);
        const QJsonObject frames = id3fixture::readId3v2(target).value("frames").toObject();
        QCOMPARE(frames.value("TIT2").toObject().value("text").toString(), QStringLiteral("['Through a link']"));
        checkNoCopyLeft();
    }

    // The name of the copy stays within the 255 bytes of a file name.
    void copyName_data()
    {
        QTest::addColumn<int>("nameBytes");
        QTest::addColumn<int>("copyBytes");
        QTest::newRow("short") << 8 << 17;
        QTest::newRow("longest kept whole") << 246 << 255;
        QTest::newRow("longest name") << 255 << 255;
    }
    void copyName()
    {
        QFETCH(int, nameBytes);
        QFETCH(int, copyBytes);
        const QByteArray name(nameBytes, 'n');
        const QByteArray copy = tagSaveCopyName(name);
        QCOMPARE(copy.size(), copyBytes);
        QVERIFY(copy.startsWith('.'));
        QVERIFY(copy.endsWith(".tagsave"));
    }
};

QTEST_GUILESS_MAIN(TestTagEditId3v2)
#include "tst_tagedit_id3v2.moc"
