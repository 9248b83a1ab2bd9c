// The encoder library's tags (beSetTags), byte for byte against the lame command line run
// in a UTF-8 locale with --ti --tt --ta --tl --ty --tc --tn --tg: the ID3v2 tag before the
// first frame, the ID3v1 tag at the end, the info frame written after the ID3v2 tag at
// the offset the library answers; the pictures it takes and leaves out, the record's
// older size, and the rules of the call.
#include "bladeencbinding.h"
#include "encodeconfig.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "testencoder/wavefixture.h"

#include <QMap>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace wavefixture;
using namespace lameoracle;

// The data tables below store InputTags in QVariants, so addColumn and QFETCH need the type
// declared to Qt's metatype system before the test class uses it.
Q_DECLARE_METATYPE(InputTags)

namespace {

// What a tagged stream gave back: the file as a program writes it (the info frame over
// the first frame, which starts after the ID3v2 tag) and what the library answered.
struct Tagged {
    // Chunks and flush output are appended in call order. The info frame then overwrites bytes in
    // place, so the size stays what the encoder produced.
    QByteArray mp3;
    // Written by the set-tags call. It stays 0 when no such call is made, and the info frame then
    // goes to the very start of the file.
    uint32_t id3v2Bytes = 0;
    // Stays 0 for a stream opened by beInitStream, and when an earlier call failed, because
    // encodeWith asks for the info frame in neither case.
    uint32_t infoBytes = 0;
    QString error;  // empty when every call succeeded
};

// True for the nine sampling rates an MPEG layer III stream can have. It decides two matching
// things: which record version encodeWith sends, and whether lameWithTags keeps --resample. An
// input at 96000 gives false, so both encoders then have to pick the output rate themselves.
bool isMpegRate(uint32_t rate)
{
    for (uint32_t r : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
        if (r == rate)
            return true;
    return false;
}

// Gives an open stream its tags, as beSetTags answers.
using SetTags = std::function<uint32_t(uint32_t handle, uint32_t *bufferSize, uint32_t *id3v2Bytes)>;

// Encodes 16-bit `pcm` chunk by chunk as the program does: the stream opened by
// beInitStream (`plain`) or by beInitStreamEx (a version-2 record at a rate MPEG has
// not), then `setTags` unless empty, the chunks into buffers of the size the library
// asks for, the flush, and the info frame written at the ID3v2 tag's length.
Tagged encodeWith(const Mode &m, const QByteArray &pcm, const SetTags &setTags, bool plain = false)
{
    using namespace bladeenc;
    // The name of the failing step goes into error and makes the later encoding steps skip
    // themselves, while the stream is still closed. A refused beSetTags therefore comes back as
    // "tags" with no MP3 bytes, which tooMuchRoomIsRefused relies on.
    Tagged t;
    EncodeConfig k;
    applyMode(k, m);
    const BE_CONFIG config = MakeBeConfig(m.rate, uint16_t(m.channels), k);
    // A VBR mode asks for the info frame whatever m.infoFrame says, and the tests' conditions on
    // infoBytes repeat the same rule. A negative m.vbr means constant bitrate.
    const BE_CONFIG_EX ex = MakeBeConfigEx(config, m.vbr, m.infoFrame || m.vbr >= 0,
                                           isMpegRate(m.rate) ? uint32_t(BE_CONFIG_EX_VERSION) : uint32_t(BE_CONFIG_EX_VERSION_ANY_RATE));
    uint32_t samples = 0, bufferSize = 0, handle = 0;
    // The plain call takes just the basic record, so m.vbr and m.infoFrame have no effect on it;
    // rows with `plain` must therefore be constant bitrate without an info frame. When either call
    // fails there is no stream to close, hence the early return.
    if ((plain ? beInitStream(config.data(), &samples, &bufferSize, &handle)
               : beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &samples, &bufferSize, &handle))
        != 0) {
        t.error = QStringLiteral("init");
        return t;
    }
    // The call replaces bufferSize with a larger figure that has room for the ID3v2 tag, so it has
    // to come before the output buffer is allocated.
    if (setTags && setTags(handle, &bufferSize, &t.id3v2Bytes) != 0)
        t.error = QStringLiteral("tags");
    // This one buffer serves the chunks, the flush and the info frame. Whichever output comes
    // first also carries the whole ID3v2 tag, so the size from before the tags were set would be
    // too small.
    std::vector<uint8_t> out(bufferSize);
    uint32_t count = 0;
    // `samples` counts 16-bit values over all channels, so a chunk is 2 * samples bytes. With 2304
    // samples a chunk, 66227 stereo frames are 264908 bytes: 57 full chunks of 4608 bytes and a
    // last one of 2252 bytes, passed as 1126 samples. Empty input skips the loop altogether.
    for (int offset = 0; offset < pcm.size() && t.error.isEmpty(); offset += int(2 * samples)) {
        const int bytes = std::min(int(2 * samples), int(pcm.size()) - offset);
        if (beEncodeChunk(handle, uint32_t(bytes / 2), reinterpret_cast<const int16_t *>(pcm.constData() + offset),
                          out.data(), &count)
            != 0)
            t.error = QStringLiteral("encode");
        else
            t.mp3.append(reinterpret_cast<const char *>(out.data()), int(count));
    }
    // The flush brings the remaining frames and the ID3v1 tag. For empty input it brings the ID3v2
    // tag as well, since no chunk has carried it out.
    if (t.error.isEmpty() && beDeinitStream(handle, out.data(), &count) != 0)
        t.error = QStringLiteral("flush");
    t.mp3.append(reinterpret_cast<const char *>(out.data()), int(count));
    // The info frame is asked for after the flush, when the whole stream has been encoded, and
    // before the close, which ends the handle. It replaces exactly as many bytes as it has, so the
    // frames behind it keep their places. A count of 0 changes nothing.
    if (!plain && t.error.isEmpty()) {
        if (beInfoFrame(handle, out.data(), &count) != 0)
            t.error = QStringLiteral("info frame");
        t.infoBytes = count;
        t.mp3.replace(int(t.id3v2Bytes), int(count), QByteArray(reinterpret_cast<const char *>(out.data()), int(count)));
    }
    // Runs after a failed step too, so that a refused call does not leave its stream open for the
    // tests that follow.
    if (beCloseStream(handle) != 0)
        t.error = QStringLiteral("close");
    return t;
}

// The same with the record of `tags` (unless null) in its newest size.
Tagged encode(const Mode &m, const QByteArray &pcm, const BeTags *tags, bool plain = false)
{
    // Left empty for null tags, which makes encodeWith skip beSetTags entirely. That is the
    // baseline the tests compare with a stream that was given a record without texts. The lambda
    // keeps just the pointer, so the record must live until encodeWith returns.
    SetTags set;
    if (tags)
        set = [tags](uint32_t handle, uint32_t *bufferSize, uint32_t *id3v2Bytes) {
            return bladeenc::beSetTags(handle, tags->record(), bufferSize, id3v2Bytes);
        };
    return encodeWith(m, pcm, set, plain);
}

// The loaded library's beSetTags, for the stand-in of an older library below.
BeSetTagsFn newestSetTags = nullptr;

// A library from before pictures: it knows the record's first size only, and refuses the
// others as such a library does.
uint32_t firstSizeOnly(uint32_t stream, const BE_TAGS *tags, uint32_t *bufferSize, uint32_t *id3v2Bytes)
{
    // A null record is passed on, so that the real library answers for it. For a record of another
    // size the return comes before the two answers are touched.
    if (tags && tags->size != BE_TAGS_SIZE_1)
        return 1;
    return newestSetTags(stream, tags, bufferSize, id3v2Bytes);
}

// `lame --silent` for `m` with the tag options (--ti `picture` first when given), in the
// C.UTF-8 locale; at a rate that MPEG has not without --resample, so that lame chooses the
// output rate. The input is the WAVE file `wav`, or, with `rawPipe`, its samples as raw
// bytes through a pipe, whose length lame does not know.
QByteArray lameWithTags(const Mode &m, const InputTags &texts, const QString &wav, const QString &out, bool rawPipe,
                        const QString &picture = QString(), int padding = 0)
{
    // Builds the command in lame's option order: mode, room, picture, texts. An empty result means
    // that lame could not be run or failed, and the callers check for it before they compare
    // bytes.
    QStringList args = lameArgs(m);
    // Two entries are removed, the option and its value. The condition matches the choice of
    // record version in encodeWith, so that neither side is told an output rate.
    if (!isMpegRate(m.rate))
        args.remove(int(args.indexOf(QStringLiteral("--resample"))), 2);
    // Without room the option is left out rather than passed as 0, so the rows without padding run
    // the ordinary command.
    if (padding > 0)
        args << QStringLiteral("--pad-id3v2-size") << QString::number(padding);
    if (!picture.isEmpty())
        args << QStringLiteral("--ti") << picture;
    args += tagArgs(texts);
    int code = 0;
    if (rawPipe) {
        // sh gets the arguments as its positional parameters: no quoting of the texts.
        const QString raw = wav + QStringLiteral(".raw");
        // A plain PCM WAVE file has 44 bytes of header: 12 for RIFF, 24 for the format chunk and 8
        // for the data chunk's head. Without cutting them off, raw input would encode the header
        // as sound.
        if (!writeFile(raw, readFile(wav).mid(44)))
            return QByteArray();
        // The second "sh" becomes $0 and the raw file $1; after the shift, "$@" is the whole lame
        // command. The exit status is that of lame, the pipeline's last command. Raw input has no
        // header to describe it, so the rate, in kHz (44100 gives 44.1), the sample width, the
        // sign and the byte order are all spelled out.
        code = spawn::run(QStringLiteral("sh"),
                          QStringList{QStringLiteral("-c"), QStringLiteral("raw=$1; shift; cat \"$raw\" | \"$@\""),
                                      QStringLiteral("sh"), raw, QStringLiteral("env"), QStringLiteral("LC_ALL=C.UTF-8"),
                                      QStringLiteral("lame"), QStringLiteral("--silent"), QStringLiteral("-r"),
                                      QStringLiteral("-s"), QString::number(m.rate / 1000.0), QStringLiteral("--bitwidth"),
                                      QStringLiteral("16"), QStringLiteral("--signed"), QStringLiteral("--little-endian")}
                              + args + QStringList{QStringLiteral("-"), out});
    } else {
        return runLameUtf8(args, wav, out);
    }
    // The arguments are printed because the caller sees just an empty array, which does not tell
    // which command failed.
    if (code != 0) {
        qWarning() << "lame failed:" << args;
        return QByteArray();
    }
    return readFile(out);
}

// The frame identifiers of the ID3v2.3 tag at the start of `mp3`, in order.
QStringList id3v2Frames(const QByteArray &mp3)
{
    // Walks the frames from header to header without reading their contents, so it shows which
    // frames there are and in what order, while the byte comparisons cover what they hold.
    QStringList ids;
    const int end = id3v2Length(mp3);
    // Frames start after the tag's own 10-byte header. A zero byte where an identifier should
    // start means padding, and the walk ends there; without that check, the rows with room would
    // list empty identifiers.
    for (int at = 10; at + 10 <= end && mp3[at] != '\0';) {
        ids << QString::fromLatin1(mp3.mid(at, 4));
        // ID3v2.3 stores a frame's size as a plain 32-bit big-endian number that leaves out the
        // 10-byte frame header. The bytes 00 00 01 02 give 258, so the next frame starts 268 bytes
        // on. The casts to uint8_t keep bytes from 0x80 up from turning negative.
        const int size = int(uint8_t(mp3[at + 4])) << 24 | int(uint8_t(mp3[at + 5])) << 16
                         | int(uint8_t(mp3[at + 6])) << 8 | int(uint8_t(mp3[at + 7]));
        at += 10 + size;
    }
    return ids;
}

// A whole frame count that is no whole number of chunks.
int framesFor(const Mode &m, double seconds)
{
    // At 44100 Hz and 1.5 seconds this gives 66150 + 77 = 66227 frames, which is 57 times 1152 and
    // 563 over. The last chunk is thus a short one, and the end of the stream is tested with it.
    return int(m.rate * seconds) + 77;
}

}  // namespace

