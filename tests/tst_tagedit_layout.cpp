// The ID3v1 tag as bytes: slots, Windows-1252 text, genre codes, marker, track number.
#include "ansi.h"
#include "genres.h"
#include "id3v1.h"

#include <QtTest>

using namespace tagedit;

// Lets the data tables hold a Slot and QFETCH read it back. The macro specialises a Qt template,
// so it stays at global scope, outside any namespace.
Q_DECLARE_METATYPE(tagedit::Slot)

namespace {

// A zeroed body with only the one slot filled. Bytes beyond the slot's width are dropped, so a row
// can't spill into the next slot, and shorter ones leave zeros behind them.
TTagBody bodyWith(Slot slot, const QByteArray &bytes)
{
    TTagBody body{};
    std::copy(bytes.begin(), bytes.begin() + qMin<qsizetype>(bytes.size(), slot.width), body.begin() + slot.offset);
    return body;
}

QByteArray slotBytes(const TTagBody &body, Slot slot)
{
    // The length is given, so zeros inside the slot are part of the result instead of ending it.
    return QByteArray(reinterpret_cast<const char *>(body.data()) + slot.offset, slot.width);
}

// Zero-fills up to width, as a stored slot is. Nothing is cut, so bytes must not be longer than
// width.
QByteArray padded(const QByteArray &bytes, int width)
{
    return bytes + QByteArray(width - bytes.size(), '\0');
}

}  // namespace

