// The tag operations on files that carry an ID3v2 tag, made by real tools: what the fields
// show, what Save changes in each tag (only what was typed, in the tag's own version),
// what Remove leaves (the bytes lame wrote), and the copy that replaces the file.
#include "fakeeditor.h"
#include "id3fixture.h"
#include "id3v2frames.h"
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

// Frames and tags made by hand, byte for byte.
QByteArray be(uint32_t value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
    return out;
}
QByteArray synchsafe(uint32_t value)
{
    QByteArray out;
    for (int i = 3; i >= 0; --i)
        out.append(char((value >> (7 * i)) & 0x7f));
    return out;
}
QByteArray frame22(const char *id, const QByteArray &body)
{
    return QByteArray(id) + be(uint32_t(body.size()), 3) + body;
}
QByteArray frame23(const char *id, const QByteArray &body, uint8_t formatFlags = 0)
{
    return QByteArray(id) + be(uint32_t(body.size()), 4) + '\0' + char(formatFlags) + body;
}
QByteArray frame24(const char *id, const QByteArray &body, uint8_t formatFlags = 0)
{
    return QByteArray(id) + synchsafe(uint32_t(body.size())) + '\0' + char(formatFlags) + body;
}
// A tag of `major` with `flags`: `extended` (an extended header, whose flag the caller
// sets), the frames, `padding` zero bytes, and a footer where the flags ask for one.
QByteArray tagOf(int major, uint8_t flags, const QList<QByteArray> &frames, int padding,
                 const QByteArray &extended = QByteArray())
{
    const QByteArray body = extended + frames.join() + QByteArray(padding, '\0');
    const QByteArray head = QByteArray("ID3") + char(major) + '\0' + char(flags) + synchsafe(uint32_t(body.size()));
    return head + body + (flags & 0x10 ? "3DI" + head.mid(3) : QByteArray());
}
QByteArray bytes(const char *text, int size)
{
    return QByteArray(text, size);
}
// Text in UTF-16 with a byte order mark.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out = bigEndian ? bytes("\xfe\xff", 2) : bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += bigEndian ? QByteArray(1, char(u >> 8)) + char(u & 0xff) : QByteArray(1, char(u & 0xff)) + char(u >> 8);
    }
    return out;
}

// The frames of the first tag that `file` begins with, each whole, as the walker finds them.
QList<QByteArray> framesOf(const QByteArray &file)
{
    const std::optional<id3v2::TagHeader> header = id3v2::parseTagHeader(file);
    if (!header)
        return {};
    id3v2::BytesTagReader reader(file.left(qsizetype(header->tagSize())));
    const id3v2::FrameWalk walk = id3v2::walkFrames(reader, *header);
    QList<QByteArray> frames;
    for (const id3v2::FrameHeader &frame : walk.frames)
        frames << file.mid(qsizetype(frame.offset), qsizetype(frame.end() - frame.offset));
    if (!walk.ok())
        frames << "walk: " + walk.error.toUtf8();
    return frames;
}

// One tag for the frame-by-frame save: the frames of the field's ID are those that the
// save rewrites; every other frame stays.
struct FrameCase {
    QByteArray tag;             // the whole first tag
    QByteArray after;           // what follows it before the audio (a second tag)
    QString field;              // the field typed
    QString value;              // its new value
    QByteArray id;              // the frame ID of the field in this version
    QList<QByteArray> changed;  // the frames of that ID after the save, whole
    int at = -1;                // where the first of them stands among the frames after
    bool sameSize = true;       // the tag keeps its size
};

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