// The tests run the same sine through the library and through lame, then compare whole files. They
// share one temporary directory, and the rows overwrite in.wav and lame.mp3 there, so they depend
// on running one after the other. The loaded library and the drawn pictures last from initTestCase
// to cleanupTestCase.
class TestTagOracle : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests and skips them all when a check here fails. The
    // tests may therefore call the library's functions and look up pictures without checking again
    // that they are there.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Set before the library is loaded, so that whatever looks for settings in the XDG
        // configuration directory finds the empty temporary one and not the user's own.
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        QVERIFY(BladeEncHasTags());
        QVERIFY(BladeEncHasVbr());
        // Drawn once for all, because the picture rows and the thread test read the same files.
        QVERIFY(drawPictures());
    }

    // Runs after the last test. The functions bound from the library must not be called after it.
    void cleanupTestCase() { UnloadBladeEnc(); }

    // Each row gives the mode, the texts and the frames that lame's tag is expected to hold.
    // Naming the frames keeps a row honest: byte equality alone would not show that, say, a genre
    // stopped reaching the ID3v2 tag on both sides.
    void sameBytesAsTheCommandLine_data()
    {
        QTest::addColumn<Mode>("m");
        QTest::addColumn<InputTags>("tags");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("lengthKnown");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("frames");  // of the ID3v2 tag, "" for none
        // The arguments are channels, rate, VBR quality (-1 for constant bitrate), bitrate and
        // info frame. This mode is without an info frame, so those rows test the tags with nothing
        // written over the first frame afterwards.
        const Mode cbr = mode(2, 44100, -1, 160, false);
        // The order is title, artist, album, date, comment, track, genre. Track comes before
        // genre, which matters in the rows below that pass a run of empty strings to reach one of
        // them.
        const InputTags all = texts(QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
                                   QStringLiteral("1999"), QStringLiteral("Comment"), QStringLiteral("3"),
                                   QStringLiteral("Rock"));
        // TSSE and TLEN come from the encoder and not from a text: the encoder's name and the
        // length in milliseconds. They frame the texts whenever there is an ID3v2 tag and the
        // length is known.
        const QString allFrames = QStringLiteral("TSSE TIT2 TPE1 TALB TYER COMM TRCK TCON TLEN");
        QTest::newRow("all fields ASCII, CBR") << cbr << all << 1.5 << true << false << allFrames;
        // Mono, constant bitrate and no info frame, because the plain init call can express
        // neither VBR nor an info frame.
        QTest::newRow("all fields, CBR through beInitStream") << mode(1, 32000, -1, 64, false) << all << 1.5 << true << true << allFrames;
        QTest::newRow("all fields, CBR with the info frame") << mode(2, 44100, -1, 192, true) << all << 1.5 << true << false << allFrames;
        QTest::newRow("all fields, VBR 2") << mode(2, 44100, 2, 160, true) << all << 1.5 << true << false << allFrames;
        QTest::newRow("only a title") << cbr << texts(QStringLiteral("Title")) << 1.5 << true << false
                                      << QStringLiteral("TSSE TIT2 TLEN");
        QTest::newRow("Latin-1 accents") << cbr << texts(QStringLiteral("Café Müller"), QStringLiteral("Åsa Øberg"))
                                         << 1.5 << true << false << QStringLiteral("TSSE TIT2 TPE1 TLEN");
        QTest::newRow("Tōkyō: transliterated in ID3v1") << cbr << texts(QStringLiteral("Tōkyō"), QString(), QStringLiteral("Łódź"))
                                                        << 1.5 << true << false << QStringLiteral("TSSE TIT2 TALB TLEN");
        QTest::newRow("Japanese, VBR 0 mono 48000")
            << mode(1, 48000, 0, 160, true) << texts(QStringLiteral("夜の東京"), QStringLiteral("山田太郎"))
            << 1.5 << true << false << QStringLiteral("TSSE TIT2 TPE1 TLEN");
        // The musical note lies above U+FFFF and takes a surrogate pair in UTF-16, so a conversion
        // that treats one unit as one character would show here.
        QTest::newRow("beyond the BMP, euro sign, ligature") << mode(2, 48000, -1, 320, true)
                                                             << texts(QStringLiteral("🎵 € œ ﬁ ①"))
                                                             << 1.5 << true << false << QStringLiteral("TSSE TIT2 TLEN");
        // ID3v1 holds a genre as one byte from a fixed list, and Rock is on it. With nothing else
        // to say, no ID3v2 tag is written, so the expected frame list is empty although the file
        // still ends in an ID3v1 tag.
        QTest::newRow("genre lame knows, alone: ID3v1 only") << cbr << texts(QString(), QString(), QString(), QString(),
                                                                             QString(), QString(), QStringLiteral("Rock"))
                                                             << 1.5 << true << false << QString();
        QTest::newRow("genre by its number, alone") << cbr << texts(QString(), QString(), QString(), QString(), QString(),
                                                                    QString(), QStringLiteral("17"))
                                                    << 1.5 << true << false << QString();
        // A genre outside ID3v1's list has no byte to stand for it, so this text alone is enough
        // to bring an ID3v2 tag with a TCON frame.
        QTest::newRow("genre lame does not know") << cbr << texts(QString(), QString(), QString(), QString(), QString(),
                                                                  QString(), QStringLiteral("Chiptune"))
                                                  << 1.5 << true << false << QStringLiteral("TSSE TCON TLEN");
        QTest::newRow("track 3") << cbr << texts(QString(), QString(), QString(), QString(), QString(), QStringLiteral("3"))
                                 << 1.5 << true << false << QStringLiteral("TSSE TRCK TLEN");
        // The track number takes the last two of the 30 bytes of ID3v1's comment field, which
        // leaves 28 for the text. The ID3v2 tag carries both texts uncut.
        QTest::newRow("track 3/12, comment cut to 28") << cbr
            << texts(QString(), QString(), QString(), QString(),
                     QStringLiteral("A comment longer than ID3v1's twenty-eight bytes"), QStringLiteral("3/12"))
            << 1.5 << true << false << QStringLiteral("TSSE COMM TRCK TLEN");
        // ID3v1 keeps the track in a single byte, which cannot hold 300, so the number can be told
        // in the TRCK frame alone.
        QTest::newRow("track beyond ID3v1's range") << cbr << texts(QString(), QString(), QString(), QString(), QString(),
                                                                    QStringLiteral("300"))
                                                    << 1.5 << true << false << QStringLiteral("TSSE TRCK TLEN");
        QTest::newRow("a year") << cbr << texts(QString(), QString(), QString(), QStringLiteral("2004"))
                                << 1.5 << true << false << QStringLiteral("TSSE TYER TLEN");
        QTest::newRow("title longer than ID3v1's 30 bytes, VBR 9") << mode(2, 32000, 9, 160, true)
            << texts(QStringLiteral("A title that is longer than thirty characters, Ü"))
            << 1.5 << true << false << QStringLiteral("TSSE TIT2 TLEN");
        // With lengthKnown false the record says that the length is unknown, and lame reads from a
        // pipe. Both sides then have to leave out TLEN.
        QTest::newRow("length not known: no TLEN, VBR 4") << mode(2, 44100, 4, 160, true) << all << 1.5 << false << false
                                                          << QStringLiteral("TSSE TIT2 TPE1 TALB TYER COMM TRCK TCON");
        // 96000 is no MPEG rate: the record goes out in its any-rate version and lame runs without
        // --resample, so this row also compares the output rate that each side chooses.
        QTest::newRow("96000 Hz resampled by lame, VBR 2") << mode(2, 96000, 2, 160, true) << all << 1.2 << true << false
                                                           << allFrames;
        // No chunk is encoded here, so the ID3v2 tag has to come with the flush, and the info
        // frame must still land behind it. The length is known to be 0, which is why TLEN is
        // expected.
        QTest::newRow("empty input, info frame") << mode(2, 44100, -1, 128, true) << texts(QStringLiteral("Nothing"))
                                                 << 0.0 << true << false << QStringLiteral("TSSE TIT2 TLEN");
        QTest::newRow("no texts at all: no tag") << mode(2, 44100, 2, 160, true) << InputTags() << 1.5 << true << false
                                                 << QString();
    }
    // Encodes the same samples on both sides and compares the files whole first. The later checks
    // read the structure from lame's file, which by then is known to equal ours.
    void sameBytesAsTheCommandLine()
    {
        QFETCH(Mode, m);
        QFETCH(InputTags, tags);
        QFETCH(double, seconds);
        QFETCH(bool, lengthKnown);
        QFETCH(bool, plain);
        QFETCH(QString, frames);
        // Zero seconds has to mean no samples at all; framesFor would still give 77 frames.
        const int length = seconds > 0 ? framesFor(m, seconds) : 0;
        const QByteArray pcm = sinePcm(uint16_t(m.channels), m.rate, length);
        const QString wav = dir_.filePath(QStringLiteral("in.wav"));
        QVERIFY(writeFile(wav, plainWave(Format{1, uint16_t(m.channels), m.rate, 16}, pcm)));

        // The length is given in frames, one for all channels together, and not in the 16-bit
        // values that the chunk calls count. Passing the latter would double TLEN for stereo.
        const BeTags record(tags, lengthKnown ? uint32_t(length) : BE_TAGS_LENGTH_UNKNOWN);
        const Tagged ours = encode(m, pcm, &record, plain);

        QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
        // An unknown length selects the pipe, since lame could read the length from a WAVE file's
        // header.
        const QByteArray expected = lameWithTags(m, tags, wav, dir_.filePath(QStringLiteral("lame.mp3")), !lengthKnown);
        QVERIFY(!expected.isEmpty());
        // The sizes are compared first because QCOMPARE prints both numbers, while a failed
        // comparison of the whole files says no more than that they differ.
        QCOMPARE(ours.mp3.size(), expected.size());
        QVERIFY(ours.mp3 == expected);
        // The ID3v2 tag is what the library said, and the info frame follows it.
        QCOMPARE(int(ours.id3v2Bytes), id3v2Length(expected));
        QCOMPARE(id3v2Frames(expected).join(QLatin1Char(' ')), frames);
        // Leaves out plain streams, for which encodeWith does not ask for an info frame, and
        // constant-bitrate modes without one. The rest must have one, VBR in any case.
        if (!plain && (m.vbr >= 0 || m.infoFrame)) {
            QVERIFY(ours.infoBytes > 0);
            // The info frame is a whole MPEG frame at the tag's end, so the count that the library
            // answered has to equal the length which the frame's own header gives.
            const QByteArray first = expected.mid(int(ours.id3v2Bytes));
            QVERIFY(hasInfoFrame(first));
            QCOMPARE(int(ours.infoBytes), frameLength(first, 0));
        }
        // Any text gives an ID3v1 tag at the end; none gives the bytes of a stream that
        // was given no tags.
        QCOMPARE(expected.right(128).startsWith("TAG"), tags.hasTexts());
        // Giving a record without texts must be the same as not calling beSetTags at all, which
        // the null pointer stands for here.
        if (!tags.hasTexts()) {
            const Tagged untagged = encode(m, pcm, nullptr, plain);
            QVERIFY(untagged.error.isEmpty());
            QVERIFY(untagged.mp3 == ours.mp3);
        }
    }

    // Room after the ID3v2 tag's frames is what lame --pad-id3v2-size writes: the same
    // frames, then the zero bytes, with or without texts and pictures, and an ID3v2 tag
    // even where the texts alone would give none. The ID3v1 tag is as without the room.
    void roomSameBytesAsTheCommandLine_data()
    {
        QTest::addColumn<Mode>("m");
        QTest::addColumn<InputTags>("tags");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("lengthKnown");
        // The number of zero bytes asked for. The rows go from 1, where an error of a single byte
        // would show, up to 4096 behind a picture.
        QTest::addColumn<int>("padding");
        QTest::addColumn<QString>("frames");
        const Mode cbr = mode(2, 44100, -1, 160, false);
        const InputTags all = texts(QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
                                   QStringLiteral("1999"), QStringLiteral("Comment"), QStringLiteral("3"),
                                   QStringLiteral("Rock"));
        QTest::newRow("all fields, CBR") << cbr << all << false << true << 256
                                         << QStringLiteral("TSSE TIT2 TPE1 TALB TYER COMM TRCK TCON TLEN");
        // Without the room these empty texts would give no tag at all. The room forces one, which
        // then holds just the encoder's own two frames.
        QTest::newRow("no texts, VBR 2 with the info frame")
            << mode(2, 44100, 2, 160, true) << InputTags() << false << true << 256 << QStringLiteral("TSSE TLEN");
        // With the length unknown as well, TLEN goes too and TSSE is the one frame left.
        QTest::newRow("no texts, length not known, mono 48000")
            << mode(1, 48000, -1, 128, true) << InputTags() << false << false << 1 << QStringLiteral("TSSE");
        // The same genre alone gives no ID3v2 tag in the test without room. Here the room brings
        // the tag anyway, and the genre then appears in it as TCON.
        QTest::newRow("genre lame knows, alone")
            << cbr << texts(QString(), QString(), QString(), QString(), QString(), QString(), QStringLiteral("Rock"))
            << false << true << 256 << QStringLiteral("TSSE TCON TLEN");
        QTest::newRow("a title and a picture, CBR with the info frame")
            << mode(2, 44100, -1, 192, true) << texts(QStringLiteral("Title")) << true << true << 4096
            << QStringLiteral("TSSE TIT2 TLEN APIC");
    }
    // Makes three files: ours with room, lame's with the same room, and ours without room. The
    // first two must be equal; the third serves to show that the ID3v1 tag does not depend on the
    // room.
    void roomSameBytesAsTheCommandLine()
    {
        QFETCH(Mode, m);
        QFETCH(InputTags, tags);
        QFETCH(bool, picture);
        QFETCH(bool, lengthKnown);
        QFETCH(int, padding);
        QFETCH(QString, frames);
        const int length = framesFor(m, 1.2);
        const QByteArray pcm = sinePcm(uint16_t(m.channels), m.rate, length);
        const QString wav = dir_.filePath(QStringLiteral("in.wav"));
        QVERIFY(writeFile(wav, plainWave(Format{1, uint16_t(m.channels), m.rate, 16}, pcm)));
        QString pictureFile;
        if (picture) {
            pictureFile = dir_.filePath(QStringLiteral("room.jpg"));
            // The count of 28 is 4 bytes of signature, 23 of text and the literal's closing zero.
            // The same bytes go into the record and into the file for lame, so both sides embed
            // the same picture. `tags` is the row's copy, so changing it does not touch the table.
            tags.Picture.Bytes = QByteArray("\xFF\xD8\xFF\xE0 a picture for the room", 28);
            QVERIFY(writeFile(pictureFile, tags.Picture.Bytes));
        }

        const BeTags record(tags, lengthKnown ? uint32_t(length) : BE_TAGS_LENGTH_UNKNOWN, uint32_t(padding));
        const Tagged ours = encode(m, pcm, &record);
        QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
        const QByteArray expected = lameWithTags(m, tags, wav, dir_.filePath(QStringLiteral("lame.mp3")), !lengthKnown,
                                                 pictureFile, padding);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ours.mp3.size(), expected.size());
        QVERIFY(ours.mp3 == expected);
        QCOMPARE(int(ours.id3v2Bytes), id3v2Length(expected));
        QCOMPARE(id3v2Frames(expected).join(QLatin1Char(' ')), frames);
        // The room is zero bytes at the tag's end.
        QCOMPARE(expected.mid(int(ours.id3v2Bytes) - padding, padding), QByteArray(padding, '\0'));
        // The ID3v1 tag is what the texts alone give.
        const BeTags without(tags, lengthKnown ? uint32_t(length) : BE_TAGS_LENGTH_UNKNOWN);
        // The record is the same but for the room, so a row's picture stays in it. Where this
        // stream ends without an ID3v1 tag, the one with room must do so too, and there is nothing
        // further to compare.
        const Tagged plainTags = encode(m, pcm, &without);
        QVERIFY(plainTags.error.isEmpty());
        QCOMPARE(ours.mp3.right(128).startsWith("TAG"), plainTags.mp3.right(128).startsWith("TAG"));
        if (plainTags.mp3.right(128).startsWith("TAG"))
            QCOMPARE(ours.mp3.right(128), plainTags.mp3.right(128));
    }

    // More room than the record allows is refused, and leaves the stream without tags.
    void tooMuchRoomIsRefused()
    {
        // Tests both sides of the limit: one byte above BE_TAGS_MAX_PADDING_BYTES must be refused,
        // and exactly that many must go through to a finished file. A check off by one would fail
        // one of the two.
        const Mode m = mode(2, 44100, -1, 160, false);
        const QByteArray pcm = sinePcm(2, 44100, 4410);
        const BeTags record(texts(QStringLiteral("Title")), BE_TAGS_LENGTH_UNKNOWN, BE_TAGS_MAX_PADDING_BYTES + 1);
        QCOMPARE(encode(m, pcm, &record).error, QStringLiteral("tags"));
        const BeTags most(texts(QStringLiteral("Title")), BE_TAGS_LENGTH_UNKNOWN, BE_TAGS_MAX_PADDING_BYTES);
        const Tagged ours = encode(m, pcm, &most);
        QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
        QCOMPARE(int(ours.id3v2Bytes), id3v2Length(ours.mp3));
        // The tag's header and frames come on top of the room, so a tag with the most room must be
        // longer than the limit itself.
        QVERIFY(ours.id3v2Bytes > uint32_t(BE_TAGS_MAX_PADDING_BYTES));
    }

    // A picture goes into the ID3v2 tag as lame --ti writes it (an APIC frame after TLEN,
    // the file's bytes as they are), with texts or alone, whatever its size; with an info
    // frame too, which follows the tag. A picture that lame does not take, the settings
    // without it, the record's first size and a library that knows only that size give
    // the bytes of the texts alone, and no tag at all without a text.
    void picturesSameBytesAsTheCommandLine_data()
    {
        // `carried` decides whether lame is given the picture file. Where a picture is expected to
        // be dropped, lame runs without it, and equal bytes then prove that ours dropped it
        // without a trace.
        QTest::addColumn<Mode>("m");
        QTest::addColumn<InputTags>("tags");
        QTest::addColumn<QString>("picture");   // one of drawPictures', "" for none
        QTest::addColumn<QString>("route");     // the binding; a record of the first size; an older library
        QTest::addColumn<bool>("writeTags");
        QTest::addColumn<bool>("writeCover");
        QTest::addColumn<bool>("lengthKnown");
        QTest::addColumn<bool>("carried");      // the MP3 holds the picture
        QTest::addColumn<QString>("frames");    // of the ID3v2 tag, "" for none
        const Mode cbr = mode(2, 44100, -1, 160, false);
        const InputTags all = texts(QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
                                   QStringLiteral("1999"), QStringLiteral("Comment"), QStringLiteral("3"),
                                   QStringLiteral("Rock"));
        const InputTags title = texts(QStringLiteral("Tōkyō"));
        const InputTags none;
        const QString allFrames = QStringLiteral("TSSE TIT2 TPE1 TALB TYER COMM TRCK TCON TLEN");
        const QString binding = QStringLiteral("binding");
        const QString firstSize = QStringLiteral("first size");
        const QString older = QStringLiteral("older library");
        // Qt Test turns the plain literals in these rows into QString, which fits the QString
        // columns. A literal must not be used in this way for a column of another type.
        QTest::newRow("JPEG and every text, CBR")
            << cbr << all << "JPEG" << binding << true << true << true << true << allFrames + " APIC";
        QTest::newRow("PNG and a title, CBR with the info frame")
            << mode(2, 44100, -1, 192, true) << title << "PNG" << binding << true << true << true << true
            << "TSSE TIT2 TLEN APIC";
        QTest::newRow("GIF and a title, VBR 2")
            << mode(2, 44100, 2, 160, true) << title << "GIF" << binding << true << true << true << true
            << "TSSE TIT2 TLEN APIC";
        QTest::newRow("JPEG alone, CBR") << cbr << none << "JPEG" << binding << true << true << true << true
                                         << "TSSE TLEN APIC";
        QTest::newRow("PNG alone, VBR 4 mono 32000")
            << mode(1, 32000, 4, 160, true) << none << "PNG" << binding << true << true << true << true
            << "TSSE TLEN APIC";
        QTest::newRow("large JPEG and every text, VBR 2")
            << mode(2, 44100, 2, 160, true) << all << "large JPEG" << binding << true << true << true << true
            << allFrames + " APIC";
        QTest::newRow("large JPEG alone, CBR with the info frame, mono 48000")
            << mode(1, 48000, -1, 128, true) << none << "large JPEG" << binding << true << true << true << true
            << "TSSE TLEN APIC";
        // Rock alone would be left to ID3v1, but the picture needs an ID3v2 tag, and once there is
        // one the genre goes into it too.
        QTest::newRow("PNG and a genre that ID3v1 holds")
            << cbr << texts(QString(), QString(), QString(), QString(), QString(), QString(), QStringLiteral("Rock"))
            << "PNG" << binding << true << true << true << true << "TSSE TCON TLEN APIC";
        QTest::newRow("JPEG, length not known, VBR 0")
            << mode(2, 44100, 0, 160, true) << title << "JPEG" << binding << true << true << false << true
            << "TSSE TIT2 APIC";
        // A picture format that lame does not take must not cost the texts: the call succeeds and
        // the title is written as if there had been no picture.
        QTest::newRow("BMP and a title: the title alone")
            << mode(2, 44100, 2, 160, true) << title << "BMP" << binding << true << true << true << false
            << "TSSE TIT2 TLEN";
        QTest::newRow("BMP alone: no tags") << cbr << none << "BMP" << binding << true << true << true << false << "";
        QTest::newRow("JPEG and a title, the cover off")
            << cbr << title << "JPEG" << binding << true << false << true << false << "TSSE TIT2 TLEN";
        QTest::newRow("JPEG alone, the cover off: no tags")
            << mode(2, 44100, 2, 160, true) << none << "JPEG" << binding << true << false << true << false << "";
        // WriteCover is on here, yet nothing may be written: the cover depends on WriteTags as
        // well as on its own setting.
        QTest::newRow("JPEG and a title, the tags off: no tags")
            << cbr << title << "JPEG" << binding << false << true << true << false << "";
        // This route hands the library a short record directly, past the binding, while the rows
        // after it let the binding meet a library that refuses the newest size.
        QTest::newRow("JPEG and every text, a record of the first size")
            << mode(2, 44100, -1, 192, true) << all << "JPEG" << firstSize << true << true << true << false
            << allFrames;
        QTest::newRow("JPEG and every text, VBR 2, a library without pictures")
            << mode(2, 44100, 2, 160, true) << all << "JPEG" << older << true << true << true << false << allFrames;
        QTest::newRow("JPEG alone, a library without pictures: no tags")
            << cbr << none << "JPEG" << older << true << true << true << false << "";
    }
    // Sends the same texts and picture by one of three routes and compares the result with a lame
    // run that is given the picture only where it should survive.
    void picturesSameBytesAsTheCommandLine()
    {
        using namespace bladeenc;
        QFETCH(Mode, m);
        QFETCH(InputTags, tags);
        QFETCH(QString, picture);
        QFETCH(QString, route);
        QFETCH(bool, writeTags);
        QFETCH(bool, writeCover);
        QFETCH(bool, lengthKnown);
        QFETCH(bool, carried);
        QFETCH(QString, frames);
        const int length = framesFor(m, 1.5);
        const QByteArray pcm = sinePcm(uint16_t(m.channels), m.rate, length);
        const QString wav = dir_.filePath(QStringLiteral("in.wav"));
        QVERIFY(writeFile(wav, plainWave(Format{1, uint16_t(m.channels), m.rate, 16}, pcm)));
        const QByteArray pictureBytes = picture.isEmpty() ? QByteArray() : readFile(pictures_.value(picture));
        // An unreadable picture has to stop the test here. With empty bytes the record would hold
        // no picture, and the endsWith check further down would pass for any tag.
        QVERIFY(picture.isEmpty() || !pictureBytes.isEmpty());

        InputTags input = tags;
        input.Picture.Bytes = pictureBytes;
        EncodeConfig config;
        config.WriteTags = writeTags;
        config.WriteCover = writeCover;
        // TagsOntoMp3 applies the two settings before the record is built, so the library is given
        // what may be written and knows nothing of the settings. `record` is the owner of the
        // texts that the shorter copy below points to, and has to outlive it.
        BeTags record(TagsOntoMp3(input, config), lengthKnown ? uint32_t(length) : BE_TAGS_LENGTH_UNKNOWN);
        // The first size's record in a block of exactly its bytes: the library reads no
        // field beyond it.
        std::unique_ptr<char[]> first(new char[BE_TAGS_SIZE_1]);
        // Copies the leading fields, among them the pointers to the texts. The block ends exactly
        // where the first size ends, so a memory checker would catch the library reading a newer
        // field.
        std::memcpy(first.get(), record.record(), BE_TAGS_SIZE_1);
        const uint32_t firstSize = BE_TAGS_SIZE_1;
        // The record starts with its size field, and the copy still holds the newest size. Left
        // so, it would announce fields that lie beyond the block.
        std::memcpy(first.get(), &firstSize, sizeof firstSize);
        newestSetTags = beSetTags;
        const auto restore = qScopeGuard([] { beSetTags = newestSetTags; });
        if (route == QLatin1String("older library"))
            beSetTags = firstSizeOnly;
        // The stream's other calls are the same for all three routes; they differ just in how the
        // tags are handed over.
        const Tagged ours = encodeWith(m, pcm, [&](uint32_t handle, uint32_t *bufferSize, uint32_t *id3v2Bytes) {
            if (route == QLatin1String("first size"))
                return beSetTags(handle, reinterpret_cast<const BE_TAGS *>(first.get()), bufferSize, id3v2Bytes);
            return record.setOn(handle, bufferSize, id3v2Bytes);
        });
        QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));

        // With WriteTags off, lame is given no texts either, so that its file is the plain
        // encoding.
        const InputTags expectedTexts = writeTags ? tags : InputTags();
        const QByteArray expected = lameWithTags(m, expectedTexts, wav, dir_.filePath(QStringLiteral("lame.mp3")),
                                                 !lengthKnown, carried ? pictures_.value(picture) : QString());
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ours.mp3.size(), expected.size());
        QVERIFY(ours.mp3 == expected);
        QCOMPARE(int(ours.id3v2Bytes), id3v2Length(expected));
        QCOMPARE(id3v2Frames(expected).join(QLatin1Char(' ')), frames);
        // The picture is the tag's last frame, the file's bytes as they are.
        if (carried)
            QVERIFY(expected.left(id3v2Length(expected)).endsWith(pictureBytes));
        if (m.vbr >= 0 || m.infoFrame) {
            const QByteArray firstFrame = expected.mid(int(ours.id3v2Bytes));
            QVERIFY(hasInfoFrame(firstFrame));
            QCOMPARE(int(ours.infoBytes), frameLength(firstFrame, 0));
        }
        // A picture alone is enough for an ID3v1 tag, although that tag has no place for it.
        // Without texts and without a carried picture, the file must equal one from a stream that
        // was given no record.
        const bool anyTag = expectedTexts.hasTexts() || carried;
        QCOMPARE(expected.right(128).startsWith("TAG"), anyTag);
        if (!anyTag) {
            const Tagged untagged = encode(m, pcm, nullptr);
            QVERIFY(untagged.error.isEmpty());
            QVERIFY(untagged.mp3 == ours.mp3);
        }
    }

    // The pictures that libmp3lame takes, by their first bytes and size, with a title and
    // alone: one it takes ends the ID3v2 tag and brings the ID3v1 tag; any other is left
    // out without refusing the call, and alone leaves the stream without tags.
    void whichPicturesAreTaken_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("nullPointer");
        QTest::addColumn<bool>("taken");
        // As long as a picture may be, and zero after its two signature bytes, so the library has
        // to judge it by its start and its size and not by a whole JPEG structure. The row after
        // it adds one byte and must be left out.
        QByteArray most(BE_TAGS_MAX_PICTURE_BYTES, '\0');
        most[0] = char(0xFF);
        most[1] = char(0xD8);
        QTest::newRow("the shortest JPEG") << QByteArray("\xFF\xD8\xFF") << false << true;
        QTest::newRow("FF D8 alone") << QByteArray("\xFF\xD8") << false << false;
        QTest::newRow("the shortest PNG") << QByteArray("\x89PNG\r") << false << true;
        QTest::newRow("the PNG signature's first 4 bytes") << QByteArray("\x89PNG") << false << false;
        QTest::newRow("the shortest GIF") << QByteArray("GIF87") << false << true;
        QTest::newRow("GIF8 alone") << QByteArray("GIF8") << false << false;
        // The byte count is given because the literal holds zero bytes; without it the array would
        // end at the first of them.
        QTest::newRow("BMP") << QByteArray("BM\x3A\0\0\0\0\0\0\0", 10) << false << false;
        QTest::newRow("WebP") << QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) << false << false;
        QTest::newRow("a text") << QByteArray("not a picture") << false << false;
        QTest::newRow("a JPEG of the most bytes") << most << false << true;
        QTest::newRow("one byte more") << most + 'x' << false << false;
        // A count without a pointer must not lead to a read or a refusal: the picture is left out
        // like one of an unknown format.
        QTest::newRow("a null picture with a count") << QByteArray("\xFF\xD8\xFF") << true << false;
    }
    // Talks to the library directly instead of through encodeWith, because it looks at the two
    // tags alone: an empty chunk brings out the ID3v2 tag with no sound behind it, and the flush
    // brings the ID3v1 tag at its end.
    void whichPicturesAreTaken()
    {
        using namespace bladeenc;
        QFETCH(QByteArray, bytes);
        QFETCH(bool, nullPointer);
        QFETCH(bool, taken);
        for (const bool withTitle : {true, false}) {
            InputTags t = withTitle ? texts(QStringLiteral("Title")) : InputTags();
            t.Picture.Bytes = bytes;
            const BeTags given(t, 1000);
            // A copy, because the record in `given` is const and one row has to clear the picture
            // pointer. The texts still belong to `given`, which therefore stays alive alongside.
            BE_TAGS record = *given.record();
            if (nullPointer)
                record.picture = nullptr;
            QCOMPARE(record.size, uint32_t(BE_TAGS_SIZE));
            QCOMPARE(record.pictureBytes, uint32_t(bytes.size()));
            const BE_CONFIG c = MakeBeConfig(44100, 2, EncodeConfig());
            uint32_t samples = 0, size = 0, handle = 0, tagged = 0, id3v2 = 0;
            QCOMPARE(beInitStream(c.data(), &samples, &size, &handle), 0u);
            QCOMPARE(beSetTags(handle, &record, &tagged, &id3v2), 0u);
            // The new buffer size is the one from the init call plus the tag. A picture that is
            // left out must not count towards it, which the comparison of id3v2 with the tag's
            // real size then confirms.
            QCOMPARE(tagged, size + id3v2);
            std::vector<uint8_t> out(tagged);
            uint32_t count = 0;
            // Zero samples from a null pointer are a valid chunk. What comes out is the tag alone,
            // so its end can be compared with the picture's last byte.
            QCOMPARE(beEncodeChunk(handle, 0, nullptr, out.data(), &count), 0u);
            // Copies the bytes, since the flush writes into the same buffer next.
            const QByteArray tag(reinterpret_cast<const char *>(out.data()), int(count));
            QCOMPARE(beDeinitStream(handle, out.data(), &count), 0u);
            const QByteArray end(reinterpret_cast<const char *>(out.data()), int(count));
            QCOMPARE(beCloseStream(handle), 0u);

            QCOMPARE(int(id3v2), tag.size());
            QStringList frames;
            // The encoder's own frames appear when a title or a picture gives reason for a tag.
            // With neither, the list stays empty and so must the tag.
            if (withTitle || taken)
                frames << QStringLiteral("TSSE");
            if (withTitle)
                frames << QStringLiteral("TIT2");
            if (withTitle || taken)
                frames << QStringLiteral("TLEN");
            if (taken)
                frames << QStringLiteral("APIC");
            QCOMPARE(id3v2Frames(tag), frames);
            QCOMPARE(tag.endsWith(bytes), taken);
            // The size is checked first because right(128) of a shorter array is the whole array,
            // which would then be tested at the wrong place.
            QCOMPARE(end.size() >= 128 && end.right(128).startsWith("TAG"), withTitle || taken);
        }
    }

    // The tag comes out with the first chunk even when it holds no sample, and with the
    // flush when no chunk comes; the buffer that the library asks for holds it.
    void id3v2TagWithTheFirstOutput_data()
    {
        QTest::addColumn<bool>("emptyChunkFirst");
        QTest::newRow("empty chunk first") << true;
        QTest::newRow("no chunk at all") << false;
    }
    // Both rows must end in the same structure: the ID3v2 tag once, an MPEG frame right behind it
    // and the ID3v1 tag last. They differ in which call has to deliver the first tag.
    void id3v2TagWithTheFirstOutput()
    {
        using namespace bladeenc;
        QFETCH(bool, emptyChunkFirst);
        const BE_CONFIG_EX ex = MakeBeConfigEx(MakeBeConfig(44100, 2, EncodeConfig()), -1, false);
        uint32_t samples = 0, size = 0, handle = 0;
        QCOMPARE(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &samples, &size, &handle), 0u);
        InputTags t;
        // The character is outside Latin-1 and takes two bytes in UTF-16, so the text alone fills
        // 6000 bytes. An output buffer sized for a chunk of sound would not hold it.
        t.Comment = QString(3000, QChar(0x6771));  // a tag far larger than a chunk's output
        // A length of 0 is a known length and differs from BE_TAGS_LENGTH_UNKNOWN, so TLEN is
        // expected among the frames.
        const BeTags record(t, 0);
        uint32_t tagged = 0, id3v2 = 0;
        QCOMPARE(beSetTags(handle, record.record(), &tagged, &id3v2), 0u);
        QVERIFY(id3v2 > 6000);
        QCOMPARE(tagged, size + id3v2);
        std::vector<uint8_t> out(tagged);
        uint32_t bytes = 0;
        QByteArray mp3;
        if (emptyChunkFirst) {
            QCOMPARE(beEncodeChunk(handle, 0, nullptr, out.data(), &bytes), 0u);
            QCOMPARE(bytes, id3v2);
            mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
            const QByteArray pcm = sinePcm(2, 44100, 1152);
            QCOMPARE(beEncodeChunk(handle, samples, reinterpret_cast<const int16_t *>(pcm.constData()), out.data(), &bytes), 0u);
            // The tag is longer than 6000 bytes, so an output below 1000 shows that the second
            // call did not write it again.
            QVERIFY(bytes < 1000);
            mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
        }
        QCOMPARE(beDeinitStream(handle, out.data(), &bytes), 0u);
        mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
        QCOMPARE(beCloseStream(handle), 0u);
        QCOMPARE(id3v2Length(mp3), int(id3v2));
        QCOMPARE(id3v2Frames(mp3), QStringList({QStringLiteral("TSSE"), QStringLiteral("COMM"), QStringLiteral("TLEN")}));
        QVERIFY(frameLength(mp3, int(id3v2)) > 0);
        QVERIFY(mp3.right(128).startsWith("TAG"));
    }

    // Refused calls answer non-zero and leave the stream as if it had been given no tags.
    void refusals_data()
    {
        // `size` is what the record claims to be, not the memory behind it. The rows with another
        // size carry a good title, so the size is the one thing that can be refused in them.
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<int>("size");
        QTest::newRow("a lone continuation byte") << QByteArray("a\x80z") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("a sequence cut short") << QByteArray("ab\xE6\x9D") << QString() << int(BE_TAGS_SIZE);
        // C0 AF spells 0x2F in two bytes although one is enough. Strict UTF-8 allows just the
        // shortest form, and the next row tests the same rule with four bytes for a character that
        // takes three.
        QTest::newRow("an overlong form of '/'") << QByteArray("\xC0\xAF") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("an overlong form of U+20AC") << QByteArray("\xF0\x82\x82\xAC") << QString() << int(BE_TAGS_SIZE);
        // These three bytes would decode to U+D800, half of a surrogate pair, which UTF-8 may not
        // hold.
        QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80") << QString() << int(BE_TAGS_SIZE);
        // These bytes decode to 0x110000, the first value above Unicode's last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("Latin-1 bytes") << QByteArray("Caf\xE9") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("a genre number ID3v1 lacks") << QByteArray("Title") << QStringLiteral("300") << int(BE_TAGS_SIZE);
        QTest::newRow("genre 255") << QByteArray("Title") << QStringLiteral("255") << int(BE_TAGS_SIZE);
        QTest::newRow("a size not known") << QByteArray("Title") << QString() << int(BE_TAGS_SIZE) - 4;
        QTest::newRow("a larger size") << QByteArray("Title") << QString() << int(BE_TAGS_SIZE) + 8;
        QTest::newRow("texts too long") << QByteArray(BE_TAGS_MAX_TEXT_BYTES + 1, 'x') << QString() << int(BE_TAGS_SIZE);
    }
    // Encodes the same sound twice, once without any call for tags and once with a good record
    // followed by a refused one. Equal files show that the refusal removed the good record too and
    // did no other harm to the stream.
    void refusals()
    {
        using namespace bladeenc;
        QFETCH(QByteArray, title);
        QFETCH(QString, genre);
        QFETCH(int, size);
        const Mode m = mode(2, 44100, -1, 128, true);
        const QByteArray pcm = sinePcm(2, 44100, 5000);
        const Tagged untagged = encode(m, pcm, nullptr);
        QVERIFY(untagged.error.isEmpty());

        EncodeConfig k;
        applyMode(k, m);
        const BE_CONFIG_EX ex = MakeBeConfigEx(MakeBeConfig(44100, 2, k), -1, true);
        uint32_t samples = 0, bufferSize = 0, handle = 0;
        QCOMPARE(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &samples, &bufferSize, &handle), 0u);
        // A valid record first, which the refused one then takes away.
        const BeTags valid(texts(QStringLiteral("Before")), 5000);
        uint32_t tagged = 0, id3v2 = 0;
        QCOMPARE(beSetTags(handle, valid.record(), &tagged, &id3v2), 0u);
        QVERIFY(id3v2 > 0);
        // Kept in a variable because the record holds a bare pointer. A temporary from toUtf8
        // would be gone before the call reads it.
        const QByteArray genreBytes = genre.toUtf8();
        // Starts from the good record, so that the row's title, genre and size are the only
        // differences. An empty genre becomes a null pointer, which means that the field is not
        // given.
        BE_TAGS bad = *valid.record();
        bad.size = uint32_t(size);
        bad.title = title.constData();
        bad.genre = genre.isEmpty() ? nullptr : genreBytes.constData();
        // 77 is a marker that a refused call must leave alone; it could otherwise pass for an
        // answer.
        tagged = 77, id3v2 = 77;
        QVERIFY(beSetTags(handle, &bad, &tagged, &id3v2) != 0);
        QCOMPARE(tagged, 77u);
        QCOMPARE(id3v2, 77u);

        // Takes the size from the init call, without room for a tag, because the refused record
        // must have left none to write.
        std::vector<uint8_t> out(bufferSize);
        uint32_t bytes = 0;
        QByteArray mp3;
        for (int offset = 0; offset < pcm.size(); offset += int(2 * samples)) {
            const int n = std::min(int(2 * samples), int(pcm.size()) - offset);
            QCOMPARE(beEncodeChunk(handle, uint32_t(n / 2), reinterpret_cast<const int16_t *>(pcm.constData() + offset),
                                   out.data(), &bytes),
                     0u);
            mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
        }
        QCOMPARE(beDeinitStream(handle, out.data(), &bytes), 0u);
        mp3.append(reinterpret_cast<const char *>(out.data()), int(bytes));
        QCOMPARE(beInfoFrame(handle, out.data(), &bytes), 0u);
        // The info frame goes to offset 0, where the first frame starts once there is no ID3v2
        // tag. Had the tag from the good record survived, it would be overwritten here and the
        // comparison would fail.
        mp3.replace(0, int(bytes), QByteArray(reinterpret_cast<const char *>(out.data()), int(bytes)));
        QCOMPARE(beCloseStream(handle), 0u);
        QVERIFY(mp3 == untagged.mp3);
    }

    // The call belongs between the init call and the first chunk; the last one counts.
    void onlyBeforeTheFirstChunk()
    {
        using namespace bladeenc;
        // Three records for one stream: one to be replaced, one that replaces it, and one without
        // texts to clear the tags in between.
        const BeTags first(texts(QStringLiteral("First")), 1000);
        const BeTags second(texts(QStringLiteral("Second"), QStringLiteral("Artist")), 1000);
        const BeTags none(InputTags(), 1000);
        const BE_CONFIG c = MakeBeConfig(48000, 1, EncodeConfig());
        uint32_t samples = 0, size = 0, handle = 0;
        QCOMPARE(beInitStream(c.data(), &samples, &size, &handle), 0u);
        uint32_t tagged = 0, id3v2 = 0;
        // An unknown handle, a zero handle and each of the three null pointers are refused one by
        // one. The valid call after them shows that the stream is none the worse for it.
        QVERIFY(beSetTags(handle + 1000, first.record(), &tagged, &id3v2) != 0);
        QVERIFY(beSetTags(0, first.record(), &tagged, &id3v2) != 0);
        QVERIFY(beSetTags(handle, nullptr, &tagged, &id3v2) != 0);
        QVERIFY(beSetTags(handle, first.record(), nullptr, &id3v2) != 0);
        QVERIFY(beSetTags(handle, first.record(), &tagged, nullptr) != 0);
        QCOMPARE(beSetTags(handle, first.record(), &tagged, &id3v2), 0u);
        const uint32_t firstLength = id3v2;
        // No text: no tag.
        QCOMPARE(beSetTags(handle, none.record(), &tagged, &id3v2), 0u);
        QCOMPARE(id3v2, 0u);
        QCOMPARE(tagged, size);
        QCOMPARE(beSetTags(handle, second.record(), &tagged, &id3v2), 0u);
        QVERIFY(id3v2 > firstLength);
        // Counted from the init call's size again and not from the last answer: the records set
        // before do not add up in the buffer size.
        QCOMPARE(tagged, size + id3v2);

        std::vector<uint8_t> out(tagged);
        // The stream is mono, so `samples` values are as many frames. The stereo tests need half
        // as many frames for the same chunk.
        const QByteArray pcm = sinePcm(1, 48000, int(samples));
        uint32_t bytes = 0;
        QCOMPARE(beEncodeChunk(handle, samples, reinterpret_cast<const int16_t *>(pcm.constData()), out.data(), &bytes), 0u);
        const QByteArray start(reinterpret_cast<const char *>(out.data()), int(bytes));
        QCOMPARE(id3v2Length(start), int(id3v2));
        // The ID3v2 text is UTF-16 with the low byte first, so each letter is followed by a zero
        // byte, and the six letters make 12 bytes. The count is needed because of those zeros.
        QVERIFY(start.contains(QByteArray("S\0e\0c\0o\0n\0d\0", 12)));
        QVERIFY(!start.contains(QByteArray("F\0i\0r\0s\0t\0", 10)));
        // Once a chunk is encoded, or the stream flushed, the tags stay as they are.
        QVERIFY(beSetTags(handle, first.record(), &tagged, &id3v2) != 0);
        // The refused call must not have stopped the stream or queued a second tag: the next chunk
        // is encoded and stays small.
        QCOMPARE(beEncodeChunk(handle, samples, reinterpret_cast<const int16_t *>(pcm.constData()), out.data(), &bytes), 0u);
        QVERIFY(bytes < 1000);
        QCOMPARE(beDeinitStream(handle, out.data(), &bytes), 0u);
        const QByteArray end(reinterpret_cast<const char *>(out.data()), int(bytes));
        // In ID3v1 the title follows the three letters TAG directly, so this one comparison shows
        // both that the tag is there and that the second record filled it.
        QVERIFY(end.right(128).startsWith("TAGSecond"));
        QVERIFY(beSetTags(handle, first.record(), &tagged, &id3v2) != 0);
        QCOMPARE(beCloseStream(handle), 0u);
        QVERIFY(beSetTags(handle, first.record(), &tagged, &id3v2) != 0);
    }

    // Tags on their own: the bytes that the stream's output then begins and ends with,
    // asked for by size first; a stream without tags has none; refused once it started.
    void tagsAlone()
    {
        using namespace bladeenc;
        // Checked here because initTestCase does not ask for this function; calling it through a
        // null pointer would crash the test instead of failing it.
        QVERIFY(beGetTags);
        const BeTags tags(texts(QStringLiteral("Alone"), QStringLiteral("Artist")), 1000);
        const BE_CONFIG c = MakeBeConfig(44100, 2, EncodeConfig());
        uint32_t samples = 0, size = 0, handle = 0;
        QCOMPARE(beInitStream(c.data(), &samples, &size, &handle), 0u);
        uint32_t v2 = 77, v1 = 77;
        // Both buffers may be null when there is nothing to copy. The markers of 77 have to become
        // 0, so the call is seen to answer.
        QCOMPARE(beGetTags(handle, nullptr, &v2, nullptr, &v1), 0u);  // no tags yet
        QCOMPARE(v2, 0u);
        QCOMPARE(v1, 0u);
        uint32_t tagged = 0, id3v2 = 0;
        QCOMPARE(beSetTags(handle, tags.record(), &tagged, &id3v2), 0u);
        // The first step of the two-step use: with tags set, null buffers get the too-small answer
        // together with the sizes needed. The ID3v1 tag has a fixed length of 128.
        QCOMPARE(beGetTags(handle, nullptr, &v2, nullptr, &v1), uint32_t(BE_ERR_BUFFER_TOO_SMALL));
        QCOMPARE(v2, id3v2);
        QCOMPARE(v1, 128u);
        std::vector<uint8_t> front(v2), back(v1);
        // One byte short must be refused, and the count must come back as the full need. Separate
        // variables take these answers, so that v2 and v1 keep the sizes of the buffers for the
        // calls below.
        uint32_t shortRoom = v2 - 1, v1Room = v1;
        QCOMPARE(beGetTags(handle, front.data(), &shortRoom, back.data(), &v1Room), uint32_t(BE_ERR_BUFFER_TOO_SMALL));
        QCOMPARE(shortRoom, id3v2);
        QVERIFY(beGetTags(handle + 1000, front.data(), &v2, back.data(), &v1) != 0);
        QVERIFY(beGetTags(handle, front.data(), nullptr, back.data(), &v1) != 0);
        QCOMPARE(beGetTags(handle, front.data(), &v2, back.data(), &v1), 0u);

        std::vector<uint8_t> out(tagged);
        // Half as many frames as samples, since a stereo frame holds two.
        const QByteArray pcm = sinePcm(2, 44100, int(samples / 2));
        uint32_t bytes = 0;
        QCOMPARE(beEncodeChunk(handle, samples, reinterpret_cast<const int16_t *>(pcm.constData()), out.data(), &bytes), 0u);
        QVERIFY(bytes >= v2);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), int(v2)),
                 QByteArray(reinterpret_cast<const char *>(front.data()), int(v2)));
        // Once the first chunk has taken the tag into the output, asking for it is refused, just
        // as setting it is.
        QVERIFY(beGetTags(handle, front.data(), &v2, back.data(), &v1) != 0);  // started
        QCOMPARE(beDeinitStream(handle, out.data(), &bytes), 0u);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), int(bytes)).right(128),
                 QByteArray(reinterpret_cast<const char *>(back.data()), 128));
        QCOMPARE(beCloseStream(handle), 0u);
    }

    // Tagged streams on threads of their own, all at once, give what each gives alone:
    // the texts' conversions and the pictures share nothing between streams.
    void taggedStreamsOnThreads()
    {
        // Modes with different channels, rates and VBR settings, so that streams which shared some
        // state would disturb each other's output and not just repeat it.
        const std::vector<Mode> modes{mode(2, 44100, -1, 160, false), mode(1, 32000, 2, 160, true),
                                      mode(2, 48000, -1, 192, true), mode(1, 44100, 0, 160, true)};
        std::vector<InputTags> tags{texts(QStringLiteral("Tōkyō"), QStringLiteral("Łódź")),
                                   texts(QStringLiteral("夜の東京"), QString(), QString(), QStringLiteral("2001")),
                                   texts(QStringLiteral("€ œ"), QString(), QString(), QString(), QStringLiteral("ﬁ ①"),
                                         QStringLiteral("4/9"), QStringLiteral("Chiptune")),
                                   texts(QStringLiteral("Ærø"), QString(), QString(), QString(), QString(), QString(),
                                         QStringLiteral("Rock"))};
        // Two of the four streams carry a picture, one at a constant bitrate without an info frame
        // and one with it, so pictures are copied while other streams convert texts.
        tags[0].Picture.Bytes = readFile(pictures_.value(QStringLiteral("JPEG")));
        tags[2].Picture.Bytes = readFile(pictures_.value(QStringLiteral("PNG")));
        std::vector<QByteArray> pcm;
        for (const Mode &m : modes)
            pcm.push_back(sinePcm(uint16_t(m.channels), m.rate, framesFor(m, 1.0)));
        // Runs the same work one after the other or at once, so the two results can differ only
        // through the streams running together.
        const auto encodeAll = [&](bool together) {
            // Given its full size before a thread starts: each thread writes its own element, and
            // the vector does not move while they do.
            std::vector<Tagged> results(modes.size());
            std::vector<std::thread> threads;
            for (size_t i = 0; i < modes.size(); ++i) {
                // `i` is copied because the loop goes on while the thread runs. The rest is held
                // by reference, which is sound since the threads are joined before the function
                // returns. Errors travel in Tagged, so that no Qt Test macro runs off the main
                // thread.
                const auto run = [&, i] {
                    const BeTags record(tags[i], uint32_t(framesFor(modes[i], 1.0)));
                    results[i] = encode(modes[i], pcm[i], &record);
                };
                if (together)
                    threads.emplace_back(run);
                else
                    run();
            }
            for (std::thread &t : threads)
                t.join();
            return results;
        };
        const std::vector<Tagged> alone = encodeAll(false);
        const std::vector<Tagged> together = encodeAll(true);
        for (size_t i = 0; i < modes.size(); ++i) {
            QVERIFY2(alone[i].error.isEmpty() && together[i].error.isEmpty(), qPrintable(QString::number(i)));
            // Equal files could also mean that both runs lost their tags, so the one encoded alone
            // is checked for its ID3v1 tag first.
            QVERIFY(alone[i].mp3.right(128).startsWith("TAG"));
            QVERIFY2(together[i].mp3 == alone[i].mp3, qPrintable(QStringLiteral("stream %1").arg(i)));
        }
    }

