// The ReplayGain frames written in place into the room of an MP3 file's ID3v2.3 tag, on
// files that lame writes (with room, without texts, with a picture, without room): each
// file as a whole is what the test expects byte for byte, the same as loudgain's for the
// same values, read back by TagLib, ffprobe and the writer's own walk, and its audio
// decodes as before; a tag that the writer refuses stays byte for byte.
#include "id3fixture.h"
#include "replaygainframes.h"
#include "spawnprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using id3fixture::readAll;
using id3fixture::writeAll;

// QTest::addColumn and QFETCH pass column values through Qt's meta-type system, so the status enum
// has to be known to it.
Q_DECLARE_METATYPE(ReplayGainStatus)

namespace {

// Most significant byte first, as ID3v2.3 stores a frame's size: a plain 32-bit number, so 32
// becomes 00 00 00 20.
QByteArray Be32(uint32_t v)
{
    // Starting from a QByteArray makes each + append a byte; char + char would add the numbers
    // instead.
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

// A ten-byte header before the body: ID, size, two flag bytes left at zero. The size counts the
// body alone, so a frame takes body.size() + 10 bytes of the room.
QByteArray Frame(const QByteArray &id, const QByteArray &body)
{
    return id + Be32(uint32_t(body.size())) + QByteArray(2, '\0') + body;
}

// The mark FF FE announces little-endian, so each unit follows low byte first. No terminator is
// added; the caller puts one where the layout needs it.
QByteArray Utf16(const QString &text)
{
    QByteArray out("\xff\xfe", 2);
    for (const QChar c : text)
        out.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return out;
}

// A frame written out as the test knows its layout: "DESC=value" is a TXXX frame in
// ISO-8859-1 as loudgain writes it (encoding 0, the description, a zero, the value);
// "utf16:DESC=value" one in UTF-16 with byte order marks as other tools write it;
// "ID:text" a text frame in ISO-8859-1.
QByteArray FrameOf(const QString &entry)
{
    // The first '=' splits the entry, so a value may contain further ones but a description may
    // not.
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    // "TPE1:Band" gives the ID TPE1 and, after the skipped colon, a body of the encoding byte and
    // "Band": 5 bytes, 15 with the header.
    if (equals < 0)
        return Frame(entry.left(4).toLatin1(), '\0' + entry.mid(5).toLatin1());
    if (entry.startsWith(QLatin1String("utf16:"))) {
        // `equals` is counted from the start of the entry, hence the 6 taken off for the prefix.
        // In UTF-16 the description ends with two zero bytes, and the value carries a byte order
        // mark of its own.
        return Frame("TXXX", QByteArray(1, '\x01') + Utf16(entry.mid(6, equals - 6)) + QByteArray(2, '\0')
                                 + Utf16(entry.mid(equals + 1)));
    }
    return Frame("TXXX", '\0' + entry.left(equals).toLatin1() + '\0' + entry.mid(equals + 1).toLatin1());
}

// Turns entries into what the writer takes and the reader returns. The "utf16:" prefix is dropped
// because it describes only how a frame is stored, not its text. Each entry must contain '='; the
// "ID:text" form is not handled here.
QList<TxxxText> TextsOf(const QStringList &entries)
{
    QList<TxxxText> texts;
    for (QString entry : entries) {
        if (entry.startsWith(QLatin1String("utf16:")))
            entry = entry.mid(6);
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        texts.append({entry.left(equals), entry.mid(equals + 1)});
    }
    return texts;
}

// The way back from TextsOf, so that two lists can be compared, and shown on a mismatch, as plain
// strings.
QStringList EntriesOf(const QList<TxxxText> &texts)
{
    QStringList entries;
    for (const TxxxText &text : texts)
        entries << text.Description + QLatin1Char('=') + text.Value;
    return entries;
}

// Where the frames of the ID3v2.3 tag that `bytes` begin with end: at the first zero
// byte where an ID would begin, or at the tag's end.
int FramesEnd(const QByteArray &bytes)
{
    const int end = id3fixture::id3v2Size(bytes);
    // The first frame is taken to follow the ten-byte tag header directly, which holds only for a
    // tag without an extended header; initTestCase checks the flags of the fixtures with room for
    // this.
    int at = 10;
    // Each step skips a header and its body. The uchar casts keep size bytes from 0x80 up from
    // being sign-extended. In a tag without room the walk stops because no further header fits,
    // and the tag's end is returned.
    while (at + 10 <= end && bytes[at] != '\0')
        at += 10 + int(uchar(bytes[at + 4]) << 24 | uchar(bytes[at + 5]) << 16 | uchar(bytes[at + 6]) << 8
                       | uchar(bytes[at + 7]));
    return at;
}

// The decoded samples, through ffmpeg.
QByteArray Decoded(const QString &path)
{
    QByteArray pcm;
    // A failed run returns a short marker text. It is far below the 100000 bytes that write() asks
    // for before it compares, so a decoder that fails both times cannot pass as unchanged audio.
    if (spawn::run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "s16le", "-"}, &pcm) != 0)
        return "<ffmpeg failed>";
    return pcm;
}

