// The encoder library BLADEENC.DLL through the program's binding: loading, refusals of
// bad arguments, independent streams, version; and the records handed to it.
#include "bladeencbinding.h"
#include "encodeconfig.h"
#include "spawnprocess.h"
#include "testencoder/testencoder.h"
#include "testencoder/wavefixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace wavefixture;

namespace {

// Two builds of the test encoder. The one named plain has neither beInitStreamEx nor beInfoFrame,
// which libraryWithoutTheExtensionLoads relies on. SORVANE_BIN_DIR has to be defined by the build
// as a quoted string, since it is joined to the file name as a literal.
const QString TestEncoderPath = QStringLiteral(SORVANE_BIN_DIR "/testencoder.so");
const QString PlainTestEncoderPath = QStringLiteral(SORVANE_BIN_DIR "/testencoder-plain.so");

// Builds a plain record the way the program does, through MakeBeConfig. Only BE_MODE_MONO turns
// into one channel and every other mode into two, so a record with a refused mode cannot be made
// here; the tests that need one overwrite its mode byte instead.
BE_CONFIG config(uint32_t rate, uint8_t mode, uint32_t kbps)
{
    EncodeConfig k;
    k.Bitrate = int32_t(kbps);
    BE_CONFIG c = MakeBeConfig(rate, mode == BE_MODE_MONO ? 1 : 2, k);
    return c;
}

// One stream and its data. The caller fills in config and pcm, and encodeInTurns does the rest. A
// job serves for one run, because offset stays at the end of pcm and mp3 keeps growing; to encode
// the same input twice, copy the job before the first run.
struct Job {
    BE_CONFIG config;
    QByteArray pcm;
    uint32_t handle = 0;
    // Samples per chunk over all channels, as beInitStream reports them: 2304 for stereo, 1152 for
    // mono.
    uint32_t samples = 0;
    uint32_t bufferSize = 0;
    // Position in pcm in bytes, not samples.
    int64_t offset = 0;
    QByteArray mp3;
};

// Encodes every job chunk by chunk, taking turns between the open streams.
bool encodeInTurns(std::vector<Job> &jobs)
{
    using namespace bladeenc;
    // Every stream is opened before the first chunk is encoded, so that all of them exist side by
    // side for the whole run.
    for (Job &j : jobs)
        if (beInitStream(j.config.data(), &j.samples, &j.bufferSize, &j.handle) != 0)
            return false;
    // The loop ends after a pass in which no job had input left. Jobs of different lengths are
    // fine: a finished one is skipped while the others go on.
    bool busy = true;
    while (busy) {
        busy = false;
        for (Job &j : jobs) {
            if (j.offset >= j.pcm.size())
                continue;
            busy = true;
            // A 16-bit sample takes two bytes, so a stereo chunk of 2304 samples is 4608 bytes.
            // The last chunk is whatever remains: 88200 bytes make 19 full chunks and one of 648
            // bytes, which is passed on as 324 samples.
            const int64_t bytes = std::min<int64_t>(2 * j.samples, j.pcm.size() - j.offset);
            QByteArray out(int(j.bufferSize), '\0');
            uint32_t count = 0;
            if (beEncodeChunk(j.handle, uint32_t(bytes / 2),
                              reinterpret_cast<const int16_t *>(j.pcm.constData() + j.offset),
                              reinterpret_cast<uint8_t *>(out.data()), &count) != 0)
                return false;
            // The buffer has the full size the library asked for, but only the first count bytes
            // were written by this call, and count may differ from chunk to chunk.
            j.mp3 += out.left(int(count));
            j.offset += bytes;
        }
    }
    // The flush gives the last bytes of the stream, so it has to follow the final chunk and come
    // before the close. It waits until all jobs have run out of input, which keeps the finished
    // streams open while the longer ones still encode.
    for (Job &j : jobs) {
        QByteArray out(int(j.bufferSize), '\0');
        uint32_t count = 0;
        if (beDeinitStream(j.handle, reinterpret_cast<uint8_t *>(out.data()), &count) != 0
            || beCloseStream(j.handle) != 0)
            return false;
        j.mp3 += out.left(int(count));
    }
    return true;
}

// A stand-in for beSetTags that notes each record it is given (its size, and "picture"
// when it points to one) and takes the sizes of `knownTagSizes`.
QStringList setTagsCalls;
QList<uint32_t> knownTagSizes;
// Answers 1, a refusal, for a size that is not in knownTagSizes, and then leaves both outputs as
// they were. The call is noted before that decision, so refused attempts show up in the list too.
uint32_t notingSetTags(uint32_t, const BE_TAGS *tags, uint32_t *bufferSize, uint32_t *id3v2Bytes)
{
    // The padding field belongs to the third size, so it is looked at only when the record claims
    // to be at least that long. A typical note is the size followed by " picture room".
    setTagsCalls << QString::number(tags->size) + (tags->picture ? QStringLiteral(" picture") : QString())
                        + (tags->size >= BE_TAGS_SIZE_3 && tags->id3v2Padding ? QStringLiteral(" room") : QString());
    if (!knownTagSizes.contains(tags->size))
        return 1;
    *bufferSize = 0;
    *id3v2Bytes = 0;
    return 0;
}

}  // namespace

// Lets a QVariant hold the list, which is how the data table of tagRecordSizesTried stores its
// column of sizes. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<uint32_t>)