private:
    // The pictures of the tests, drawn by ffmpeg: a small JPEG and PNG of its test
    // pattern, a GIF of one colour, a JPEG of noise at the best quality, which does not
    // compress below 1 MiB, and a BMP, which lame does not take. False when ffmpeg fails.
    bool drawPictures()
    {
        // The path is entered under its name even when ffmpeg then fails; the result tells the two
        // apart. ffmpeg picks the picture format from the file's extension, and -frames:v 1 stops
        // it after one picture, as these sources would go on without end.
        const auto draw = [this](const QString &name, const QString &source, const QString &file,
                                 const QStringList &options) {
            const QString path = dir_.filePath(file);
            pictures_[name] = path;
            return spawn::run(QStringLiteral("ffmpeg"),
                              QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                          QStringLiteral("-frames:v"), QStringLiteral("1")}
                                  + options + QStringList{path})
                == 0;
        };
        const QString pattern = QStringLiteral("testsrc=s=64x48");
        // Stops at the first picture that fails. The first bytes are checked as well as ffmpeg's
        // exit status, because the tests depend on each file being of the format its name says,
        // and the large one on being over 1048576 bytes.
        return draw(QStringLiteral("JPEG"), pattern, QStringLiteral("pattern.jpg"), {})
            && draw(QStringLiteral("PNG"), pattern, QStringLiteral("pattern.png"), {})
            && draw(QStringLiteral("GIF"), QStringLiteral("color=red:s=16x16"), QStringLiteral("red.gif"), {})
            && draw(QStringLiteral("large JPEG"),
                    QStringLiteral("color=c=gray:s=1024x1024,format=yuvj444p,noise=alls=100:allf=u:all_seed=7"),
                    QStringLiteral("noise.jpg"), {QStringLiteral("-q:v"), QStringLiteral("1")})
            && draw(QStringLiteral("BMP"), pattern, QStringLiteral("pattern.bmp"), {})
            && readFile(pictures_[QStringLiteral("JPEG")]).startsWith("\xFF\xD8")
            && readFile(pictures_[QStringLiteral("PNG")]).startsWith("\x89PNG")
            && readFile(pictures_[QStringLiteral("GIF")]).startsWith("GIF8")
            && readFile(pictures_[QStringLiteral("large JPEG")]).size() > 1 << 20
            && readFile(pictures_[QStringLiteral("BMP")]).startsWith("BM");
    }

    // Removed with everything in it when the test object goes, so the recordings, lame's files and
    // the pictures need no cleaning up of their own.
    QTemporaryDir dir_;
    // The values are file paths and not the pictures' bytes: lame needs the path, and the tests
    // read the bytes from it where they need them.
    QMap<QString, QString> pictures_;  // drawPictures' pictures by name
};

// Runs the tests with a core application and no display, which is enough since nothing here draws
// through Qt.
QTEST_GUILESS_MAIN(TestTagOracle)
#include "tst_encoder_tagoracle.moc"