// The container's tags as ffprobe shows them to a player.
QJsonObject FfprobeTags(const QString &path)
{
    QByteArray json;
    // A failed run gives an empty object; every lookup in it then yields an empty string, which
    // the non-empty values in write() do not match.
    if (spawn::run(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format_tags", "-of", "json", path},
                   &json)
        != 0)
        return {};
    return QJsonDocument::fromJson(json).object().value("format").toObject().value("tags").toObject();
}

// The value of the TXXX frame `description` as TagLib finds it; a null string when it
// finds none.
QString TagLibValue(const QString &path, const QString &description)
{
    // The second argument skips reading the audio properties, as only the tag is wanted.
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
    if (!tag)
        return {};
    const auto *frame =
        TagLib::ID3v2::UserTextIdentificationFrame::find(tag, TagLib::String(description.toStdString(), TagLib::String::UTF8));
    // TagLib lists the description as field 0 and the value as field 1, so fewer than two fields
    // means there is no value to return.
    if (!frame || frame->fieldList().size() < 2)
        return {};
    // The frame belongs to the tag and the tag to `file`, so the value is copied out before `file`
    // goes out of scope.
    return QString::fromStdString(frame->fieldList()[1].to8Bit(true));
}

// These four entries have descriptions of 21 characters and values of 8, so each makes a frame of
// 10 + 1 + 21 + 1 + 8 = 41 bytes; all four take 164 of the 256 bytes of room.
const QString TrackGain = QStringLiteral("REPLAYGAIN_TRACK_GAIN=-6.52 dB");
const QString TrackPeak = QStringLiteral("REPLAYGAIN_TRACK_PEAK=0.988235");
const QString AlbumGain = QStringLiteral("REPLAYGAIN_ALBUM_GAIN=-7.10 dB");
const QString AlbumPeak = QStringLiteral("REPLAYGAIN_ALBUM_PEAK=1.000000");

}  // namespace