class TestBladeEnc : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first init(), so the configuration directory is already the temporary
    // one when a library is first loaded. Whatever goes by XDG_CONFIG_HOME then stays away from
    // the user's own settings.
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    // Runs before every test function and again before every data row. Several tests leave another
    // library, or none, behind; clearing the path and loading again gives each one the real
    // library. Without it tagRecordFromTexts, for one, would follow a test library that has no
    // beSetTags. If the load fails here, Qt Test does not run the test function itself.
    void init()
    {
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
    }

    void cleanupTestCase() { UnloadBladeEnc(); }

    // Checks the function pointers and the BladeEncHas... answers side by side, because callers
    // may go by either and the two must agree. The library loaded by default has to offer all the
    // optional parts: VBR, wide samples and tags.
    void loadsTheLibraryBesideTheProgram()
    {
        QVERIFY(BladeEncLoaded());
        QVERIFY(bladeenc::beInitStream && bladeenc::beEncodeChunk && bladeenc::beDeinitStream
                && bladeenc::beCloseStream && bladeenc::beVersion);
        QVERIFY(bladeenc::beInitStreamEx && bladeenc::beInfoFrame);
        QVERIFY(BladeEncHasVbr());
        QVERIFY(bladeenc::beEncodeChunkWide);
        QVERIFY(BladeEncHasWideSamples());
        QVERIFY(bladeenc::beSetTags);
        QVERIFY(BladeEncHasTags());
        // After the release the pointers must be null again. One that kept its value would point
        // into a library that may no longer be mapped, and a test for null would not notice.
        UnloadBladeEnc();
        QVERIFY(!BladeEncLoaded());
        QVERIFY(!bladeenc::beInitStream && !bladeenc::beVersion);
        QVERIFY(!bladeenc::beInitStreamEx && !bladeenc::beInfoFrame);
        QVERIFY(!BladeEncHasVbr());
        QVERIFY(!bladeenc::beEncodeChunkWide);
        QVERIFY(!BladeEncHasWideSamples());
        QVERIFY(!bladeenc::beSetTags);
        QVERIFY(!BladeEncHasTags());
    }

    void libraryWithoutTheExtensionLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hasVbr");
        QTest::newRow("with the extension") << TestEncoderPath << true;
        QTest::newRow("without it") << PlainTestEncoderPath << false;
    }
    // An optional entry point that is absent must not make the load fail: the five basic functions
    // are there in both rows, and only the optional pointers and the answers drawn from them
    // differ.
    void libraryWithoutTheExtensionLoads()
    {
        QFETCH(QString, path);
        QFETCH(bool, hasVbr);
        SetBladeEncLibraryPath(path);
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        QVERIFY(bladeenc::beInitStream && bladeenc::beEncodeChunk && bladeenc::beDeinitStream
                && bladeenc::beCloseStream && bladeenc::beVersion);
        QCOMPARE(BladeEncHasVbr(), hasVbr);
        QCOMPARE(bladeenc::beInitStreamEx != nullptr, hasVbr);
        QCOMPARE(bladeenc::beInfoFrame != nullptr, hasVbr);
        // Neither test library has wide samples or tags.
        QVERIFY(!bladeenc::beEncodeChunkWide);
        QVERIFY(!BladeEncHasWideSamples());
        QVERIFY(!bladeenc::beSetTags);
        QVERIFY(!BladeEncHasTags());
        // Asks the library file itself whether it has the extension, so that the row's expectation
        // is checked against the build and not just against the binding.
        TestEncoderControl control(qPrintable(path));
        QVERIFY(control.isLoaded());
        QCOMPARE(control.hasExtension(), hasVbr ? 1 : 0);
    }

    // The record for beSetTags: its size and length, UTF-8 texts, null for an empty one;
    // whatever a QString holds (a lone surrogate too) is UTF-8 that the library takes.
    void tagRecordFromTexts()
    {
        // Goes from an empty InputTags to a filled one, checks the record field by field, and ends
        // by handing it to the real library.
        InputTags texts;
        QVERIFY(!texts.hasTexts());
        texts.Title = QStringLiteral("Tōkyō");
        texts.Genre = QStringLiteral("Rock");
        // A high surrogate with no partner has no UTF-8 form of its own. The bytes it turns into
        // are not compared here; what counts is that beSetTags below accepts the record that
        // carries them.
        texts.Comment = QString(QChar(0xD800)) + QStringLiteral("x");
        QVERIFY(texts.hasTexts());
        const BeTags tags(texts, 44100);
        const BE_TAGS *r = tags.record();
        QCOMPARE(r->size, uint32_t(sizeof(BE_TAGS)));
        QCOMPARE(r->lengthSamples, 44100u);
        // The letter ō is U+014D, which UTF-8 writes as the two bytes C5 8D.
        QCOMPARE(QByteArray(r->title), QByteArray("T\xC5\x8Dky\xC5\x8D"));
        QCOMPARE(QByteArray(r->genre), QByteArray("Rock"));
        QVERIFY(!r->artist && !r->album && !r->year && !r->track);
        QVERIFY(!r->picture);
        QCOMPARE(r->pictureBytes, 0u);
        // With no length given the record says that the length is unknown, rather than 0. The
        // field is read within the same expression because the BeTags object is a temporary that
        // is gone after it.
        QCOMPARE(BeTags(InputTags()).record()->lengthSamples, BE_TAGS_LENGTH_UNKNOWN);
        // A picture's bytes go as they are, whatever they are.
        InputTags pictured;
        // The explicit length of 13 is needed: the first byte is a null, and without the length
        // QByteArray would stop there and hold nothing.
        pictured.Picture.Bytes = QByteArray("\0\xFF\xD8 any bytes", 13);
        const BeTags withPicture(pictured);
        QCOMPARE(withPicture.record()->size, uint32_t(BE_TAGS_SIZE_3));
        QCOMPARE(withPicture.record()->id3v2Padding, 0u);
        // The third argument is the room to leave in the ID3v2 tag. It appears in the record
        // unchanged, and is 0 when it is not given.
        QCOMPARE(BeTags(pictured, 0, 256).record()->id3v2Padding, 256u);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(withPicture.record()->picture),
                            int(withPicture.record()->pictureBytes)),
                 pictured.Picture.Bytes);

        const BE_CONFIG c = config(44100, BE_MODE_STEREO, 128);
        uint32_t count = 0, size = 0, handle = 0, tagged = 0, id3v2 = 0;
        QCOMPARE(bladeenc::beInitStream(c.data(), &count, &size, &handle), 0u);
        QCOMPARE(bladeenc::beSetTags(handle, r, &tagged, &id3v2), 0u);
        QVERIFY(id3v2 > 0);
        // Tagging changes the buffer size the caller must provide. The new size is the one from
        // beInitStream plus the bytes of the ID3v2 tag, so a buffer allocated before beSetTags
        // would be too small by that amount.
        QCOMPARE(tagged, size + id3v2);
        QCOMPARE(bladeenc::beCloseStream(handle), 0u);
    }

    // The record goes in its newest size first, and in each older size while it uses none
    // of the newer fields; a picture needs the second size, room the third. A library that
    // takes none of the sizes with them is given the record once more without the room,
    // then without the picture.
    void tagRecordSizesTried_data()
    {
        QTest::addColumn<QList<uint32_t>>("known");  // the sizes the library takes
        QTest::addColumn<bool>("texts");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("room");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("roomGiven");
        const QList<uint32_t> all{BE_TAGS_SIZE_1, BE_TAGS_SIZE_2, BE_TAGS_SIZE_3};
        const QList<uint32_t> upToSecond{BE_TAGS_SIZE_1, BE_TAGS_SIZE_2};
        const QList<uint32_t> firstOnly{BE_TAGS_SIZE_1};
        const QString first = QString::number(BE_TAGS_SIZE_1), second = QString::number(BE_TAGS_SIZE_2),
                      third = QString::number(BE_TAGS_SIZE_3);
        const QString pic = QStringLiteral(" picture"), room = QStringLiteral(" room");
        QTest::newRow("texts and a picture") << all << true << true << false << QStringList{third + pic} << true << false;
        QTest::newRow("texts") << all << true << false << false << QStringList{third} << true << false;
        QTest::newRow("a picture") << all << false << true << false << QStringList{third + pic} << true << false;
        QTest::newRow("texts, a picture and room")
            << all << true << true << true << QStringList{third + pic + room} << true << true;
        QTest::newRow("room alone") << all << false << false << true << QStringList{third + room} << true << true;
        QTest::newRow("texts and a picture, a library without room")
            << upToSecond << true << true << false << QStringList{third + pic, second + pic} << true << false;
        // Room exists only in the third size, so once that is refused the second is not tried with
        // it. The room is dropped and the attempts start again from the third size with the
        // picture, then the second, which is taken. The texts and the picture arrive and the room
        // does not, hence roomGiven is false.
        QTest::newRow("texts, a picture and room, a library without room")
            << upToSecond << true << true << true << QStringList{third + pic + room, third + pic, second + pic} << true
            << false;
        // The picture rules out the first size, so the first round stops after two attempts.
        // Without the picture the record goes through all three sizes, and the oldest library
        // takes the last: five calls, and the texts are kept.
        QTest::newRow("texts and a picture, an oldest library")
            << firstOnly << true << true << false << QStringList{third + pic, second + pic, third, second, first} << true
            << false;
        QTest::newRow("texts, an oldest library")
            << firstOnly << true << false << false << QStringList{third, second, first} << true << false;
        // When the picture is dropped this record has nothing left in it, yet it is still offered
        // in every size and counts as taken.
        QTest::newRow("a picture, an oldest library")
            << firstOnly << false << true << false << QStringList{third + pic, second + pic, third, second, first} << true
            << false;
        QTest::newRow("texts and a picture, refused in every size")
            << QList<uint32_t>() << true << true << false << QStringList{third + pic, second + pic, third, second, first}
            << false << false;
    }
    void tagRecordSizesTried()
    {
        QFETCH(QList<uint32_t>, known);
        QFETCH(bool, texts);
        QFETCH(bool, picture);
        QFETCH(bool, room);
        QFETCH(QStringList, calls);
        QFETCH(bool, taken);
        QFETCH(bool, roomGiven);
        InputTags tags;
        if (texts)
            tags.Title = QStringLiteral("Title");
        if (picture)
            tags.Picture.Bytes = QByteArray("\xFF\xD8\xFF");
        BeTags record(tags, BE_TAGS_LENGTH_UNKNOWN, room ? 256 : 0);
        const BeSetTagsFn loaded = bladeenc::beSetTags;
        const auto restore = qScopeGuard([loaded] { bladeenc::beSetTags = loaded; });
        bladeenc::beSetTags = notingSetTags;
        knownTagSizes = known;
        setTagsCalls.clear();
        uint32_t bufferSize = 7, id3v2Bytes = 7;
        QCOMPARE(record.setOn(1, &bufferSize, &id3v2Bytes) == 0, taken);
        QCOMPARE(setTagsCalls, calls);
        QCOMPARE(record.RoomGiven(), roomGiven);
    }

    // Goes through the states in order with one path: file absent, file present, file removed
    // while loaded. The path is set once, so the second call succeeds by looking again and not
    // because it was told of a change.
    void heldLibraryIsNotLoadedAgainAndFailedLoadIsRetried()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("BLADEENC.DLL"));
        SetBladeEncLibraryPath(copy);
        const LibraryLoad missing = LoadBladeEnc();
        QVERIFY(!missing);
        QVERIFY(!BladeEncLoaded());
        QVERIFY(!bladeenc::beInitStream);
        // The message has to name the path that was tried, so that a user can see which file was
        // expected.
        QVERIFY(missing.Error.contains(copy));
        // The next call tries again.
        QVERIFY(QFile::copy(TestEncoderPath, copy));
        QVERIFY(LoadBladeEnc());
        // Held: the file is not looked for again.
        QVERIFY(QFile::remove(copy));
        QVERIFY(LoadBladeEnc());
        QVERIFY(BladeEncLoaded());
    }

    void libraryWithoutTheEntryPointsCountsAsNotLoaded()
    {
        // This is a library that can be loaded but has none of the be... functions, a different
        // failure from a file that is absent. The outcome must be the same for callers, with
        // nothing loaded and null pointers, while the message tells the two apart.
        SetBladeEncLibraryPath(QStringLiteral("libmp3lame.so.0"));
        const LibraryLoad lacking = LoadBladeEnc();
        QVERIFY(!lacking);
        QVERIFY(!BladeEncLoaded());
        QVERIFY(!bladeenc::beInitStream);
        QVERIFY(lacking.Error.contains(QStringLiteral("entry point")));
    }

    void versionOfTheRealLibrary()
    {
        // The lame program serves as the reference, so it has to be installed and of the same
        // version as the libmp3lame behind the library. If it cannot be started, waitForFinished
        // returns false and the test fails there.
        QProcess lame;
        lame.start(QStringLiteral("lame"), {QStringLiteral("--version")});
        QVERIFY(lame.waitForFinished());
        // Both numbers are taken as whole integers: "version 3.100" gives 3 and 100, not 3 and 1.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("version (\\d+)\\.(\\d+)")).match(QString::fromLatin1(lame.readAll()));
        QVERIFY(m.hasMatch());

        BE_VERSION v;
        GetBladeVersion(v);
        QCOMPARE(int(v.DLLMajorVersion), 1);
        QCOMPARE(int(v.DLLMinorVersion), 0);
        QCOMPARE(int(v.MajorVersion), m.captured(1).toInt());
        QCOMPARE(int(v.MinorVersion), m.captured(2).toInt());
        for (uint8_t b : v.Reserved)
            QCOMPARE(int(b), 0);
    }

    void versionThroughTheTestLibrary()
    {
        BE_VERSION none;
        UnloadBladeEnc();
        GetBladeVersion(none);  // nothing loaded: stays zero
        QCOMPARE(int(none.DLLMajorVersion) + none.DLLMinorVersion + none.MajorVersion + none.MinorVersion, 0);

        SetBladeEncLibraryPath(TestEncoderPath);
        QVERIFY(LoadBladeEnc());
        // The control opens the file that the binding already holds, and the dynamic loader gives
        // both the same instance. That is why a version set through the control is what beVersion
        // then reports.
        TestEncoderControl control(qPrintable(TestEncoderPath));
        QVERIFY(control.isLoaded());
        control.reset();
        control.setVersion(1, 2, 0, 92);
        BE_VERSION v;
        GetBladeVersion(v);
        QCOMPARE(int(v.DLLMajorVersion), 1);
        QCOMPARE(int(v.DLLMinorVersion), 2);
        QCOMPARE(int(v.MajorVersion), 0);
        QCOMPARE(int(v.MinorVersion), 92);
        // The log must hold exactly one line, so GetBladeVersion asks the library once and calls
        // nothing else.
        QCOMPARE(QByteArray(control.calls()), QByteArray("beVersion\n"));
    }

    // The expected bytes spell out the 27-byte record: format (4), rate (4), mode (1), bit rate
    // (2) and four flags of 4 bytes each. Numbers are little-endian, so 44100, which is AC44 in
    // hex, reads 44ac0000, and 320, which is 0140, reads 4001. A flag that is set has all its bits
    // on. There is no padding after the single mode byte.
    void configurationBytes_data()
    {
        QTest::addColumn<uint32_t>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("copyright");
        QTest::addColumn<bool>("original");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("stereo 44100 160")
            << 44100u << 2 << 160 << false << false << false
            << QByteArray::fromHex("00000000" "44ac0000" "00" "a000" "00000000" "00000000" "00000000" "00000000");
        QTest::newRow("mono 32000 64, private")
            << 32000u << 1 << 64 << true << false << false
            << QByteArray::fromHex("00000000" "007d0000" "03" "4000" "ffffffff" "00000000" "00000000" "00000000");
        QTest::newRow("stereo 48000 320, copyright and original")
            << 48000u << 2 << 320 << false << true << true
            << QByteArray::fromHex("00000000" "80bb0000" "00" "4001" "00000000" "00000000" "ffffffff" "ffffffff");
        // The field has 16 bits, so 0x12345 loses its top digit and becomes 0x2345, stored as 45
        // 23. The record is built without complaint; it is left to the library to refuse a value.
        QTest::newRow("bit rate: its low 16 bits")
            << 44100u << 2 << 0x12345 << false << false << false
            << QByteArray::fromHex("00000000" "44ac0000" "00" "4523" "00000000" "00000000" "00000000" "00000000");
        QTest::newRow("3 channels give mode 3")
            << 44100u << 3 << 128 << false << false << false
            << QByteArray::fromHex("00000000" "44ac0000" "03" "8000" "00000000" "00000000" "00000000" "00000000");
    }
    void configurationBytes()
    {
        QFETCH(uint32_t, rate);
        QFETCH(int, channels);
        QFETCH(int, bitrate);
        QFETCH(bool, isPrivate);
        QFETCH(bool, copyright);
        QFETCH(bool, original);
        QFETCH(QByteArray, expected);
        EncodeConfig k;
        k.Bitrate = bitrate;
        k.Private = isPrivate;
        k.Copyright = copyright;
        k.Original = original;
        const BE_CONFIG c = MakeBeConfig(rate, uint16_t(channels), k);
        // Comparing the whole array checks its length as well, so padding added to the record
        // would fail every row.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(c.data()), int(c.size())), expected);
    }

    // The tail is three 4-byte fields: version, VBR quality and info frame. Constant bit rate is
    // quality -1, hence ffffffff, and VBR 9 is 09000000. The rows with version 0 leave the
    // argument out and so expect the default, which is 1.
    void extendedConfigurationBytes_data()
    {
        QTest::addColumn<int>("vbr");
        QTest::addColumn<bool>("infoFrame");
        QTest::addColumn<uint32_t>("version");  // 0: the default
        QTest::addColumn<QByteArray>("tail");  // after the 27 bytes of the plain record
        QTest::newRow("constant, no info frame") << -1 << false << 0u << QByteArray::fromHex("01000000" "ffffffff" "00000000");
        QTest::newRow("constant, info frame") << -1 << true << 0u << QByteArray::fromHex("01000000" "ffffffff" "ffffffff");
        QTest::newRow("VBR 0") << 0 << true << 0u << QByteArray::fromHex("01000000" "00000000" "ffffffff");
        QTest::newRow("VBR 9") << 9 << true << 0u << QByteArray::fromHex("01000000" "09000000" "ffffffff");
        QTest::newRow("version 1 named") << 9 << false << 1u << QByteArray::fromHex("01000000" "09000000" "00000000");
        QTest::newRow("any rate, VBR 2") << 2 << true << 2u << QByteArray::fromHex("02000000" "02000000" "ffffffff");
        QTest::newRow("any rate, constant") << -1 << false << 2u << QByteArray::fromHex("02000000" "ffffffff" "00000000");
    }
    void extendedConfigurationBytes()
    {
        QFETCH(int, vbr);
        QFETCH(bool, infoFrame);
        QFETCH(uint32_t, version);
        QFETCH(QByteArray, tail);
        EncodeConfig k;
        k.Bitrate = 320;
        k.Copyright = true;
        const BE_CONFIG c = MakeBeConfig(48000, 1, k);
        const BE_CONFIG_EX ex = version ? MakeBeConfigEx(c, vbr, infoFrame, version) : MakeBeConfigEx(c, vbr, infoFrame);
        const QByteArray bytes(reinterpret_cast<const char *>(ex.data()), int(ex.size()));
        QCOMPARE(bytes.size(), 39);
        QCOMPARE(bytes.left(27), QByteArray(reinterpret_cast<const char *>(c.data()), int(c.size())));
        QCOMPARE(bytes.mid(27), tail);
    }

    // A chunk is one frame of 1152 samples per channel, counted over all channels, which gives
    // 2304 for stereo and 1152 for mono.
    void chunkAndBufferSizes_data()
    {
        QTest::addColumn<uint32_t>("rate");
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint32_t>("samples");
        QTest::newRow("stereo") << 44100u << int(BE_MODE_STEREO) << 2304u;
        QTest::newRow("mono") << 32000u << int(BE_MODE_MONO) << 1152u;
    }
    void chunkAndBufferSizes()
    {
        QFETCH(uint32_t, rate);
        QFETCH(int, mode);
        QFETCH(uint32_t, samples);
        const BE_CONFIG c = config(rate, uint8_t(mode), 320);
        uint32_t count = 0, size = 0, handle = 0;
        QCOMPARE(bladeenc::beInitStream(c.data(), &count, &size, &handle), 0u);
        QCOMPARE(count, samples);
        // The sum is 1440 + 7200 = 8640 bytes. The 1152 counts samples per channel, so the same
        // bound serves mono and stereo.
        QVERIFY(size >= 1152 * 5 / 4 + 7200);  // lame's worst case for a chunk and for the flush
        QVERIFY(handle != 0);
        QCOMPARE(bladeenc::beCloseStream(handle), 0u);
    }

    // Every row should break a single rule. Rates and bit rates go through config(), while a wrong
    // format or mode is written over a good record, since MakeBeConfig does not produce those
    // values. Offset 0 is the format and offset 8 the mode.
    void refusesBadConfigurations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto bytesOf = [](const BE_CONFIG &c) {
            return QByteArray(reinterpret_cast<const char *>(c.data()), int(c.size()));
        };
        const QByteArray good = bytesOf(config(44100, BE_MODE_STEREO, 160));
        const auto with = [&](int offset, const QByteArray &value) {
            QByteArray b = good;
            b.replace(offset, value.size(), value);
            return b;
        };
        QTest::newRow("format 1") << with(0, QByteArray::fromHex("01000000"));
        QTest::newRow("rate 22050") << bytesOf(config(22050, BE_MODE_STEREO, 160));
        QTest::newRow("rate 0") << bytesOf(config(0, BE_MODE_STEREO, 160));
        QTest::newRow("rate 44101") << bytesOf(config(44101, BE_MODE_MONO, 160));
        QTest::newRow("bit rate 0") << bytesOf(config(44100, BE_MODE_STEREO, 0));
        QTest::newRow("bit rate 33") << bytesOf(config(44100, BE_MODE_STEREO, 33));
        // Being a valid MP3 bit rate somewhere is not enough: 8 kbit/s exists only for the lower
        // sampling rates, and the plain record takes 32, 44.1 and 48 kHz. The next row, 384, lies
        // above the Layer III maximum of 320.
        QTest::newRow("bit rate 8") << bytesOf(config(44100, BE_MODE_STEREO, 8));
        QTest::newRow("bit rate 384") << bytesOf(config(44100, BE_MODE_STEREO, 384));
        QTest::newRow("bit rate 65535") << bytesOf(config(44100, BE_MODE_STEREO, 65535));
        QTest::newRow("mode 1") << with(8, QByteArray(1, '\1'));
        QTest::newRow("mode 2") << with(8, QByteArray(1, '\2'));
        QTest::newRow("mode 255") << with(8, QByteArray(1, '\xff'));
    }
    void refusesBadConfigurations()
    {
        QFETCH(QByteArray, bytes);
        // The value 77 marks the outputs. A refused call must leave the count and the handle
        // alone, so a caller never picks up a handle that was not opened.
        uint32_t count = 77, size = 77, handle = 77;
        QVERIFY(bladeenc::beInitStream(bytes.constData(), &count, &size, &handle) != 0);
        QCOMPARE(count, 77u);
        QCOMPARE(handle, 77u);
    }

    // The good record here is VBR 2 with an info frame, version 1. Offset 27 is the version, right
    // after the plain record, and offset 31 the VBR quality. The rules of the plain record still
    // apply to its first 27 bytes.
    void refusesBadExtendedConfigurations_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto bytesOf = [](const BE_CONFIG_EX &c) {
            return QByteArray(reinterpret_cast<const char *>(c.data()), int(c.size()));
        };
        const QByteArray good = bytesOf(MakeBeConfigEx(config(44100, BE_MODE_STEREO, 160), 2, true));
        const auto with = [&](int offset, const QByteArray &value) {
            QByteArray b = good;
            b.replace(offset, value.size(), value);
            return b;
        };
        QTest::newRow("version 0") << with(27, QByteArray::fromHex("00000000"));
        QTest::newRow("version 3") << with(27, QByteArray::fromHex("03000000"));
        QTest::newRow("version 0xFFFFFFFF") << with(27, QByteArray::fromHex("ffffffff"));
        // Quality runs from -1 to 9, so -2 and 10 are the nearest values outside it. 0x80000000 is
        // the lowest signed number and would slip past a check of the upper bound alone.
        QTest::newRow("VBR -2") << with(31, QByteArray::fromHex("feffffff"));
        QTest::newRow("VBR 10") << with(31, QByteArray::fromHex("0a000000"));
        QTest::newRow("VBR 0x80000000") << with(31, QByteArray::fromHex("00000080"));
        QTest::newRow("format 1") << with(0, QByteArray::fromHex("01000000"));
        QTest::newRow("rate 22050") << bytesOf(MakeBeConfigEx(config(22050, BE_MODE_STEREO, 160), 2, true));
        QTest::newRow("mode 1") << with(8, QByteArray(1, '\1'));
        // The bit rate matters when the stream is constant, so these two rows pass -1 as the
        // quality; with a VBR quality they would not isolate the bit rate.
        QTest::newRow("constant at bit rate 33") << bytesOf(MakeBeConfigEx(config(44100, BE_MODE_STEREO, 33), -1, true));
        QTest::newRow("constant at bit rate 0") << bytesOf(MakeBeConfigEx(config(44100, BE_MODE_MONO, 0), -1, false));
        // Version 2: any input rate within bounds, any bit rate that some output rate has.
        const auto any = [&](uint32_t rate, uint8_t mode, uint32_t kbps, int vbr) {
            return bytesOf(MakeBeConfigEx(config(rate, mode, kbps), vbr, false, BE_CONFIG_EX_VERSION_ANY_RATE));
        };
        QTest::newRow("any rate: rate 0") << any(0, BE_MODE_STEREO, 128, -1);
        // 7999 and 192001 lie one step outside the range; anyRateRecords opens streams at 8000 and
        // 192000. The bit rates 7 and 321 sit in the same way just outside 8 and 320.
        QTest::newRow("any rate: rate 7999") << any(7999, BE_MODE_MONO, 64, 2);
        QTest::newRow("any rate: rate 192001") << any(192001, BE_MODE_STEREO, 128, -1);
        QTest::newRow("any rate: rate 0xFFFFFFFF") << any(0xFFFFFFFFu, BE_MODE_STEREO, 128, 4);
        QTest::newRow("any rate: bit rate 0") << any(44100, BE_MODE_STEREO, 0, -1);
        QTest::newRow("any rate: bit rate 7") << any(22050, BE_MODE_MONO, 7, -1);
        QTest::newRow("any rate: bit rate 321") << any(48000, BE_MODE_STEREO, 321, -1);
        QTest::newRow("any rate: bit rate 65535") << any(96000, BE_MODE_STEREO, 65535, -1);
        QTest::newRow("any rate: VBR 10") << any(37800, BE_MODE_STEREO, 128, 10);
        QByteArray badMode = any(22050, BE_MODE_STEREO, 128, -1);
        badMode[BE_CONFIG_OFFSET_MODE] = 1;
        QTest::newRow("any rate: mode 1") << badMode;
        QByteArray badFormat = any(22050, BE_MODE_STEREO, 128, -1);
        badFormat[BE_CONFIG_OFFSET_FORMAT] = 1;
        QTest::newRow("any rate: format 1") << badFormat;
    }
    void refusesBadExtendedConfigurations()
    {
        QFETCH(QByteArray, bytes);
        uint32_t count = 77, size = 77, handle = 77;
        QVERIFY(bladeenc::beInitStreamEx(bytes.constData(), uint32_t(bytes.size()), &count, &size, &handle) != 0);
        QCOMPARE(count, 77u);
        QCOMPARE(size, 77u);
        QCOMPARE(handle, 77u);
    }

    // The length argument must be exactly that of the extended record, 39 bytes. A shorter, longer
    // or zero length is refused even when the pointer leads to a good record.
    void extendedStreamRefusesNullPointersAndOtherLengths()
    {
        using namespace bladeenc;
        const BE_CONFIG_EX ex = MakeBeConfigEx(config(44100, BE_MODE_STEREO, 160), 0, true);
        // The longer record really is 47 bytes, so the length passed with it describes memory that
        // exists.
        QByteArray longer(reinterpret_cast<const char *>(ex.data()), int(ex.size()));
        longer.append(8, '\0');
        uint32_t count = 0, size = 0, handle = 0;
        QVERIFY(beInitStreamEx(nullptr, BE_CONFIG_EX_SIZE, &count, &size, &handle) != 0);
        QVERIFY(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, nullptr, &size, &handle) != 0);
        QVERIFY(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &count, nullptr, &handle) != 0);
        QVERIFY(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &count, &size, nullptr) != 0);
        QVERIFY(beInitStreamEx(ex.data(), BE_CONFIG_SIZE, &count, &size, &handle) != 0);
        QVERIFY(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE - 1, &count, &size, &handle) != 0);
        QVERIFY(beInitStreamEx(longer.constData(), uint32_t(longer.size()), &count, &size, &handle) != 0);
        QVERIFY(beInitStreamEx(ex.data(), 0, &count, &size, &handle) != 0);
        QCOMPARE(handle, 0u);
        // The same arguments are accepted once nothing is wrong with them, which shows that each
        // refusal above came from the one thing changed in that call.
        QCOMPARE(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &count, &size, &handle), 0u);
        QCOMPARE(count, 2304u);
        QVERIFY(size >= 1152 * 5 / 4 + 7200);
        QCOMPARE(beCloseStream(handle), 0u);
    }

    // A version-2 record opens a stream at any input rate with any bit rate some output
    // rate offers. The output buffer covers a chunk that lame resamples upwards (8001 Hz
    // goes to 11025 Hz); at an MPEG rate or downwards (37.8 kHz to 32 kHz) it is that of
    // version 1.
    void anyRateRecords_data()
    {
        // The first and eighth rows use the lowest and highest rates that are taken. The VBR rows
        // give a bit rate of 0, which is fine there because it is not used. The row with 33 kbit/s
        // opens although a version 1 record with the same value is refused.
        QTest::addColumn<uint32_t>("rate");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("vbr");
        QTest::addColumn<bool>("largerBuffer");
        QTest::newRow("8000 mono 320") << 8000u << int(BE_MODE_MONO) << 320 << -1 << false;
        QTest::newRow("11025 stereo 8") << 11025u << int(BE_MODE_STEREO) << 8 << -1 << false;
        QTest::newRow("22050 stereo 320") << 22050u << int(BE_MODE_STEREO) << 320 << -1 << false;
        QTest::newRow("44100 stereo 33") << 44100u << int(BE_MODE_STEREO) << 33 << -1 << false;
        QTest::newRow("37800 stereo 128") << 37800u << int(BE_MODE_STEREO) << 128 << -1 << false;
        QTest::newRow("88200 stereo 320") << 88200u << int(BE_MODE_STEREO) << 320 << -1 << false;
        QTest::newRow("96000 mono VBR 0") << 96000u << int(BE_MODE_MONO) << 0 << 0 << false;
        QTest::newRow("192000 stereo VBR 9") << 192000u << int(BE_MODE_STEREO) << 0 << 9 << false;
        // Going from 8001 Hz to 11025 Hz turns 1152 samples into about 1587, more than the usual
        // bound allows for, so this row expects a larger buffer.
        QTest::newRow("8001 mono VBR 5") << 8001u << int(BE_MODE_MONO) << 0 << 5 << true;
    }
    void anyRateRecords()
    {
        QFETCH(uint32_t, rate);
        QFETCH(int, mode);
        QFETCH(int, kbps);
        QFETCH(int, vbr);
        QFETCH(bool, largerBuffer);
        const BE_CONFIG_EX ex = MakeBeConfigEx(config(rate, uint8_t(mode), uint32_t(kbps)), vbr, true,
                                               BE_CONFIG_EX_VERSION_ANY_RATE);
        uint32_t count = 0, size = 0, handle = 0;
        QCOMPARE(bladeenc::beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &count, &size, &handle), 0u);
        QCOMPARE(count, mode == BE_MODE_MONO ? 1152u : 2304u);
        const uint32_t plain = 1152 * 5 / 4 + 7200;
        // Without upsampling the size must be exactly 8640, not merely enough, so a change to the
        // formula for the ordinary case shows up here.
        QVERIFY2(largerBuffer ? size > plain : size == plain, qPrintable(QString::number(size)));
        // Full chunks of loud noise all fit the buffer, and so does the flush.
        std::vector<int32_t> pcm(count);
        uint32_t seed = 1;
        // A small generator fills the chunk with values over the full 32-bit range. It relies on
        // unsigned arithmetic wrapping round, and the fixed seed makes every run encode the same
        // noise. Noise compresses badly, which is what puts the buffer to the test.
        for (int32_t &v : pcm)
            v = int32_t(seed = seed * 1664525u + 1013904223u);
        std::vector<uint8_t> out(size);
        uint32_t bytes = 0;
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(bladeenc::beEncodeChunkWide(handle, count, pcm.data(), BE_SAMPLES_INT32, out.data(), &bytes), 0u);
            QVERIFY(bytes <= size);
        }
        QCOMPARE(bladeenc::beDeinitStream(handle, out.data(), &bytes), 0u);
        QVERIFY(bytes > 0 && bytes <= size);
        // A frame of 8 or 32 kbit/s holds no info frame: 0 bytes then.
        QCOMPARE(bladeenc::beInfoFrame(handle, out.data(), &bytes), 0u);
        QVERIFY(bytes <= size);
        QCOMPARE(bladeenc::beCloseStream(handle), 0u);
    }

    // Wide chunks keep the rules of 16-bit ones, on streams opened either way; floats that
    // lame cannot take are refused, louder ones beyond full scale are not.
    void wideChunkRules()
    {
        using namespace bladeenc;
        const BE_CONFIG c = config(44100, BE_MODE_STEREO, 128);
        const BE_CONFIG_EX ex = MakeBeConfigEx(config(22050, BE_MODE_MONO, 64), -1, false, BE_CONFIG_EX_VERSION_ANY_RATE);
        // The two rounds differ in more than the opening call: the first stream is stereo with
        // 2304 samples to a chunk, the second mono with 1152.
        for (bool anyRate : {false, true}) {
            uint32_t count = 0, size = 0, handle = 0;
            QCOMPARE(anyRate ? beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &count, &size, &handle)
                             : beInitStream(c.data(), &count, &size, &handle),
                     0u);
            // Two more samples than a chunk holds, so that the call with count + 2 below still
            // points to memory that exists, whatever the library does with it.
            std::vector<int32_t> ints(count + 2, 1 << 20);
            std::vector<float> floats(count + 2, 0.5f);
            std::vector<uint8_t> out(size);
            uint32_t bytes = 0;
            QVERIFY(beEncodeChunkWide(handle, count, nullptr, BE_SAMPLES_INT32, out.data(), &bytes) != 0);
            QVERIFY(beEncodeChunkWide(handle, count, ints.data(), BE_SAMPLES_INT32, nullptr, &bytes) != 0);
            QVERIFY(beEncodeChunkWide(handle, count, ints.data(), BE_SAMPLES_INT32, out.data(), nullptr) != 0);
            QVERIFY(beEncodeChunkWide(handle, count + 2, ints.data(), BE_SAMPLES_INT32, out.data(), &bytes) != 0);
            // No stream has this handle; the library must look the handle up and refuse it rather
            // than fall back on some open stream.
            QVERIFY(beEncodeChunkWide(handle + 1000, count, ints.data(), BE_SAMPLES_INT32, out.data(), &bytes) != 0);
            for (uint32_t format : {0u, 3u, 0xFFFFFFFFu})
                QVERIFY(beEncodeChunkWide(handle, count, ints.data(), format, out.data(), &bytes) != 0);
            // A null sample pointer is accepted when there are no samples to read. The call
            // succeeds and reports 0 bytes, unlike the first refusal above, which has a null
            // pointer and a full count.
            QCOMPARE(beEncodeChunkWide(handle, 0, nullptr, BE_SAMPLES_FLOAT32, out.data(), &bytes), 0u);
            QCOMPARE(bytes, 0u);
            QCOMPARE(beEncodeChunkWide(handle, count - 1, ints.data(), BE_SAMPLES_INT32, out.data(), &bytes), 0u);
            // The limit is a magnitude of 32768, itself still allowed: 32768.0 is among the
            // accepted values below and 32769.0 is refused here. The bad value sits in the middle
            // of the chunk, so checking the first sample would not be enough, and the byte count
            // must stay untouched.
            for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 32769.0f, -40000.0f}) {
                std::vector<float> chunk = floats;
                chunk[count / 2] = bad;
                bytes = 77;
                QVERIFY(beEncodeChunkWide(handle, count, chunk.data(), BE_SAMPLES_FLOAT32, out.data(), &bytes) != 0);
                QCOMPARE(bytes, 77u);
            }
            for (float loud : {1.5f, -1.5f, 32768.0f}) {
                std::vector<float> chunk = floats;
                chunk[count / 2] = loud;
                QCOMPARE(beEncodeChunkWide(handle, count, chunk.data(), BE_SAMPLES_FLOAT32, out.data(), &bytes), 0u);
            }
            // Samples at an odd address, as a byte buffer may hold them.
            QByteArray odd(int(count * 4 + 1), '\x10');
            // One byte past the start of the array is an odd address, and the extra byte in its
            // length makes room for the full chunk after it. The fill of 10 hex in every byte
            // gives a valid integer and a tiny finite float, so one buffer serves both formats.
            QCOMPARE(beEncodeChunkWide(handle, count, odd.constData() + 1, BE_SAMPLES_INT32, out.data(), &bytes), 0u);
            QCOMPARE(beEncodeChunkWide(handle, count, odd.constData() + 1, BE_SAMPLES_FLOAT32, out.data(), &bytes), 0u);
            QCOMPARE(beDeinitStream(handle, out.data(), &bytes), 0u);
            // The flush ends the stream for wide chunks as well, although the handle stays valid
            // until the close.
            QVERIFY(beEncodeChunkWide(handle, count, ints.data(), BE_SAMPLES_INT32, out.data(), &bytes) != 0);
            QCOMPARE(beCloseStream(handle), 0u);
            QVERIFY(beEncodeChunkWide(handle, count, ints.data(), BE_SAMPLES_INT32, out.data(), &bytes) != 0);
        }
    }

    // The info frame comes after the flush and before the close; a stream without one
    // answers 0 bytes.
    void infoFrameAfterTheFlushOnly_data()
    {
        // The last column follows from the others: a frame is due only when the stream was opened
        // with the extended record and the info frame was asked for, whether VBR or constant.
        QTest::addColumn<bool>("extended");
        QTest::addColumn<int>("vbr");
        QTest::addColumn<bool>("infoFrame");
        QTest::addColumn<bool>("expectFrame");
        QTest::newRow("VBR") << true << 4 << true << true;
        QTest::newRow("constant with info frame") << true << -1 << true << true;
        QTest::newRow("constant without, extended") << true << -1 << false << false;
        QTest::newRow("VBR without") << true << 4 << false << false;
        QTest::newRow("plain stream") << false << -1 << false << false;
    }
    void infoFrameAfterTheFlushOnly()
    {
        using namespace bladeenc;
        QFETCH(bool, extended);
        QFETCH(int, vbr);
        QFETCH(bool, infoFrame);
        QFETCH(bool, expectFrame);
        const BE_CONFIG c = config(44100, BE_MODE_STEREO, 128);
        const BE_CONFIG_EX ex = MakeBeConfigEx(c, vbr, infoFrame);
        uint32_t count = 0, size = 0, handle = 0;
        QCOMPARE(extended ? beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &count, &size, &handle)
                          : beInitStream(c.data(), &count, &size, &handle),
                 0u);
        const QByteArray pcm = sinePcm(2, 44100, 1152);
        std::vector<uint8_t> out(size);
        uint32_t bytes = 0;
        QCOMPARE(beEncodeChunk(handle, count, reinterpret_cast<const int16_t *>(pcm.constData()), out.data(), &bytes), 0u);
        // Copied now, because the flush below writes into the same buffer. The first bytes of the
        // stream hold the place that the info frame is meant to fill.
        const QByteArray start(reinterpret_cast<const char *>(out.data()), int(bytes));
        bytes = 77;
        // The frame describes the finished stream, so a request before the flush must fail and
        // leave the count as it was.
        QVERIFY(beInfoFrame(handle, out.data(), &bytes) != 0);  // not flushed yet
        QCOMPARE(bytes, 77u);
        QCOMPARE(beDeinitStream(handle, out.data(), &bytes), 0u);
        QVERIFY(beInfoFrame(handle, nullptr, &bytes) != 0);
        QVERIFY(beInfoFrame(handle, out.data(), nullptr) != 0);
        QVERIFY(beInfoFrame(handle + 1000, out.data(), &bytes) != 0);
        QVERIFY(beInfoFrame(0, out.data(), &bytes) != 0);
        QCOMPARE(beInfoFrame(handle, out.data(), &bytes), 0u);
        if (expectFrame) {
            // As long as the first frame that holds its place, and an "Info" or "Xing" frame.
            QVERIFY(bytes > 0);
            QVERIFY(start.size() >= int(bytes));
            // The first four bytes are the MPEG frame header. They have to match those of the
            // place holder, because the info frame is written over it.
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), 4), start.left(4));
            // In an MPEG-1 stereo frame the 4 header bytes are followed by 32 bytes of side
            // information, so the tag begins at byte 36. It reads "Xing" for VBR and "Info" for a
            // constant bit rate.
            const QByteArray tag(reinterpret_cast<const char *>(out.data()) + 36, 4);
            QVERIFY2(tag == (vbr >= 0 ? "Xing" : "Info"), tag.constData());
        } else {
            QCOMPARE(bytes, 0u);
        }
        QCOMPARE(beCloseStream(handle), 0u);
        QVERIFY(beInfoFrame(handle, out.data(), &bytes) != 0);
    }

    // Covers all 66 combinations of three rates, two modes and the qualities -1 to 9, and closes
    // each stream straight away. QVERIFY2 names the combination, since there are no data rows to
    // show which one failed.
    void acceptsEveryVbrQuality()
    {
        for (uint32_t rate : {32000u, 44100u, 48000u})
            for (uint8_t mode : {uint8_t(BE_MODE_STEREO), uint8_t(BE_MODE_MONO)})
                for (int vbr = -1; vbr <= 9; ++vbr) {
                    const BE_CONFIG_EX ex = MakeBeConfigEx(config(rate, mode, 96), vbr, true);
                    uint32_t count = 0, size = 0, handle = 0;
                    QVERIFY2(bladeenc::beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &count, &size, &handle) == 0,
                             qPrintable(QStringLiteral("%1 Hz mode %2 VBR %3").arg(rate).arg(mode).arg(vbr)));
                    QCOMPARE(bladeenc::beCloseStream(handle), 0u);
                }
    }

    void acceptsEveryOfferedRate()
    {
        // These are the 14 bit rates of MPEG-1 Layer III. With three sampling rates and two modes
        // that makes 84 streams, each of which has to open.
        const uint32_t bitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        for (uint32_t rate : {32000u, 44100u, 48000u})
            for (uint8_t mode : {uint8_t(BE_MODE_STEREO), uint8_t(BE_MODE_MONO)})
                for (uint32_t kbps : bitrates) {
                    const BE_CONFIG c = config(rate, mode, kbps);
                    uint32_t count = 0, size = 0, handle = 0;
                    QVERIFY2(bladeenc::beInitStream(c.data(), &count, &size, &handle) == 0,
                             qPrintable(QStringLiteral("%1 Hz mode %2 %3 kbit/s").arg(rate).arg(mode).arg(kbps)));
                    QCOMPARE(bladeenc::beCloseStream(handle), 0u);
                }
    }

    void refusesNullPointersAndUnknownHandles()
    {
        using namespace bladeenc;
        const BE_CONFIG c = config(44100, BE_MODE_STEREO, 128);
        uint32_t count = 0, size = 0, handle = 0;
        QVERIFY(beInitStream(nullptr, &count, &size, &handle) != 0);
        QVERIFY(beInitStream(c.data(), nullptr, &size, &handle) != 0);
        QVERIFY(beInitStream(c.data(), &count, nullptr, &handle) != 0);
        QVERIFY(beInitStream(c.data(), &count, &size, nullptr) != 0);
        QCOMPARE(beInitStream(c.data(), &count, &size, &handle), 0u);

        // Longer than a chunk by two samples, which lets the call that claims count + 2 be tried
        // without naming memory outside the vector.
        std::vector<int16_t> pcm(count + 2, 0);
        std::vector<uint8_t> out(size);
        uint32_t bytes = 0;
        QVERIFY(beEncodeChunk(handle, count, nullptr, out.data(), &bytes) != 0);
        QVERIFY(beEncodeChunk(handle, count, pcm.data(), nullptr, &bytes) != 0);
        QVERIFY(beEncodeChunk(handle, count, pcm.data(), out.data(), nullptr) != 0);
        QVERIFY(beEncodeChunk(handle, count + 2, pcm.data(), out.data(), &bytes) != 0);
        QVERIFY(beEncodeChunk(handle + 1000, count, pcm.data(), out.data(), &bytes) != 0);
        // A handle of 0 never stands for a stream; chunkAndBufferSizes checks that an opened one
        // is not 0.
        QVERIFY(beEncodeChunk(0, count, pcm.data(), out.data(), &bytes) != 0);
        QCOMPARE(beEncodeChunk(handle, 0, nullptr, out.data(), &bytes), 0u);
        QCOMPARE(bytes, 0u);
        QCOMPARE(beEncodeChunk(handle, count - 1, pcm.data(), out.data(), &bytes), 0u);  // half a pair dropped

        // These refused calls must not flush anything, or the proper call that follows would fail
        // as a second flush.
        QVERIFY(beDeinitStream(handle, nullptr, &bytes) != 0);
        QVERIFY(beDeinitStream(handle, out.data(), nullptr) != 0);
        QVERIFY(beDeinitStream(handle + 1000, out.data(), &bytes) != 0);
        QCOMPARE(beDeinitStream(handle, out.data(), &bytes), 0u);
        QVERIFY(bytes > 0);
        QVERIFY(beDeinitStream(handle, out.data(), &bytes) != 0);  // flushed once only
        QVERIFY(beEncodeChunk(handle, count, pcm.data(), out.data(), &bytes) != 0);

        QVERIFY(beCloseStream(handle + 1000) != 0);
        QCOMPARE(beCloseStream(handle), 0u);
        // A handle is finished with its first close. Closing it again or encoding with it is an
        // error that is reported, like that of a handle that was never given out.
        QVERIFY(beCloseStream(handle) != 0);
        QVERIFY(beEncodeChunk(handle, count, pcm.data(), out.data(), &bytes) != 0);
        // There is no result to compare: the check is that the call returns at all.
        beVersion(nullptr);
    }

    void twoStreamsAtOnceDoNotDisturbEachOther()
    {
        const QByteArray stereo = sinePcm(2, 44100, 44100 / 2);
        const QByteArray mono = sinePcm(1, 32000, 32000 / 2);
        std::vector<Job> alone(2);
        alone[0].config = config(44100, BE_MODE_STEREO, 160);
        alone[0].pcm = stereo;
        alone[1].config = config(32000, BE_MODE_MONO, 64);
        alone[1].pcm = mono;
        // The single jobs are copies made before anything is encoded, because encodeInTurns uses a
        // job up. The vector called alone holds both jobs and is run last, as a pair.
        std::vector<Job> first{alone[0]}, second{alone[1]};
        QVERIFY(encodeInTurns(first));
        QVERIFY(encodeInTurns(second));
        QVERIFY(encodeInTurns(alone));  // both open at once, chunks taking turns
        QVERIFY(alone[0].handle != alone[1].handle);
        QVERIFY(!alone[0].mp3.isEmpty());
        // Byte for byte equality is the actual test: anything the interleaved streams shared, such
        // as encoder state or leftover samples, would change at least one of the results.
        QCOMPARE(alone[0].mp3, first[0].mp3);
        QCOMPARE(alone[1].mp3, second[0].mp3);
    }

    // The info frame is read from the stream's own context while other streams are set
    // up (which writes the tables all contexts share) and encode, taking the stream's
    // lock only: it comes out the same every time, and ThreadSanitizer sees no race in
    // the library's own code around it (libmp3lame itself is not instrumented).
    void infoFrameBesideStreamsBeingSetUp()
    {
        using namespace bladeenc;
        const BE_CONFIG_EX ex = MakeBeConfigEx(config(44100, BE_MODE_STEREO, 128), -1, true);
        uint32_t samples = 0, size = 0, handle = 0;
        QCOMPARE(beInitStreamEx(ex.data(), BE_CONFIG_EX_SIZE, &samples, &size, &handle), 0u);
        const QByteArray pcm = patternPcm(int(2 * samples) * 4);
        QByteArray out(int(size), '\0');
        uint32_t count = 0;
        // The offset is in bytes, so chunk k starts at 4608 * k for a stereo chunk of 2304
        // samples.
        for (int k = 0; k < 4; ++k)
            QCOMPARE(beEncodeChunk(handle, samples, reinterpret_cast<const int16_t *>(pcm.constData() + 2 * samples * k),
                                   reinterpret_cast<uint8_t *>(out.data()), &count),
                     0u);
        // The flush comes before the thread starts, as the info frame can be read only after it.
        // From here on this stream is asked for nothing but its info frame until the thread has
        // ended.
        QCOMPARE(beDeinitStream(handle, reinterpret_cast<uint8_t *>(out.data()), &count), 0u);

        // Atomic because two threads use them: the worker sets done for the main loop to see, and
        // both of them count failures.
        std::atomic<bool> done{false};
        std::atomic<int> failures{0};
        std::thread others([&] {
            for (int round = 0; round < 20; ++round) {
                std::vector<Job> jobs(1);
                // Rounds alternate between 32000 and 48000 Hz, while the stream under test runs at
                // 44100 Hz, so each setup is for a rate other than its own and other than that of
                // the round before.
                jobs[0].config = config(round % 2 ? 48000 : 32000, BE_MODE_STEREO, 160);
                jobs[0].pcm = patternPcm(4608 * 2);
                if (!encodeInTurns(jobs))
                    ++failures;
            }
            done = true;
        });
        QByteArray first;
        int frames = 0;
        // The second condition guarantees one reading even when the other thread has finished
        // before the loop starts.
        while (!done || frames == 0) {
            QByteArray frame(int(size), '\0');
            uint32_t bytes = 0;
            // Failures are counted here instead of using QVERIFY, which would leave the function
            // while the thread is still running. Destroying a std::thread that has not been joined
            // ends the whole program.
            if (beInfoFrame(handle, reinterpret_cast<uint8_t *>(frame.data()), &bytes) != 0)
                ++failures;
            frame.truncate(int(bytes));
            if (first.isEmpty())
                first = frame;
            else if (frame != first)
                ++failures;  // the same frame every time
            ++frames;
        }
        // The join has to come before the checks below, for they return early on failure. It also
        // means that the final count includes everything the other thread found.
        others.join();
        QCOMPARE(beCloseStream(handle), 0u);
        QCOMPARE(failures.load(), 0);
        QVERIFY(!first.isEmpty());
    }

    // The workers read the entry points without a lock: the library must stay as it is
    // while a file is encoded, and a debug build stops where that rule is broken.
    void libraryStaysWhileInUse_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("released") << "unload";
        QTest::newRow("replaced") << "path";
    }
    // The parent checks the counting of users, and child processes check the assertion, since a
    // failed assertion ends the process it happens in and would take the other tests with it.
    void libraryStaysWhileInUse()
    {
#ifdef QT_NO_DEBUG
        QSKIP("the assertion is in debug builds only");
#endif
        QFETCH(QString, change);
        QCOMPARE(BladeEncUsers(), 0);
        {
            // The object counts as a user for as long as it exists, so the inner block is what
            // brings the count back to 0.
            const BladeEncUse use;
            QCOMPARE(BladeEncUsers(), 1);
        }
        QCOMPARE(BladeEncUsers(), 0);
        UnloadBladeEnc();  // allowed with nobody using it
        QVERIFY(LoadBladeEnc());
        // The child breaks the rule and must not come back.
        QCOMPARE(spawn::run(QCoreApplication::applicationFilePath(), {QStringLiteral("--change-in-use"), change}), -1);
        // The same child without a change must end normally. Otherwise the check above could pass
        // merely because the child fails for some other reason.
        QCOMPARE(spawn::run(QCoreApplication::applicationFilePath(), {QStringLiteral("--change-in-use"), QStringLiteral("none")}), 0);
    }

private:
    // Removes its directory when the test object goes, so it has to be a member: the environment
    // points to it during all the tests.
    QTemporaryDir config_;
};

namespace {

// The child of libraryStaysWhileInUse: changes the library while it is in use ("unload",
// "path") or not at all ("none").
int changeWhileInUse(const char *change)
{
    // A code of its own, so that a library that fails to load is not taken for either of the
    // outcomes the parent looks for.
    if (!LoadBladeEnc())
        return 2;
    // Lives until the function returns, which means that the change below always happens with one
    // user counted.
    const BladeEncUse use;
    if (qstrcmp(change, "unload") == 0)
        UnloadBladeEnc();
    else if (qstrcmp(change, "path") == 0)
        SetBladeEncLibraryPath(TestEncoderPath);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Created before either branch, because both the child and the tests run with an application
    // object, and applicationFilePath needs one.
    QCoreApplication app(argc, argv);
    // The option is handled before Qt Test sees the arguments, as it would not know this one. Both
    // the option and the kind of change must be there, hence more than two arguments.
    if (argc > 2 && qstrcmp(argv[1], "--change-in-use") == 0)
        return changeWhileInUse(argv[2]);
    TestBladeEnc test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_encoder_bladeenc.moc"