// Qt Test calls a slot once for every row of the slot with the same name plus _data; those without
// such a partner run once. No state is kept between them, as each builds its own body.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void readSlot_data()
    {
        QTest::addColumn<Slot>("slot");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QByteArray thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
        QTest::newRow("full title, no terminator") << TitleSlot << thirty << QString::fromLatin1(thirty);
        QTest::newRow("full comment, no terminator") << CommentSlot << thirty << QString::fromLatin1(thirty);
        QTest::newRow("spaces kept") << ArtistSlot << QByteArray("  Band  ").leftJustified(30, ' ')
                                     << QStringLiteral("  Band  ").leftJustified(30, ' ');
        // The explicit length takes in the zeros; without it the array would end after "note". It
        // is the 12 bytes written out plus the literal's own terminator.
        QTest::newRow("bytes after the first zero ignored")
            << CommentSlot << QByteArray("note\0junk\0\0\x07", 13) << QStringLiteral("note");
        QTest::newRow("empty") << AlbumSlot << QByteArray() << QString();
        QTest::newRow("four-digit year") << YearSlot << QByteArray("1999") << QStringLiteral("1999");
        // 0x80, 0x93, 0x94 and 0x9f are control codes in Latin-1 and printable only in
        // Windows-1252, so decoding as Latin-1 would fail this row.
        QTest::newRow("Windows-1252") << TitleSlot << QByteArray("\x80 caf\xe9 \x93q\x94 \x9f")
                                      << QStringLiteral(u"€ café “q” Ÿ");
    }
    void readSlot()
    {
        QFETCH(Slot, slot);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        TTagBody body = bodyWith(slot, bytes);
        // Neighbours that are not zero must not leak into the slot.
        if (slot.offset > 0)
            body[slot.offset - 1] = 'x';
        // A full slot has no terminator, so only its width ends the text: a read one byte too far
        // would give "1999y" for the year.
        if (slot.offset + slot.width < BodySize)
            body[slot.offset + slot.width] = 'y';
        // Qualified because inside the class the plain name means the test method.
        QCOMPARE(tagedit::readSlot(body, slot), text);
    }

    void writeSlot_data()
    {
        QTest::addColumn<Slot>("slot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QString thirty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
        QTest::newRow("full title, no terminator") << TitleSlot << thirty << thirty.toLatin1();
        QTest::newRow("longer text cut at the slot") << AlbumSlot << thirty + "45" << thirty.toLatin1();
        QTest::newRow("four-digit year") << YearSlot << QStringLiteral("2024") << QByteArray("2024");
        // Length 4 again keeps the two zeros in the expected bytes.
        QTest::newRow("short year zero-filled") << YearSlot << QStringLiteral("99") << QByteArray("99\0\0", 4);
        QTest::newRow("empty is zeros only") << ArtistSlot << QString() << QByteArray(30, '\0');
        QTest::newRow("trailing spaces kept") << TitleSlot << QStringLiteral("Song   ")
                                              << padded("Song   ", 30);
        QTest::newRow("Windows-1252") << CommentSlot << QStringLiteral(u"€ café Ÿ")
                                      << padded("\x80 caf\xe9 \x9f", 30);
        // One question mark for each character, not for each UTF-16 unit: the emoji is two units
        // in the QString but gives a single one.
        QTest::newRow("unencodable becomes ?") << TitleSlot << QStringLiteral(u"日本 ♪ 😀")
                                               << padded("?? ? ?", 30);
    }
    void writeSlot()
    {
        QFETCH(Slot, slot);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        TTagBody body;
        // A filler other than zero shows both halves of the rule: writeSlot must itself clear the
        // unused rest of the slot, and must leave every byte outside it at 0xAA.
        body.fill(0xAA);
        tagedit::writeSlot(body, slot, text);
        QCOMPARE(slotBytes(body, slot), bytes);
        for (int i = 0; i < BodySize; ++i)
            if (i < slot.offset || i >= slot.offset + slot.width)
                QCOMPARE(int(body[i]), 0xAA);
    }

    // Every byte a slot can hold survives being shown and saved again.
    void everyByteRoundTrips()
    {
        QByteArray all;
        // Starts at 1 because a zero ends a slot's text. The range includes 0x81, 0x8D, 0x8F, 0x90
        // and 0x9D, which Windows-1252 leaves undefined; each still needs a character of its own
        // to come back unchanged.
        for (int b = 1; b < 256; ++b)
            all.append(char(b));
        QCOMPARE(toAnsi(fromAnsi(all)), all);
    }

    void genre_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << 0 << "Blues";
        QTest::newRow("81") << 81 << 81 << "Folk/Rock";
        QTest::newRow("84") << 84 << 84 << "Bebob";
        QTest::newRow("114") << 114 << 114 << "Folklore";
        // The named codes end at 114. From here on the index is -1, and the save stores 255: a
        // body holding 200 comes out with 255.
        QTest::newRow("115") << 115 << -1 << QString();
        QTest::newRow("200") << 200 << -1 << QString();
        QTest::newRow("254") << 254 << -1 << QString();
        QTest::newRow("255") << 255 << -1 << QString();
    }
    void genre()
    {
        QFETCH(int, code);
        QFETCH(int, index);
        QFETCH(QString, name);
        TTagBody body{};
        body[GenreOffset] = uint8_t(code);
        const TagFields fields = fieldsFromBody(body);
        QCOMPARE(fields.genre, index);
        if (index >= 0)
            QCOMPARE(QString::fromLatin1(GenreNames[size_t(index)]), name);
        // Saving what is shown: a named genre keeps its code, no genre stores 255.
        QCOMPARE(int(bodyFromFields(fields, body)[GenreOffset]), index >= 0 ? code : 255);
    }

    void genreNames()
    {
        // Ties the table's length to the constant; the names below are compared exactly, so their
        // spelling is fixed too.
        QCOMPARE(int(GenreNames.size()), GenreCount);
        QCOMPARE(QString::fromLatin1(GenreNames[79]), QStringLiteral("Hard Rock"));
        QCOMPARE(QString::fromLatin1(GenreNames[83]), QStringLiteral("Swing"));
        QCOMPARE(QString::fromLatin1(GenreNames[67]), QStringLiteral("Psychadelic"));
    }

    void marker_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<bool>("valid");
        const QByteArray body(BodySize, 'x');
        QTest::newRow("TAG") << "TAG" + body << true;
        QTest::newRow("tag") << "tag" + body << false;
        QTest::newRow("Tag") << "Tag" + body << false;
        QTest::newRow("TAg") << "TAg" + body << false;
        QTest::newRow("TAH") << "TAH" + body << false;
        // The length must match exactly, so a correct marker alone is not enough.
        QTest::newRow("one byte short") << "TAG" + body.left(BodySize - 1) << false;
        QTest::newRow("one byte long") << "TAG" + body + "x" << false;
    }
    void marker()
    {
        QFETCH(QByteArray, tag);
        QFETCH(bool, valid);
        TTagBody body{};
        QCOMPARE(parseTag(tag, &body), valid);
        // The body starts zeroed, so a first byte still 0 shows that a refused tag was not copied
        // into it.
        QCOMPARE(body[0], uint8_t(valid ? 'x' : 0));
    }

    void parseAndRender()
    {
        TagFields fields;
        fields.title = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
        fields.artist = QStringLiteral("Artist ");
        fields.album = QStringLiteral("Album");
        fields.year = QStringLiteral("1987");
        fields.comment = QStringLiteral("Comment");
        fields.genre = 84;
        // The previous body is all zeros, so no track number is carried into the comment.
        const QByteArray tag = renderTag(bodyFromFields(fields, TTagBody{}));
        QCOMPARE(tag.size(), TagSize);
        QCOMPARE(tag.left(33), "TAG" + fields.title.toLatin1());
        QCOMPARE(tag.mid(33, 30), padded("Artist ", 30));
        // Offsets in the tag are three above those in the body, because of the marker. The full
        // year runs straight into the comment's first letter with no zero between.
        QCOMPARE(tag.mid(93, 5), QByteArray("1987C"));
        QCOMPARE(tag.at(127), char(84));
        TTagBody parsed{};
        QVERIFY(parseTag(tag, &parsed));
        // The trailing space of "Artist " survives because the padding is zeros, not spaces.
        QCOMPARE(fieldsFromBody(parsed), fields);
    }

    // Saving must not zero the ID3v1.1 track number, which the editor cannot show.
    void trackNumber_data()
    {
        QTest::addColumn<QByteArray>("oldComment");
        QTest::addColumn<QString>("newComment");
        QTest::addColumn<int>("byte28");
        QTest::addColumn<int>("byte29");
        // A zero in byte 28 followed by a nonzero byte 29 is what marks a track number, here 7.
        const QByteArray withTrack = padded("old", 29) + char(7);
        QTest::newRow("kept") << withTrack << QStringLiteral("new") << 0 << 7;
        QTest::newRow("kept, 28 characters") << withTrack << QString(28, 'c') << 0 << 7;
        // The comment wins over the track: its 29th character takes byte 28, so the 7 is dropped
        // and byte 29 becomes zero.
        QTest::newRow("29 characters need the byte") << withTrack << QString(29, 'c') << int('c') << 0;
        QTest::newRow("30 characters need both") << withTrack << QString(30, 'c') << int('c') << int('c');
        // Byte 29 is nonzero here too, but byte 28 holds a letter, so it counts as text and is not
        // kept.
        QTest::newRow("no track: full old comment") << QByteArray(30, 'o') << QStringLiteral("new") << 0 << 0;
        QTest::newRow("no track: byte 29 zero") << QByteArray(30, '\0') << QStringLiteral("new") << 0 << 0;
        QTest::newRow("track 255") << padded("", 29) + char(255) << QString() << 0 << 255;
    }
    void trackNumber()
    {
        QFETCH(QByteArray, oldComment);
        QFETCH(QString, newComment);
        QFETCH(int, byte28);
        QFETCH(int, byte29);
        const TTagBody previous = bodyWith(CommentSlot, oldComment);
        TagFields fields = fieldsFromBody(previous);
        fields.comment = newComment;
        // The fields carry no track number, so it can only come from the previous body passed in
        // here.
        const TTagBody body = bodyFromFields(fields, previous);
        QCOMPARE(int(body[TrackZeroOffset]), byte28);
        QCOMPARE(int(body[TrackOffset]), byte29);
        // The zero in byte 28 ends the text, so a kept track number doesn't show up in the
        // comment.
        QCOMPARE(tagedit::readSlot(body, CommentSlot), newComment);
    }
};

QTEST_APPLESS_MAIN(TestLayout)
#include "tst_tagedit_layout.moc"