// initTestCase encodes each kind once and keeps the bytes in memory; every test row then writes
// its own copy through fixture(). The writer changes files in place, so sharing one file would let
// a row see what an earlier row left behind.
class TestReplayGainFrames : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QMap<QString, QByteArray> lame_;  // lame's files by kind
    int made_ = 0;

    // The counter goes up on every call, so each call names a new file; keep the result if the
    // path is needed again.
    QString newPath() { return dir_.filePath(QStringLiteral("song%1.mp3").arg(++made_)); }

    // Encodes in.wav with the given options and stores the bytes under `kind`, the key that
    // fixture() looks up. The sound file must exist already, which is why initTestCase runs sox
    // first.
    bool lame(const QString &kind, const QStringList &options)
    {
        const QString out = newPath();
        if (spawn::run(QStringLiteral("lame"), QStringList{"--quiet"} + options + QStringList{dir_.filePath("in.wav"), out}) != 0)
            return false;
        lame_.insert(kind, readAll(out));
        return true;
    }

    // A file of `kind`: one of lame's, or one of them changed as the name says.
    QString fixture(const QString &kind)
    {
        const QString path = newPath();
        // For a kind that is derived below, this lookup finds nothing and the branch supplies the
        // bytes. A misspelt kind would give an empty file, not an error.
        QByteArray bytes = lame_.value(kind);
        if (kind == QLatin1String("ID3v2.4")) {
            // mid3v2 writes its own ID3v2.4 tag, so it starts from the file that has no tag at
            // all.
            if (!writeAll(path, lame_.value("no tag")) || spawn::run(QStringLiteral("mid3v2"), {"-t", "Title", path}) != 0)
                return {};
            return path;
        }
        if (kind == QLatin1String("TLEN past the tag's end")) {
            bytes = lame_.value("room");
            const int tlen = int(bytes.indexOf("TLEN"));
            // A body of size - tlen - 10 bytes would end exactly at the tag's end; the added 1
            // makes the frame claim one byte beyond it. With a tag of 400 bytes and TLEN at 100,
            // the size field becomes 291 instead of 290.
            bytes.replace(tlen + 4, 4, Be32(uint32_t(id3fixture::id3v2Size(bytes) - tlen - 10 + 1)));
        }
        if (kind == QLatin1String("a stray byte in the room")) {
            bytes = lame_.value("room");
            // The byte lies 40 bytes into the room, so the room still begins with a zero and a
            // walk over the frames ends where it should. Only a look at the rest of the room finds
            // it.
            bytes[FramesEnd(bytes) + 40] = 'x';
        }
        if (kind.startsWith(QLatin1String("loudgain "))) {
            bytes = lame_.value("room");
            // The kind's text after "loudgain " (9 characters) is split at spaces into the
            // arguments, so none of them may contain a space. loudgain changes the file in place,
            // hence the copy is written first.
            if (!writeAll(path, bytes)
                || spawn::run(QStringLiteral("loudgain"), kind.mid(9).split(' ') + QStringList{path}) != 0)
                return {};
            return path;
        }
        // A null string reports that the file could not be made; callers check for an empty path.
        return writeAll(path, bytes) ? path : QString();
    }