Q_DECLARE_METATYPE(FrameCase)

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
    // A tag that mutagen writes in `major` with `padding` bytes of padding: a title and an
    // artist in UTF-16 (2.3) or UTF-8 (2.4), an album, a genre "(80)", a POPM and a TXXX frame.
    QByteArray mutagenTag(int major, int padding)
    {
        const QString path = dir_.filePath(QStringLiteral("mutagen%1.tag").arg(++made_));
        static const char *const script = R"py(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, POPM, TXXX
tag = ID3()
enc = 1 if sys.argv[2] == "3" else 3
tag.add(TIT2(encoding=enc, text="Títle"))
tag.add(TPE1(encoding=enc, text="Ärtist"))
tag.add(TALB(encoding=0, text="Album"))
tag.add(TCON(encoding=0, text="(80)"))
tag.add(POPM(email="someone@example.org", rating=196, count=3))
tag.add(TXXX(encoding=enc, desc="MOOD", text="calm"))
tag.save(sys.argv[1], v2_version=int(sys.argv[2]), padding=lambda info: int(sys.argv[3]))
)py";
        if (spawn::run(QStringLiteral("/usr/bin/python3"),
                       {"-c", QString::fromUtf8(script), path, QString::number(major), QString::number(padding)})
            != 0)
            return {};
        return id3fixture::readAll(path);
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

    // Save rewrites only the frames of the field that was typed: every other frame stays
    // byte for byte and in its order (odd, malformed and unknown ones too), the version
    // stays, the padding takes up a change where it can, and what follows the tag (a
    // second tag, the audio) is as it was.
    void saveRewritesOnlyTheFieldsFrames_data()
    {
        QTest::addColumn<FrameCase>("c");
        const QByteArray tit2 = frame23("TIT2", bytes("\0Old title\0\0", 12));  // trailing nulls
        const QByteArray tpe1Be = frame23("TPE1", "\x01" + utf16(QStringLiteral("Band"), true));
        const QByteArray tencBroken = frame23("TENC", bytes("\x01\xff", 2));
        const QByteArray popmBad = frame23("POPM", "x");
        const QByteArray unknown = frame23("XQZY", bytes("private\0\x01\x02", 10));
        const QByteArray tcon80 = frame23("TCON", bytes("\0(80)", 5));
        const QByteArray tcon3Dance = frame23("TCON", "\x01" + utf16(QStringLiteral("(3)Dance"), false));
        const QByteArray tyerOdd = frame23("TYER", bytes("\x05" "1999", 5));
        const QByteArray tconEmpty16 = frame23("TCON", bytes("\x01\xff\xfe\0\0", 5));
        const QByteArray usltEmpty = frame23("USLT", bytes("\0eng\0", 5));
        const auto row = [](const char *name, const FrameCase &c) { QTest::newRow(name) << c; };

        row("2.3, odd and malformed frames, padding: album added",
            {tagOf(3, 0, {tit2, tpe1Be, tencBroken, popmBad, unknown, tcon3Dance, tyerOdd}, 256), {}, "album",
             "New album", "TALB", {frame23("TALB", bytes("\0New album", 10))}, 7, true});
        row("2.3, UTF-16 big-endian title, no padding: the tag grows",
            {tagOf(3, 0, {frame23("TIT2", "\x01" + utf16("Old", true)), tcon80, usltEmpty}, 0), {}, "title",
             QStringLiteral("Ünïcode 東"), "TIT2", {frame23("TIT2", "\x01" + utf16(QStringLiteral("Ünïcode 東"), true))},
             0, false});
        row("2.3, extended header, no padding: the last frames kept",
            {tagOf(3, 0x40, {tit2, tconEmpty16, usltEmpty}, 0, be(6, 4) + bytes("\0\0", 2) + be(0, 4)), {}, "artist",
             "Band", "TPE1", {frame23("TPE1", bytes("\0Band", 5))}, 3, false});
        row("2.3, a genre in UTF-16 keeps its encoding",
            {tagOf(3, 0, {tit2, tcon3Dance, unknown}, 64), {}, "genre", "114", "TCON",
             {frame23("TCON", "\x01" + utf16(QStringLiteral("Folklore"), false))}, 1, true});
        row("2.3, a comment added before the REPLAYGAIN_ frames",
            {tagOf(3, 0,
                   {tit2, tcon80, frame23("TXXX", bytes("\0REPLAYGAIN_TRACK_GAIN\0-6.52 dB", 31)),
                    frame23("TXXX", bytes("\0replaygain_track_peak\0" "0.98", 27))},
                   100),
             {}, "comment", "Hi", "COMM", {frame23("COMM", bytes("\0eng\0Hi", 7))}, 2, true});
        row("2.3, the first comment without description rewritten, the second removed",
            {tagOf(3, 0,
                   {frame23("COMM", bytes("\0eng\0First", 10)), frame23("COMM", bytes("\0engdesc\0Kept", 13)),
                    frame23("COMM", "\x01" "deu" + utf16({}, false) + bytes("\0\0", 2) + utf16("Second", false))},
                   32),
             {}, "comment", "New", "COMM",
             {frame23("COMM", bytes("\0eng\0New", 8)), frame23("COMM", bytes("\0engdesc\0Kept", 13))}, 0, true});
        row("2.3, album cleared: both album frames go",
            {tagOf(3, 0, {tit2, frame23("TALB", bytes("\0A", 2)), unknown, frame23("TALB", bytes("\0B", 2))}, 16), {},
             "album", "", "TALB", {}, -1, true});
        row("2.3, a compressed frame that the change does not touch",
            {tagOf(3, 0, {frame23("TIT2", bytes("\0\0\0\x05xyz", 7), 0x80), tpe1Be}, 16), {}, "artist", "Other",
             "TPE1", {frame23("TPE1", "\x01" + utf16("Other", true))}, 1, true});
        const QByteArray picture = frame23("APIC", "\0image/png\0\x03\0" + QByteArray(3500, '\x89'));
        const QByteArray second = tagOf(3, 0,
                                        {picture, frame23("TRCK", bytes("\0" "3/12", 5)), frame23("TPOS", bytes("\0" "1/2", 4)),
                                         frame23("TYER", bytes("\0" "2001", 5)), frame23("TDAT", bytes("\0" "0104", 5)),
                                         tcon80, frame23("UFID", bytes("http://x\0id-1", 13))},
                                        400);
        row("2.3 followed by a second tag of 4 KB",
            {tagOf(3, 0, {tit2, tpe1Be}, 0), second, "title", "Retitled", "TIT2",
             {frame23("TIT2", bytes("\0Retitled", 9))}, 0, false});
        row("2.4 with footer, UTF-8",
            {tagOf(4, 0x10,
                   {frame24("TIT2", "\x03" + QStringLiteral("Tïtle").toUtf8()), frame24("TALB", bytes("\x03Old", 4)),
                    frame24("XQZY", bytes("\0\xff", 2))},
                   0),
             {}, "album", QStringLiteral("Nëw"), "TALB", {frame24("TALB", "\x03" + QStringLiteral("Nëw").toUtf8())}, 1,
             false});
        row("2.4 unsynchronised: the new frame too",
            {tagOf(4, 0x80,
                   {frame24("TIT2", bytes("\0Old", 4)),
                    frame24("TPE1", bytes("\x01\xff\0\xfe\xc4\0r\0t\0", 11), 0x02)},
                   64),
             {}, "title", QStringLiteral("ÿà"), "TIT2", {frame24("TIT2", bytes("\0\xff\0\xe0", 4), 0x02)}, 0, true});
        row("2.4, year in TDRC, genre kept",
            {tagOf(4, 0, {frame24("TDRC", bytes("\0" "2019-04-01", 11)), frame24("TCON", bytes("\0" "80", 3))}, 128),
             {}, "year", "2020", "TDRC", {frame24("TDRC", bytes("\0" "2020", 5))}, 0, true});
        const QList<QByteArray> v22 = {frame22("TT2", bytes("\0Title", 6)), frame22("TYE", bytes("\0" "1999", 5)),
                                       frame22("TDA", bytes("\0" "0104", 5)), frame22("TCO", bytes("\0(80)", 5)),
                                       frame22("COM", bytes("\0eng\0Note", 9))};
        row("2.2, year: TYE, the day and month kept",
            {tagOf(2, 0, v22, 100), {}, "year", "2024", "TYE", {frame22("TYE", bytes("\0" "2024", 5))}, 1, true});
        row("2.2, comment: COM with its language",
            {tagOf(2, 0, v22, 100), {}, "comment", "Longer note", "COM",
             {frame22("COM", bytes("\0eng\0Longer note", 16))}, 4, true});
        row("2.2, artist added: TP1",
            {tagOf(2, 0, v22, 0), {}, "artist", QStringLiteral("東京"), "TP1",
             {frame22("TP1", "\x01" + utf16(QStringLiteral("東京"), false))}, 5, false});
        row("by mutagen: 2.3, UTF-16 frames, no padding", {mutagenTag(3, 0), {}, "title", "New", "TIT2",
                                                           {frame23("TIT2", "\x01" + utf16("New", false))}, 0, false});
        row("by mutagen: 2.4, UTF-8 frames, large padding",
            {mutagenTag(4, 4000), {}, "album", QStringLiteral("Ålbum"), "TALB",
             {frame24("TALB", QByteArray(1, '\0') + QStringLiteral("Ålbum").toLatin1())}, 2, true});
    }
    void saveRewritesOnlyTheFieldsFrames()
    {
        QFETCH(FrameCase, c);
        QVERIFY(!c.tag.isEmpty());
        FakeEditor editor;
        editor.path = dir_.filePath(QStringLiteral("frames%1.mp3").arg(++made_));
        QVERIFY(id3fixture::writeAll(editor.path, c.tag + c.after + plain_));
        LoadTag(editor);
        setField(editor.fields, c.field, c.value);
        save(editor);

        const QByteArray saved = id3fixture::readAll(editor.path);
        const std::optional<id3v2::TagHeader> header = id3v2::parseTagHeader(saved);
        QVERIFY(header);
        QCOMPARE(header->major, int(c.tag[3]));
        QCOMPARE(saved[5], c.tag[5]);  // the flags
        const int size = int(header->tagSize());
        if (c.sameSize)
            QCOMPARE(size, c.tag.size());
        QCOMPARE(saved.size(), size + c.after.size() + plain_.size() + 128);
        QVERIFY(saved.mid(size, c.after.size() + plain_.size()) == c.after + plain_);
        QVERIFY(saved.right(128).startsWith("TAG"));
        if (header->hasFooter())
            QCOMPARE(saved.mid(size - 10, 10), "3DI" + saved.mid(3, 7));
        checkNoCopyLeft();

        const QList<QByteArray> before = framesOf(c.tag);
        const QList<QByteArray> after = framesOf(saved);
        const auto split = [&c](const QList<QByteArray> &frames, bool ofField) {
            QList<QByteArray> out;
            for (const QByteArray &frame : frames)
                if (frame.startsWith(c.id) == ofField)
                    out << frame;
            return out;
        };
        QCOMPARE(split(after, false), split(before, false));
        QCOMPARE(split(after, true), c.changed);
        const auto firstOfField = std::find_if(after.begin(), after.end(), [&c](const QByteArray &f) { return f.startsWith(c.id); });
        QCOMPARE(firstOfField == after.end() ? -1 : int(firstOfField - after.begin()), c.at);
        // mutagen reads the tag in its version.
        QCOMPARE(id3fixture::readId3v2(editor.path).value("version").toString(),
                 QStringLiteral("2.%1.0").arg(header->major));
    }

    // A tag that cannot be rewritten safely is not: the file stays byte for byte, and the
    // refusal says why.
    void unsafeTagRefused_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("reason");
        const QByteArray tit2 = frame23("TIT2", bytes("\0Old", 4));
        QTest::newRow("a frame size past the tag")
            << tagOf(3, 0, {tit2, QByteArray("TPE1") + be(500, 4) + bytes("\0\0\0x", 4)}, 50) << "title"
            << "The frame TPE1 at byte 24 runs past the tag's end.";
        QTest::newRow("the title compressed") << tagOf(3, 0, {frame23("TIT2", bytes("\0\0\0\x05xyz", 7), 0x80)}, 8)
                                              << "title" << "The TIT2 frame at byte 10 is compressed or encrypted.";
        QTest::newRow("a comment encrypted, 2.4")
            << tagOf(4, 0, {tit2, frame24("COMM", bytes("\x01\0\0\0\0", 5), 0x04)}, 8) << "comment"
            << "The COMM frame at byte 24 is compressed or encrypted.";
        QTest::newRow("2.3 unsynchronised as a whole")
            << tagOf(3, 0x80, {tit2}, 8) << "title" << "The ID3v2.3 tag is unsynchronised as a whole.";
        QTest::newRow("bytes in the padding") << tagOf(3, 0, {tit2 + bytes("\0\0junk", 6)}, 0) << "title"
                                              << "The padding of the ID3v2 tag holds bytes other than zeros at byte 24.";
        QTest::newRow("a checksum in the extended header")
            << tagOf(3, 0x40, {tit2}, 8, be(10, 4) + bytes("\x80\0", 2) + be(8, 4) + be(0x12345678, 4)) << "album"
            << "The ID3v2 tag's extended header holds a checksum of its frames.";
        QTest::newRow("the title marked read-only, 2.4")
            << tagOf(4, 0, {QByteArray("TIT2") + synchsafe(4) + bytes("\x10\0\0Old", 6)}, 8) << "title"
            << "The TIT2 frame at byte 10 is marked read-only.";
    }
    void unsafeTagRefused()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QString, field);
        QFETCH(QString, reason);
        FakeEditor editor;
        editor.path = dir_.filePath(QStringLiteral("refused%1.mp3").arg(++made_));
        const QByteArray content = tag + plain_;
        QVERIFY(id3fixture::writeAll(editor.path, content));
        LoadTag(editor);
        const TagFields loaded = LoadedFields;
        setField(editor.fields, field, QStringLiteral("7"));
        ControlsToTag(editor);
        try {
            WriteTag(editor);
            QFAIL("saved");
        } catch (const TagSaveRefused &refused) {
            QCOMPARE(refused.reason(), reason);
        }
        QVERIFY(id3fixture::readAll(editor.path) == content);
        QCOMPARE(LoadedFields, loaded);
        checkNoCopyLeft();
        // The ID3v1 tag alone is saved when no field of the ID3v2 tag changes.
        editor.fields = loaded;
        save(editor);
        QVERIFY(id3fixture::readAll(editor.path).left(content.size()) == content);
    }

    // Remove takes off both tags of a doubled pair and the ID3v1 tag: lame's bytes are left.
    void removeTakesADoubledTag()
    {
        FakeEditor editor;
        editor.path = dir_.filePath(QStringLiteral("doubled.mp3"));
        const QByteArray first = tagOf(3, 0, {frame23("TIT2", bytes("\0One", 4))}, 20);
        const QByteArray second = tagOf(4, 0, {frame24("TIT2", bytes("\0Two", 4)), frame24("TRCK", bytes("\0" "1", 2))}, 30);
        QVERIFY(id3fixture::writeAll(editor.path, first + second + plain_ + v1Bytes(Shown23)));
        LoadTag(editor);
        RemoveTag(editor);
        QVERIFY(id3fixture::readAll(editor.path) == plain_);
        checkNoCopyLeft();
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
