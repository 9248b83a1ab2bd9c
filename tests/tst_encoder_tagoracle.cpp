// The encoder library's tags (beSetTags), byte for byte against the lame command line run
// in a UTF-8 locale with --tt --ta --tl --ty --tc --tn --tg: the ID3v2 tag before the
// first frame, the ID3v1 tag at the end, the info frame written after the ID3v2 tag at
// the offset the library answers; and the rules of the call.
#include "bladeencbinding.h"
#include "encodeconfig.h"
#include "lameoracle.h"
#include "testencoder/wavefixture.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <thread>
#include <vector>

using namespace wavefixture;
using namespace lameoracle;

Q_DECLARE_METATYPE(InputTags)

namespace {

// What a tagged stream gave back: the file as a program writes it (the info frame over
// the first frame, which starts after the ID3v2 tag) and what the library answered.
struct Tagged {
    QByteArray mp3;
    uint32_t id3v2Bytes = 0;
    uint32_t infoBytes = 0;
    QString error;  // empty when every call succeeded
};

bool isMpegRate(uint32_t rate)
{
    for (uint32_t r : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
        if (r == rate)
            return true;
    return false;
}

// Encodes 16-bit `pcm` chunk by chunk as the program does: the stream opened by
// beInitStream (`plain`) or by beInitStreamEx (a version-2 record at a rate MPEG has
// not), then `tags` unless null, the chunks into buffers of the size the library asks
// for, the flush, and the info frame written at the ID3v2 tag's length.
Tagged encode(const Mode &m, const QByteArray &pcm, const BeTags *tags, bool plain = false)
{
    using namespace bladeenc;
    Tagged t;
    EncodeConfig k;
    applyMode(k, m);
    const BE_CONFIG config = MakeBeConfig(m.rate, uint16_t(m.channels), k);
    const BE_CONFIG_EX ex = MakeBeConfigEx(config, m.vbr, m.infoFrame || m.vbr >= 0,
                                           isMpegRate(m.rate) ? uint32_t(BE_CONFIG_EX_VERSION) : uint32_t(BE_CONFIG_EX_VERSION_ANY_RATE));
    uint32_t samples = 0, bufferSize = 0, handle = 0;
    if ((plain ? beInitStream(config.data(), &samples, &bufferSize, &handle)
               : beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &samples, &bufferSize, &handle))
        != 0) {
        t.error = QStringLiteral("init");
        return t;
    }
    if (tags && beSetTags(handle, tags->record(), &bufferSize, &t.id3v2Bytes) != 0)
        t.error = QStringLiteral("tags");
    std::vector<uint8_t> out(bufferSize);
    uint32_t count = 0;
    for (int offset = 0; offset < pcm.size() && t.error.isEmpty(); offset += int(2 * samples)) {
        const int bytes = std::min(int(2 * samples), int(pcm.size()) - offset);
        if (beEncodeChunk(handle, uint32_t(bytes / 2), reinterpret_cast<const int16_t *>(pcm.constData() + offset),
                          out.data(), &count)
            != 0)
            t.error = QStringLiteral("encode");
        else
            t.mp3.append(reinterpret_cast<const char *>(out.data()), int(count));
    }
    if (t.error.isEmpty() && beDeinitStream(handle, out.data(), &count) != 0)
        t.error = QStringLiteral("flush");
    t.mp3.append(reinterpret_cast<const char *>(out.data()), int(count));
    if (!plain && t.error.isEmpty()) {
        if (beInfoFrame(handle, out.data(), &count) != 0)
            t.error = QStringLiteral("info frame");
        t.infoBytes = count;
        t.mp3.replace(int(t.id3v2Bytes), int(count), QByteArray(reinterpret_cast<const char *>(out.data()), int(count)));
    }
    if (beCloseStream(handle) != 0)
        t.error = QStringLiteral("close");
    return t;
}

// `lame --silent` for `m` with the tag options, in the C.UTF-8 locale; at a rate that
// MPEG has not without --resample, so that lame chooses the output rate. The input is the
// WAVE file `wav`, or, with `rawPipe`, its samples as raw bytes through a pipe, whose
// length lame does not know.
QByteArray lameWithTags(const Mode &m, const InputTags &texts, const QString &wav, const QString &out, bool rawPipe)
{
    QStringList args = lameArgs(m);
    if (!isMpegRate(m.rate))
        args.remove(int(args.indexOf(QStringLiteral("--resample"))), 2);
    args += tagArgs(texts);
    int code = 0;
    if (rawPipe) {
        // sh gets the arguments as its positional parameters: no quoting of the texts.
        const QString raw = wav + QStringLiteral(".raw");
        if (!writeFile(raw, readFile(wav).mid(44)))
            return QByteArray();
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
    if (code != 0) {
        qWarning() << "lame failed:" << args;
        return QByteArray();
    }
    return readFile(out);
}

// The frame identifiers of the ID3v2.3 tag at the start of `mp3`, in order.
QStringList id3v2Frames(const QByteArray &mp3)
{
    QStringList ids;
    const int end = id3v2Length(mp3);
    for (int at = 10; at + 10 <= end && mp3[at] != '\0';) {
        ids << QString::fromLatin1(mp3.mid(at, 4));
        const int size = int(uint8_t(mp3[at + 4])) << 24 | int(uint8_t(mp3[at + 5])) << 16
                         | int(uint8_t(mp3[at + 6])) << 8 | int(uint8_t(mp3[at + 7]));
        at += 10 + size;
    }
    return ids;
}

// A whole frame count that is no whole number of chunks.
int framesFor(const Mode &m, double seconds)
{
    return int(m.rate * seconds) + 77;
}

}  // namespace

class TestTagOracle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        QVERIFY(BladeEncHasTags());
        QVERIFY(BladeEncHasVbr());
    }

    void cleanupTestCase() { UnloadBladeEnc(); }

    void sameBytesAsTheCommandLine_data()
    {
        QTest::addColumn<Mode>("m");
        QTest::addColumn<InputTags>("tags");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("lengthKnown");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("frames");  // of the ID3v2 tag, "" for none
        const Mode cbr = mode(2, 44100, -1, 160, false);
        const InputTags all = texts(QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
                                   QStringLiteral("1999"), QStringLiteral("Comment"), QStringLiteral("3"),
                                   QStringLiteral("Rock"));
        const QString allFrames = QStringLiteral("TSSE TIT2 TPE1 TALB TYER COMM TRCK TCON TLEN");
        QTest::newRow("all fields ASCII, CBR") << cbr << all << 1.5 << true << false << allFrames;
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
        QTest::newRow("beyond the BMP, euro sign, ligature") << mode(2, 48000, -1, 320, true)
                                                             << texts(QStringLiteral("🎵 € œ ﬁ ①"))
                                                             << 1.5 << true << false << QStringLiteral("TSSE TIT2 TLEN");
        QTest::newRow("genre lame knows, alone: ID3v1 only") << cbr << texts(QString(), QString(), QString(), QString(),
                                                                             QString(), QString(), QStringLiteral("Rock"))
                                                             << 1.5 << true << false << QString();
        QTest::newRow("genre by its number, alone") << cbr << texts(QString(), QString(), QString(), QString(), QString(),
                                                                    QString(), QStringLiteral("17"))
                                                    << 1.5 << true << false << QString();
        QTest::newRow("genre lame does not know") << cbr << texts(QString(), QString(), QString(), QString(), QString(),
                                                                  QString(), QStringLiteral("Chiptune"))
                                                  << 1.5 << true << false << QStringLiteral("TSSE TCON TLEN");
        QTest::newRow("track 3") << cbr << texts(QString(), QString(), QString(), QString(), QString(), QStringLiteral("3"))
                                 << 1.5 << true << false << QStringLiteral("TSSE TRCK TLEN");
        QTest::newRow("track 3/12, comment cut to 28") << cbr
            << texts(QString(), QString(), QString(), QString(),
                     QStringLiteral("A comment longer than ID3v1's twenty-eight bytes"), QStringLiteral("3/12"))
            << 1.5 << true << false << QStringLiteral("TSSE COMM TRCK TLEN");
        QTest::newRow("track beyond ID3v1's range") << cbr << texts(QString(), QString(), QString(), QString(), QString(),
                                                                    QStringLiteral("300"))
                                                    << 1.5 << true << false << QStringLiteral("TSSE TRCK TLEN");
        QTest::newRow("a year") << cbr << texts(QString(), QString(), QString(), QStringLiteral("2004"))
                                << 1.5 << true << false << QStringLiteral("TSSE TYER TLEN");
        QTest::newRow("title longer than ID3v1's 30 bytes, VBR 9") << mode(2, 32000, 9, 160, true)
            << texts(QStringLiteral("A title that is longer than thirty characters, Ü"))
            << 1.5 << true << false << QStringLiteral("TSSE TIT2 TLEN");
        QTest::newRow("length not known: no TLEN, VBR 4") << mode(2, 44100, 4, 160, true) << all << 1.5 << false << false
                                                          << QStringLiteral("TSSE TIT2 TPE1 TALB TYER COMM TRCK TCON");
        QTest::newRow("96000 Hz resampled by lame, VBR 2") << mode(2, 96000, 2, 160, true) << all << 1.2 << true << false
                                                           << allFrames;
        QTest::newRow("empty input, info frame") << mode(2, 44100, -1, 128, true) << texts(QStringLiteral("Nothing"))
                                                 << 0.0 << true << false << QStringLiteral("TSSE TIT2 TLEN");
        QTest::newRow("no texts at all: no tag") << mode(2, 44100, 2, 160, true) << InputTags() << 1.5 << true << false
                                                 << QString();
    }
    void sameBytesAsTheCommandLine()
    {
        QFETCH(Mode, m);
        QFETCH(InputTags, tags);
        QFETCH(double, seconds);
        QFETCH(bool, lengthKnown);
        QFETCH(bool, plain);
        QFETCH(QString, frames);
        const int length = seconds > 0 ? framesFor(m, seconds) : 0;
        const QByteArray pcm = sinePcm(uint16_t(m.channels), m.rate, length);
        const QString wav = dir_.filePath(QStringLiteral("in.wav"));
        QVERIFY(writeFile(wav, plainWave(Format{1, uint16_t(m.channels), m.rate, 16}, pcm)));

        const BeTags record(tags, lengthKnown ? uint32_t(length) : BE_TAGS_LENGTH_UNKNOWN);
        const Tagged ours = encode(m, pcm, &record, plain);

        QVERIFY2(ours.error.isEmpty(), qPrintable(ours.error));
        const QByteArray expected = lameWithTags(m, tags, wav, dir_.filePath(QStringLiteral("lame.mp3")), !lengthKnown);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ours.mp3.size(), expected.size());
        QVERIFY(ours.mp3 == expected);
        // The ID3v2 tag is what the library said, and the info frame follows it.
        QCOMPARE(int(ours.id3v2Bytes), id3v2Length(expected));
        QCOMPARE(id3v2Frames(expected).join(QLatin1Char(' ')), frames);
        if (!plain && (m.vbr >= 0 || m.infoFrame)) {
            QVERIFY(ours.infoBytes > 0);
            const QByteArray first = expected.mid(int(ours.id3v2Bytes));
            QVERIFY(hasInfoFrame(first));
            QCOMPARE(int(ours.infoBytes), frameLength(first, 0));
        }
        // Any text gives an ID3v1 tag at the end; none gives the bytes of a stream that
        // was given no tags.
        QCOMPARE(expected.right(128).startsWith("TAG"), tags.hasTexts());
        if (!tags.hasTexts()) {
            const Tagged untagged = encode(m, pcm, nullptr, plain);
            QVERIFY(untagged.error.isEmpty());
            QVERIFY(untagged.mp3 == ours.mp3);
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
    void id3v2TagWithTheFirstOutput()
    {
        using namespace bladeenc;
        QFETCH(bool, emptyChunkFirst);
        const BE_CONFIG_EX ex = MakeBeConfigEx(MakeBeConfig(44100, 2, EncodeConfig()), -1, false);
        uint32_t samples = 0, size = 0, handle = 0;
        QCOMPARE(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &samples, &size, &handle), 0u);
        InputTags t;
        t.Comment = QString(3000, QChar(0x6771));  // a tag far larger than a chunk's output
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
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<int>("size");
        QTest::newRow("a lone continuation byte") << QByteArray("a\x80z") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("a sequence cut short") << QByteArray("ab\xE6\x9D") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("an overlong form of '/'") << QByteArray("\xC0\xAF") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("an overlong form of U+20AC") << QByteArray("\xF0\x82\x82\xAC") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("Latin-1 bytes") << QByteArray("Caf\xE9") << QString() << int(BE_TAGS_SIZE);
        QTest::newRow("a genre number ID3v1 lacks") << QByteArray("Title") << QStringLiteral("300") << int(BE_TAGS_SIZE);
        QTest::newRow("genre 255") << QByteArray("Title") << QStringLiteral("255") << int(BE_TAGS_SIZE);
        QTest::newRow("a size not known") << QByteArray("Title") << QString() << int(BE_TAGS_SIZE) - 8;
        QTest::newRow("a larger size") << QByteArray("Title") << QString() << int(BE_TAGS_SIZE) + 8;
        QTest::newRow("texts too long") << QByteArray(BE_TAGS_MAX_TEXT_BYTES + 1, 'x') << QString() << int(BE_TAGS_SIZE);
    }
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
        const QByteArray genreBytes = genre.toUtf8();
        BE_TAGS bad = *valid.record();
        bad.size = uint32_t(size);
        bad.title = title.constData();
        bad.genre = genre.isEmpty() ? nullptr : genreBytes.constData();
        tagged = 77, id3v2 = 77;
        QVERIFY(beSetTags(handle, &bad, &tagged, &id3v2) != 0);
        QCOMPARE(tagged, 77u);
        QCOMPARE(id3v2, 77u);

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
        mp3.replace(0, int(bytes), QByteArray(reinterpret_cast<const char *>(out.data()), int(bytes)));
        QCOMPARE(beCloseStream(handle), 0u);
        QVERIFY(mp3 == untagged.mp3);
    }

    // The call belongs between the init call and the first chunk; the last one counts.
    void onlyBeforeTheFirstChunk()
    {
        using namespace bladeenc;
        const BeTags first(texts(QStringLiteral("First")), 1000);
        const BeTags second(texts(QStringLiteral("Second"), QStringLiteral("Artist")), 1000);
        const BeTags none(InputTags(), 1000);
        const BE_CONFIG c = MakeBeConfig(48000, 1, EncodeConfig());
        uint32_t samples = 0, size = 0, handle = 0;
        QCOMPARE(beInitStream(c.data(), &samples, &size, &handle), 0u);
        uint32_t tagged = 0, id3v2 = 0;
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
        QCOMPARE(tagged, size + id3v2);

        std::vector<uint8_t> out(tagged);
        const QByteArray pcm = sinePcm(1, 48000, int(samples));
        uint32_t bytes = 0;
        QCOMPARE(beEncodeChunk(handle, samples, reinterpret_cast<const int16_t *>(pcm.constData()), out.data(), &bytes), 0u);
        const QByteArray start(reinterpret_cast<const char *>(out.data()), int(bytes));
        QCOMPARE(id3v2Length(start), int(id3v2));
        QVERIFY(start.contains(QByteArray("S\0e\0c\0o\0n\0d\0", 12)));
        QVERIFY(!start.contains(QByteArray("F\0i\0r\0s\0t\0", 10)));
        // Once a chunk is encoded, or the stream flushed, the tags stay as they are.
        QVERIFY(beSetTags(handle, first.record(), &tagged, &id3v2) != 0);
        QCOMPARE(beEncodeChunk(handle, samples, reinterpret_cast<const int16_t *>(pcm.constData()), out.data(), &bytes), 0u);
        QVERIFY(bytes < 1000);
        QCOMPARE(beDeinitStream(handle, out.data(), &bytes), 0u);
        const QByteArray end(reinterpret_cast<const char *>(out.data()), int(bytes));
        QVERIFY(end.right(128).startsWith("TAGSecond"));
        QVERIFY(beSetTags(handle, first.record(), &tagged, &id3v2) != 0);
        QCOMPARE(beCloseStream(handle), 0u);
        QVERIFY(beSetTags(handle, first.record(), &tagged, &id3v2) != 0);
    }

    // Tagged streams on threads of their own, all at once, give what each gives alone:
    // the texts' conversions share nothing between streams.
    void taggedStreamsOnThreads()
    {
        const std::vector<Mode> modes{mode(2, 44100, -1, 160, false), mode(1, 32000, 2, 160, true),
                                      mode(2, 48000, -1, 192, true), mode(1, 44100, 0, 160, true)};
        const std::vector<InputTags> tags{texts(QStringLiteral("Tōkyō"), QStringLiteral("Łódź")),
                                         texts(QStringLiteral("夜の東京"), QString(), QString(), QStringLiteral("2001")),
                                         texts(QStringLiteral("€ œ"), QString(), QString(), QString(), QStringLiteral("ﬁ ①"),
                                               QStringLiteral("4/9"), QStringLiteral("Chiptune")),
                                         texts(QStringLiteral("Ærø"), QString(), QString(), QString(), QString(), QString(),
                                               QStringLiteral("Rock"))};
        std::vector<QByteArray> pcm;
        for (const Mode &m : modes)
            pcm.push_back(sinePcm(uint16_t(m.channels), m.rate, framesFor(m, 1.0)));
        const auto encodeAll = [&](bool together) {
            std::vector<Tagged> results(modes.size());
            std::vector<std::thread> threads;
            for (size_t i = 0; i < modes.size(); ++i) {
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
            QVERIFY(alone[i].mp3.right(128).startsWith("TAG"));
            QVERIFY2(together[i].mp3 == alone[i].mp3, qPrintable(QStringLiteral("stream %1").arg(i)));
        }
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestTagOracle)
#include "tst_encoder_tagoracle.moc"