private slots:
    // Qt Test runs this slot before the others and skips them when it fails, so the tests below
    // can rely on what is checked here.
    void initTestCase()
    {
        for (const char *tool : {"sox", "lame", "loudgain", "ffmpeg", "ffprobe", "mid3v2"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing: run tools/install-deps.sh").arg(tool)));
        // One second of stereo 16-bit sound at 44100 Hz is 176400 bytes of samples, comfortably
        // above the minimum write() expects from the decoder.
        QCOMPARE(spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", dir_.filePath("in.wav"),
                                                    "synth", "1", "sine", "440", "vol", "0.5"}),
                 0);
        QCOMPARE(spawn::run(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=16x16", "-frames:v",
                                                       "1", dir_.filePath("cover.jpg")}),
                 0);
        // The padding of 256 bytes is what the sizes in write_data are worked out from; another
        // value here means new numbers in the rows that fill or exceed the room.
        QVERIFY(lame("room", {"--tt", "Title", "--pad-id3v2-size", "256"}));
        QVERIFY(lame("room, no texts", {"--pad-id3v2-size", "256"}));
        QVERIFY(lame("picture", {"--tt", "T", "--ti", dir_.filePath("cover.jpg"), "--pad-id3v2-size", "256"}));
        QVERIFY(lame("no room", {"--tt", "Title"}));
        QVERIFY(lame("no tag", {}));
        // lame's tags: TSSE (and a title) and TLEN, then the room; the picture after them.
        for (const char *kind : {"room", "room, no texts", "picture"}) {
            const QByteArray bytes = lame_.value(kind);
            // Version 3, revision 0 and no flags: no extended header and no unsynchronisation, so
            // FramesEnd may start at byte 10 and take sizes as they stand.
            QCOMPARE(bytes.left(6), QByteArray("ID3\x03\x00\x00", 6));
            QCOMPARE(id3fixture::id3v2Size(bytes) - FramesEnd(bytes), 256);
            QVERIFY(bytes.mid(FramesEnd(bytes), 256) == QByteArray(256, '\0'));
        }
        const QByteArray pictured = lame_.value("picture");
        // The frames end with the unchanged bytes of the cover, so the picture is the last frame
        // and the room follows it directly.
        QVERIFY(pictured.left(FramesEnd(pictured)).endsWith(readAll(dir_.filePath("cover.jpg"))));
        QVERIFY(pictured.left(FramesEnd(pictured)).contains("APIC"));
        QCOMPARE(FramesEnd(lame_.value("no room")), id3fixture::id3v2Size(lame_.value("no room")));
        QVERIFY(!lame_.value("no tag").startsWith("ID3"));
    }

    // The frame's bytes, as loudgain writes them in an ID3v2.3 tag.
    void render_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("frame");
        // The body is 1 + 21 + 1 + 9 = 32 bytes (0x20), the frame 42. The lengths are given
        // because the literals contain zeros.
        QTest::newRow("loudgain's track gain")
            << "REPLAYGAIN_TRACK_GAIN" << "-10.85 dB"
            << QByteArray("TXXX\0\0\0\x20\0\0\0REPLAYGAIN_TRACK_GAIN\0-10.85 dB", 42);
        // The accented letter is the single byte E9 in ISO-8859-1, so the body is 1 + 12 + 1 + 1 =
        // 15 bytes.
        QTest::newRow("Latin-1 value") << "REPLAYGAIN_X" << QStringLiteral("é")
                                       << QByteArray("TXXX\0\0\0\x0f\0\0\0REPLAYGAIN_X\0\xe9", 25);
        // An empty value is allowed: the frame ends right after the zero that closes the
        // description.
        QTest::newRow("empty value") << "REPLAYGAIN_X" << "" << QByteArray("TXXX\0\0\0\x0e\0\0\0REPLAYGAIN_X\0", 24);
        // From here on the text cannot be written as a frame, and an empty array says so.
        QTest::newRow("empty description") << "" << "1" << QByteArray();
        QTest::newRow("beyond Latin-1") << "REPLAYGAIN_TRACK_GAIN" << QStringLiteral("\u22126.52 dB") << QByteArray();
        // QStringLiteral keeps the characters after the embedded zero, where a plain literal
        // turned into a QString would stop at it and hide the case.
        QTest::newRow("a zero in the value") << "REPLAYGAIN_TRACK_GAIN" << QStringLiteral("-6.52\0 dB") << QByteArray();
        QTest::newRow("a zero in the description") << QStringLiteral("REPLAYGAIN\0") << "1" << QByteArray();
    }
    void render()
    {
        QFETCH(QString, description);
        QFETCH(QString, value);
        QFETCH(QByteArray, frame);
        QCOMPARE(RenderTxxxFrame({description, value}), frame);
    }

    // One call on a file of `kind` in whose room the test first put the frames `before`:
    // a written file is the one before with the frames from the run's start on replaced by
    // `run`, then zeros to the tag's end; a refused one is byte for byte the one before.
    // Either way the audio decodes as before.
    void write_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<ReplayGainStatus>("status");
        QTest::addColumn<QStringList>("run");
        const QStringList track{TrackGain, TrackPeak};
        const QStringList four{TrackGain, TrackPeak, AlbumGain, AlbumPeak};
        const auto done = ReplayGainStatus::Done;
        QTest::newRow("track frames into the room") << "room" << QStringList() << track << done << track;
        QTest::newRow("a tag without texts") << "room, no texts" << QStringList() << track << done << track;
        QTest::newRow("after a picture") << "picture" << QStringList() << track << done << track;
        // Descriptions not yet in the run are added behind it, and the frames already there stay.
        QTest::newRow("album frames after the track frames")
            << "room" << track << QStringList{AlbumGain, AlbumPeak} << done << four;
        // Each new frame takes the place of the old one, so the order stays. The values shrink by
        // 1 and 5 characters, the run goes from 164 to 158 bytes, and the 6 bytes freed must
        // become zeros.
        QTest::newRow("track values again, shorter")
            << "room" << four << QStringList{"REPLAYGAIN_TRACK_GAIN=+1.5 dB", "REPLAYGAIN_TRACK_PEAK=0.5"} << done
            << QStringList{"REPLAYGAIN_TRACK_GAIN=+1.5 dB", "REPLAYGAIN_TRACK_PEAK=0.5", AlbumGain, AlbumPeak};
        // Descriptions match without regard to case, and the new spelling is the one stored. The
        // value is two characters longer, so the album frames behind it move by two bytes.
        QTest::newRow("a value again, longer, in lower case")
            << "room" << four << QStringList{"replaygain_track_peak=0.98823529"} << done
            << QStringList{TrackGain, "replaygain_track_peak=0.98823529", AlbumGain, AlbumPeak};
        // The later value ends up in the position of the first mention.
        QTest::newRow("the same description twice: the later counts")
            << "room" << QStringList() << QStringList{TrackGain, TrackPeak, "REPLAYGAIN_TRACK_GAIN=-1.00 dB"} << done
            << QStringList{"REPLAYGAIN_TRACK_GAIN=-1.00 dB", TrackPeak};
        // A frame that is not replaced keeps its stored bytes, encoding included; the replaced one
        // becomes ISO-8859-1.
        QTest::newRow("a UTF-16 frame of another tool kept, one replaced")
            << "room" << QStringList{"utf16:REPLAYGAIN_ALBUM_GAIN=-3.00 dB", "utf16:REPLAYGAIN_TRACK_GAIN=0.00 dB"}
            << track << done << QStringList{"utf16:REPLAYGAIN_ALBUM_GAIN=-3.00 dB", TrackGain, TrackPeak};
        QTest::newRow("lower case of loudgain -L replaced")
            << "loudgain -q -L -s i -I 3" << QStringList() << track << done << track;
        // 10 + 1 + 21 + 1 + 223 = 256 bytes, leaving no zero behind the frame.
        QTest::newRow("frames that fill the room to its last byte")
            << "room" << QStringList() << QStringList{"REPLAYGAIN_TRACK_GAIN=" + QString(223, 'x')} << done
            << QStringList{"REPLAYGAIN_TRACK_GAIN=" + QString(223, 'x')};

        // The rows from here on are refusals; their `run` stays empty because write() returns
        // before it is used.
        QTest::newRow("no room") << "no room" << QStringList() << track << ReplayGainStatus::NoRoom << QStringList();
        QTest::newRow("one byte more than the room")
            << "room" << QStringList() << QStringList{"REPLAYGAIN_TRACK_GAIN=" + QString(224, 'x')}
            << ReplayGainStatus::NoRoom << QStringList();
        // The run would hold the 82 bytes already there plus 82, 48, 42, 42 and 47: 343 bytes for
        // a room of 256.
        QTest::newRow("too many frames for the room")
            << "room" << track << QStringList{AlbumGain, AlbumPeak, "REPLAYGAIN_REFERENCE_LOUDNESS=89.0 dB",
                                              "REPLAYGAIN_TRACK_RANGE=12.34 dB", "REPLAYGAIN_ALBUM_RANGE=12.34 dB",
                                              "REPLAYGAIN_TRACK_LOUDNESS=-7.15 LUFS"}
            << ReplayGainStatus::NoRoom << QStringList();
        QTest::newRow("no tag") << "no tag" << QStringList() << track << ReplayGainStatus::NoTag << QStringList();
        QTest::newRow("ID3v2.4") << "ID3v2.4" << QStringList() << track << ReplayGainStatus::UnsupportedTag
                                 << QStringList();
        QTest::newRow("a frame running past the tag")
            << "TLEN past the tag's end" << QStringList() << track << ReplayGainStatus::UnsupportedTag << QStringList();
        // The run has to be the last thing before the room. Here TPE1 stands between the
        // ReplayGain frame and the room, so the writer refuses.
        QTest::newRow("a REPLAYGAIN_ frame before another frame")
            << "room" << QStringList{TrackGain, "TPE1:Band"} << QStringList{AlbumGain}
            << ReplayGainStatus::UnsupportedTag << QStringList();
        QTest::newRow("a byte other than zero in the room")
            << "a stray byte in the room" << QStringList() << track << ReplayGainStatus::UnsupportedTag << QStringList();
        QTest::newRow("a description without REPLAYGAIN_")
            << "room" << QStringList() << QStringList{"MOOD=calm"} << ReplayGainStatus::BadText << QStringList();
        QTest::newRow("a value beyond Latin-1")
            << "room" << QStringList() << QStringList{QStringLiteral("REPLAYGAIN_TRACK_GAIN=\u22126.52 dB")}
            << ReplayGainStatus::BadText << QStringList();
    }
    void write()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, before);
        QFETCH(QStringList, texts);
        QFETCH(ReplayGainStatus, status);
        QFETCH(QStringList, run);
        const QString path = fixture(kind);
        QVERIFY(!path.isEmpty());
        QByteArray old = readAll(path);
        if (!before.isEmpty()) {
            QByteArray frames;
            for (const QString &entry : before)
                frames += FrameOf(entry);
            // Overwrites as many zeros of the room as the frames are long, so the tag's size and
            // the place of the audio stay the same. The frames must fit in the room, or they would
            // run into the audio.
            old.replace(FramesEnd(old), frames.size(), frames);
            QVERIFY(writeAll(path, old));
        }
        const int tagEnd = id3fixture::id3v2Size(old);
        // Decoded before the call, since the writer changes this same file.
        const QByteArray pcm = Decoded(path);
        QVERIFY(pcm.size() > 100000);

        const ReplayGainWriteResult result = WriteReplayGainFrames(path, TextsOf(texts));
        QCOMPARE(result.Status, status);
        // A reason is given exactly when the call did not succeed.
        QCOMPARE(result.Reason.isEmpty(), status == ReplayGainStatus::Done);
        const QByteArray now = readAll(path);
        QVERIFY(now.mid(tagEnd) == old.mid(tagEnd));
        QCOMPARE(Decoded(path), pcm);
        if (status != ReplayGainStatus::Done) {
            QVERIFY(now == old);
            return;
        }

        const int txxx = int(old.indexOf("TXXX", 10));
        // The run starts at the first TXXX frame, as the fixtures that get written hold no other
        // kind of TXXX. A match beyond the tag would be chance bytes in the audio, and without a
        // match the run starts where the room does.
        const int runStart = txxx >= 10 && txxx < tagEnd ? txxx : FramesEnd(old);
        QByteArray expected = old.left(runStart);
        for (const QString &entry : run)
            expected += FrameOf(entry);
        // Checked first because the number of zeros added next must not be negative.
        QVERIFY(expected.size() <= tagEnd);
        expected += QByteArray(tagEnd - expected.size(), '\0') + old.mid(tagEnd);
        // Compared as hex so that a mismatch shows readable bytes.
        QCOMPARE(now.toHex(' '), expected.toHex(' '));

        const ReplayGainTagLayout layout = ReadReplayGainFrames(path);
        QCOMPARE(layout.Status, ReplayGainStatus::Done);
        qint64 runBytes = 0;
        for (const QString &entry : run)
            runBytes += FrameOf(entry).size();
        QCOMPARE(layout.TagEnd, qint64(tagEnd));
        QCOMPARE(layout.RunStart, qint64(runStart));
        // For two track frames the run is 82 bytes long, so the room starts 82 bytes after the run
        // and 174 zeros remain.
        QCOMPARE(layout.RoomStart, runStart + runBytes);
        // Sending `run` through TextsOf drops the "utf16:" prefix, as the reader returns decoded
        // text.
        QCOMPARE(EntriesOf(layout.Run), EntriesOf(TextsOf(run)));

        // What a player's library sees.
        const QJsonObject probed = FfprobeTags(path);
        for (const TxxxText &text : TextsOf(run)) {
            QCOMPARE(TagLibValue(path, text.Description), text.Value);
            QCOMPARE(probed.value(text.Description).toString(), text.Value);
        }
    }

    // loudgain measures a file and writes its frames through TagLib; the writer, given the
    // values loudgain wrote (the track's first, the album's in a second call), makes the
    // same file byte for byte.
    void sameFileAsLoudgain_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("options");
        // "-s i" makes loudgain write its tags and "-I 3" makes them ID3v2.3; "-a" adds the album
        // values and "-L" spells the descriptions in lower case.
        QTest::newRow("track") << "room" << QStringList{"-s", "i", "-I", "3"};
        QTest::newRow("track and album") << "room" << QStringList{"-a", "-s", "i", "-I", "3"};
        QTest::newRow("track and album, no texts") << "room, no texts" << QStringList{"-a", "-s", "i", "-I", "3"};
        QTest::newRow("after a picture") << "picture" << QStringList{"-a", "-s", "i", "-I", "3"};
        QTest::newRow("lower case") << "room" << QStringList{"-a", "-L", "-s", "i", "-I", "3"};
    }
    void sameFileAsLoudgain()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, options);
        const QString theirs = fixture(kind);
        // A second copy of the same bytes, so that any difference at the end comes from the two
        // writers.
        const QString ours = fixture(kind);
        QVERIFY(!theirs.isEmpty() && !ours.isEmpty());
        QCOMPARE(spawn::run(QStringLiteral("loudgain"), QStringList{"-q"} + options + QStringList{theirs}), 0);
        const QByteArray expected = readAll(theirs);
        const ReplayGainTagLayout layout = ReadReplayGainFrames(theirs);
        QCOMPARE(layout.Status, ReplayGainStatus::Done);
        QCOMPARE(layout.Run.size(), options.contains("-a") ? 4 : 2);
        // The split below takes the first two frames as the track's, so the order is checked here.
        QVERIFY(layout.Run[0].Description.startsWith(options.contains("-L") ? "replaygain_track_" : "REPLAYGAIN_TRACK_"));

        QVERIFY(WriteReplayGainFrames(ours, layout.Run.mid(0, 2)).written());
        // The second call finds the track frames of the first and has to add the album frames
        // behind them.
        if (layout.Run.size() > 2)
            QVERIFY(WriteReplayGainFrames(ours, layout.Run.mid(2)).written());
        QCOMPARE(readAll(ours).toHex(' '), expected.toHex(' '));
    }

    // A file that cannot be opened comes back as an I/O error in the file layer's words.
    void ioError_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.mp3";
        // "." is the temporary folder itself: it exists but cannot be opened as a file.
        QTest::newRow("a folder") << ".";
    }
    void ioError()
    {
        QFETCH(QString, name);
        const QString path = dir_.filePath(name);
        // The text is a valid one, so the error can only come from the file.
        const ReplayGainWriteResult result = WriteReplayGainFrames(path, TextsOf({TrackGain}));
        QCOMPARE(result.Status, ReplayGainStatus::IoError);
        QVERIFY2(result.Reason.startsWith(QStringLiteral("Cannot open file \"%1\".").arg(path)), qPrintable(result.Reason));
        QCOMPARE(ReadReplayGainFrames(path).Status, ReplayGainStatus::IoError);
    }
};

// Runs with a core application and no GUI, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestReplayGainFrames)
#include "tst_tags_replaygainframes.moc"
