// The encoding core against the scripted test encoder library: every step, every
// failure and its outcome, the percents and the abort check, and what the output file
// holds afterwards.
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "file.h"
#include "filesizelimit.h"
#include "testencoder/testencoder.h"
#include "testencoder/wavefixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace wavefixture;

namespace {

// Both libraries are found in the build's binary folder through the SORVANE_BIN_DIR macro, which
// must expand to a string literal so that it joins with the file name. The plain one lacks the VBR
// extension, which streamFromTheConfiguration() checks with BladeEncHasVbr().
const QString TestEncoderPath = QStringLiteral(SORVANE_BIN_DIR "/testencoder.so");
const QString PlainTestEncoderPath = QStringLiteral(SORVANE_BIN_DIR "/testencoder-plain.so");
// The test encoder passes PCM through unchanged, so an output can be compared as the PCM followed
// by Flush. Info is written over the start of the file and adds no length, so its 7 bytes replace
// the first 7 bytes of PCM.
const QByteArray Flush("TE-FLUSH");
const QByteArray Info("TE-INFO");
// These carry the "status " prefix that TestHost::Status() puts before each text, so that they
// compare directly with entries of TestHost::events.
const QString Opening = QStringLiteral("status Opening wave file...");
const QString Initiating = QStringLiteral("status Initiating encoding stream...");
const QString Allocating = QStringLiteral("status Allocating buffer memory...");
const QString Creating = QStringLiteral("status Creating output file...");
const QString Encoding = QStringLiteral("status Encoding...");
const QString Flushing = QStringLiteral("status Flushing buffers...");
const QString Closing = QStringLiteral("status Closing encoding stream...");
const QString Done = QStringLiteral("status Done.");
const QString Aborted = QStringLiteral("status Aborted.");

// The caller's own counts for the batch pie: the bytes of the whole run and those
// consumed so far.
int64_t BatchTotalBytes = 0;
// TestHost::Consumed() adds to this count, and init() sets both back to 0. Being globals they
// outlive a host, so a test that checks the batch percent sets BatchTotalBytes itself before it
// encodes.
int64_t BatchDoneBytes = 0;

// A caller of the core as the single-file encoder of one thread: it records every report
// in order, in the words of the progress window (the time labels and the abort check
// before each chunk; both gauges and a message pump after it; each warning as it comes),
// and sets the abort flag during a chosen pump, as a user answering "Abort encoding ?"
// would.
class TestHost : public EncodeSink {
public:
    EncodeConfig config;
    QStringList events;
    bool abort = false;
    int abortAtPump = 0;  // 1-based; 0 never
    // Counted over the life of the host. As init() makes a new host for each test or data row, the
    // pump numbers start again at 1.
    int pumps = 0;
    std::function<void(int pump)> onPump;
    std::function<void(const QString &status)> onStatus;
    QList<EncodeMessage> warnings;
    EncodeOutcome outcome;  // of the last encode()

    void Status(const QString &text) override
    {
        events << QStringLiteral("status ") + text;
        if (onStatus)
            onStatus(text);
        // True from the "Encoding..." status until the next one. It is set after onStatus has run,
        // and "Flushing buffers..." clears it, so the last abort check of a file is recorded
        // without a time label.
        encoding_ = text == QLatin1String("Encoding...");
    }
    // The bytes are added before the batch percent is taken, so the event shows the state after
    // the chunk. With 20 of 80 bytes done beforehand, a chunk of 16 gives 36 of 80 and the event
    // ends in 45.
    void Consumed(int64_t bytes, int filePercent) override
    {
        BatchDoneBytes += bytes;
        events << QStringLiteral("progress %1 %2").arg(filePercent).arg(Percent(BatchDoneBytes, BatchTotalBytes));
        events << QStringLiteral("pump");
        // The count is raised before the comparison, so the first pump is number 1 and an
        // abortAtPump of 0 never matches. The flag takes effect at the next call of
        // WaitWhilePausedThenAskStop(), after this chunk has been written and counted.
        if (++pumps == abortAtPump)
            abort = true;
        if (onPump)
            onPump(pumps);
    }
    // The answer is the flag itself, which is not cleared by asking. Once an abort is set, the
    // check in the chunk loop and the one after the close therefore both see it, and the file ends
    // as aborted.
    bool WaitWhilePausedThenAskStop() override
    {
        if (encoding_)
            events << QStringLiteral("time");
        events << QStringLiteral("abort?");
        return abort;
    }
    void Warning(const EncodeMessage &message) override
    {
        warnings << message;
        events << QStringLiteral("warning ") + message.Text;
    }

    QStringList progress() const { return events.filter(QRegularExpression(QStringLiteral("^progress "))); }

private:
    bool encoding_ = false;
};

// Encodes through the core, keeping the outcome in `host`.
const EncodeOutcome &encode(TestHost &host, const QString &input, const QString &output)
{
    // The result is a reference to host.outcome, so it lives no longer than the host and changes
    // with the next encode() on the same host.
    return host.outcome = EncodeRecording(input, output, host.config, host);
}

// The error that ended the file, raised again.
void rethrow(const EncodeOutcome &outcome)
{
    // By default a failed QCOMPARE returns from this helper, so nothing is thrown and the caller
    // goes on to the line after its call: a QFAIL, or a flag that stays false.
    QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Error));
    std::rethrow_exception(outcome.Exception);
}

// The failure box that the outcome carries for the caller to show.
void verifyFailure(const EncodeOutcome &outcome, const QString &text)
{
    // A mismatch leaves only this helper by default. The test is then marked as failed but carries
    // on with its next line.
    QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Failed));
    QVERIFY(!outcome.Exception);
    QCOMPARE(outcome.Message.Text, text);
    QCOMPARE(outcome.Message.Title, QStringLiteral("Sorvane MP3 Error"));
    QCOMPARE(outcome.Message.Icon, platform::MsgIcon::Error);
}

// The events of one pass of the chunk loop.
QStringList pass(int filePercent, int batchPercent)
{
    // The first two events come from WaitWhilePausedThenAskStop() and the last two from
    // Consumed(). A pass that breaks off before the chunk is counted therefore leaves just "time"
    // and "abort?", which the failure tables spell out by hand.
    return {QStringLiteral("time"), QStringLiteral("abort?"),
            QStringLiteral("progress %1 %2").arg(filePercent).arg(batchPercent), QStringLiteral("pump")};
}

// Asks for the file with exclusive sharing and does not keep what it opened. Tests call it after
// an encode to show that the core no longer holds its input or output; a FileError of any cause
// counts as not lockable.
bool lockable(const QString &path)
{
    try {
        platform::File::open(path, platform::Access::ReadWrite, platform::Share::Exclusive);
        return true;
    } catch (const platform::FileError &) {
        return false;
    }
}

// Loads another library for one test and the test encoder library again when it ends.
class OtherLibrary {
public:
    // Sets the path and loads nothing, so the test has to call LoadBladeEnc() itself before it
    // encodes.
    explicit OtherLibrary(const QString &path) { SetBladeEncLibraryPath(path); }
    ~OtherLibrary()
    {
        SetBladeEncLibraryPath(TestEncoderPath);
        // The result is not looked at here, since a destructor has no good way to fail a test. If
        // the load fails, the QVERIFY in init() reports it at the next test or row.
        LoadBladeEnc();
    }
};

// `bytes` with `start` written over its beginning.
QByteArray overwritten(QByteArray bytes, const QByteArray &start)
{
    // The parameter is a copy, so the caller's bytes stay as they are. As many bytes are taken out
    // as are put in, so the length is kept while `start` is no longer than `bytes`.
    return bytes.replace(0, start.size(), start);
}

// The fields are format tag (1 is PCM), channels, sample rate and bits per sample. A stereo frame
// takes 4 bytes and a mono one 2, while the chunk sizes set in the tests count single samples of
// either channel.
Format stereo() { return Format{1, 2, 44100, 16}; }
Format mono() { return Format{1, 1, 32000, 16}; }

}  // namespace

// One library and its control serve the whole run, while every test and data row gets a new
// folder, host and pair of paths from init(). A test scripts the library through control_, writes
// input_, encodes through host_, then compares three records: the host's events, the library's
// call log and the bytes of the output. The batch counters are globals, so the tests have to run
// one after another.
class TestEncodeFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        // Set before the library is loaded, so that configuration looked up under XDG_CONFIG_HOME
        // comes from this run's own temporary folder and not from the user's.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        SetBladeEncLibraryPath(TestEncoderPath);
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
        // The control is given the same path as the binding. Its scripted failures and its call
        // log mean something here only if both reach the same library.
        control_ = std::make_unique<TestEncoderControl>(qPrintable(TestEncoderPath));
        QVERIFY(control_->isLoaded());
    }

    void init()
    {
        // Loaded for each test again because libraryNotLoaded() unloads it. The reset that follows
        // takes away chunk sizes, failures and calls left by the test before.
        QVERIFY(LoadBladeEnc());
        control_->reset();
        BatchTotalBytes = 0;
        BatchDoneBytes = 0;
        dir_ = std::make_unique<QTemporaryDir>();
        input_ = dir_->filePath(QStringLiteral("song.wav"));
        output_ = dir_->filePath(QStringLiteral("song.mp3"));
        host_ = std::make_unique<TestHost>();
    }

    // QtTest runs this after each test function and each data row, also after a failed one, so a
    // stream left open is charged to the test that opened it.
    void cleanup()
    {
        QCOMPARE(control_->openStreams(), 0u);  // no way out leaves a stream open
    }

    void cleanupTestCase()
    {
        // The control is given up first, while the library that it steers is still loaded by the
        // binding.
        control_.reset();
        UnloadBladeEnc();
    }

    void encodesChunkByChunk()
    {
        host_->config.Bitrate = 128;
        // A sample is 2 bytes, so the 40 bytes of PCM go as 16, 16 and 8. The last call in the log
        // therefore has 4 samples instead of 8.
        control_->setChunkSamples(8);  // 16 bytes a chunk
        const QByteArray pcm = patternPcm(40);
        QVERIFY(writeFile(input_, plainWave(stereo(), pcm)));
        BatchTotalBytes = 80;
        BatchDoneBytes = 20;  // from earlier files of the batch

        QCOMPARE(int(encode(*host_, input_, output_).Outcome), int(EncodeOutcome::Done));

        QStringList expected{Opening, Initiating, Allocating, Creating, Encoding};
        // Within the file 16, 32 and 40 of 40 bytes give 40, 80 and 100. In the batch the 20
        // earlier bytes count too: 36, 52 and 60 of 80 give 45, 65 and 75.
        expected << pass(40, 45) << pass(80, 65) << pass(100, 75);
        expected << Flushing << Closing << QStringLiteral("abort?") << Done;
        QCOMPARE(host_->events, expected);
        QCOMPARE(readFile(output_), pcm + Flush);
        QCOMPARE(BatchDoneBytes, int64_t(60));
        QCOMPARE(BatchTotalBytes, int64_t(80));
        QCOMPARE(QByteArray(control_->calls()),
                 QByteArray("beInitStream\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\nbeEncodeChunk 81 4\n"
                            "beDeinitStream 81\nbeCloseStream 81\n"));
        QVERIFY(host_->warnings.isEmpty());
        QVERIFY(lockable(input_));
        QVERIFY(lockable(output_));
        // The caller's configuration has to come through an encode unchanged, since a batch uses
        // the same settings for file after file.
        QCOMPARE(host_->config.Bitrate, 128);
    }

    void configurationFromHeaderAndSettings_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<uint32_t>("rate");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("mono 32000") << 1 << 32000u
            << QByteArray::fromHex("00000000" "007d0000" "03" "4000" "ffffffff" "00000000" "ffffffff" "00000000");
        QTest::newRow("stereo 48000") << 2 << 48000u
            << QByteArray::fromHex("00000000" "80bb0000" "00" "4000" "ffffffff" "00000000" "ffffffff" "00000000");
    }
    void configurationFromHeaderAndSettings()
    {
        QFETCH(int, channels);
        QFETCH(uint32_t, rate);
        QFETCH(QByteArray, expected);
        host_->config.Bitrate = 64;
        host_->config.Private = true;
        host_->config.Copyright = true;
        host_->config.Original = false;
        QVERIFY(writeFile(input_, plainWave(Format{1, uint16_t(channels), rate, 16}, patternPcm(8))));
        // The outcome is left unchecked, as this test is about the configuration that the library
        // received when the stream was opened.
        encode(*host_, input_, output_);
        QByteArray config(BE_CONFIG_SIZE, '\0');
        QVERIFY(control_->lastConfig(reinterpret_cast<uint8_t *>(config.data())));
        QCOMPARE(config, expected);
    }

    // The stream is opened with the extension when the configuration asks for VBR or the
    // info frame and the library has it; the info frame then goes over the first frame.
    // Otherwise the file is what constant bit rate gives today.
    void streamFromTheConfiguration_data()
    {
        QTest::addColumn<bool>("extendedLibrary");
        QTest::addColumn<int>("vbr");
        QTest::addColumn<bool>("infoFrame");
        QTest::addColumn<QByteArray>("tail");  // of BE_CONFIG_EX; empty: the plain beInitStream
        // Three little-endian words of 4 bytes that follow the plain configuration. The middle one
        // holds the VBR quality, as 09000000 for 9, or ffffffff for constant bit rate. Values
        // outside 0 to 9 are treated as constant, which the rows for 10 and -2 pin down.
        const QByteArray constant = QByteArray::fromHex("01000000" "ffffffff" "ffffffff");
        QTest::newRow("constant") << true << -1 << false << QByteArray();
        QTest::newRow("constant with the info frame") << true << -1 << true << constant;
        QTest::newRow("VBR 0: always with the info frame") << true << 0 << false << QByteArray::fromHex("01000000" "00000000" "ffffffff");
        QTest::newRow("VBR 9") << true << 9 << true << QByteArray::fromHex("01000000" "09000000" "ffffffff");
        QTest::newRow("VBR 10 is no quality: constant") << true << 10 << false << QByteArray();
        QTest::newRow("VBR -2 is no quality: constant with the info frame") << true << -2 << true << constant;
        QTest::newRow("VBR 2, library without the extension: constant") << false << 2 << false << QByteArray();
        QTest::newRow("info frame, library without the extension") << false << -1 << true << QByteArray();
    }
    void streamFromTheConfiguration()
    {
        QFETCH(bool, extendedLibrary);
        QFETCH(int, vbr);
        QFETCH(bool, infoFrame);
        QFETCH(QByteArray, tail);
        // Declared before plainControl, so it is destroyed after it: the control of the plain
        // library goes first, and then the usual test library is set and loaded again.
        std::unique_ptr<OtherLibrary> plain;
        std::unique_ptr<TestEncoderControl> plainControl;
        TestEncoderControl *control = control_.get();
        if (!extendedLibrary) {
            plain = std::make_unique<OtherLibrary>(PlainTestEncoderPath);
            QVERIFY(LoadBladeEnc());
            // Checks the premise of these rows. If this library had the extension, they would say
            // nothing about falling back to constant bit rate.
            QVERIFY(!BladeEncHasVbr());
            plainControl = std::make_unique<TestEncoderControl>(qPrintable(PlainTestEncoderPath));
            control = plainControl.get();
            QVERIFY(control->isLoaded());
            // The reset in init() went to control_, which steers the other library, so this one
            // needs its own before the call log is compared.
            control->reset();
        }
        control->setChunkSamples(8);
        host_->config.Bitrate = 128;
        host_->config.Vbr = vbr;
        host_->config.InfoFrame = infoFrame;
        const QByteArray pcm = patternPcm(40);
        QVERIFY(writeFile(input_, plainWave(stereo(), pcm)));
        BatchTotalBytes = 40;

        QCOMPARE(int(encode(*host_, input_, output_).Outcome), int(EncodeOutcome::Done));

        QStringList expected{Opening, Initiating, Allocating, Creating, Encoding};
        expected << pass(40, 40) << pass(80, 80) << pass(100, 100);
        expected << Flushing << Closing << QStringLiteral("abort?") << Done;
        // The same events are expected with and without the info frame: writing it adds no status,
        // no progress and no abort check of its own.
        QCOMPARE(host_->events, expected);
        QVERIFY(host_->warnings.isEmpty());
        const QByteArray chunks("beEncodeChunk 81 8\nbeEncodeChunk 81 8\nbeEncodeChunk 81 4\nbeDeinitStream 81\n");
        QByteArray config(BE_CONFIG_SIZE, '\0');
        if (tail.isEmpty()) {
            QCOMPARE(QByteArray(control->calls()), "beInitStream\n" + chunks + "beCloseStream 81\n");
            QCOMPARE(readFile(output_), pcm + Flush);
            QVERIFY(control->lastConfig(reinterpret_cast<uint8_t *>(config.data())));
        } else {
            // beInfoFrame comes after beDeinitStream, when the flushed bytes are already in the
            // file, and before beCloseStream, because it needs the stream's handle. The plain part
            // of 27 bytes and the tail of 12 make 39, the number in the first call.
            QCOMPARE(QByteArray(control->calls()), "beInitStreamEx 39\n" + chunks + "beInfoFrame 81\nbeCloseStream 81\n");
            QCOMPARE(readFile(output_), overwritten(pcm + Flush, Info));
            QByteArray configEx(BE_CONFIG_EX_SIZE, '\0');
            QVERIFY(control->lastConfigEx(reinterpret_cast<uint8_t *>(configEx.data())));
            QCOMPARE(configEx.mid(BE_CONFIG_SIZE), tail);
            // The extended configuration begins with the plain one, so its first part goes through
            // the same comparison below as in the rows that open the stream without the extension.
            config = configEx.left(BE_CONFIG_SIZE);
        }
        // 44ac0000 is 0xAC44, the rate of 44100, and 8000 is 0x80, the bit rate of 128. The four
        // switches are off because the test leaves them at the defaults of EncodeConfig.
        QCOMPARE(config, QByteArray::fromHex("00000000" "44ac0000" "00" "8000" "00000000" "00000000" "00000000" "00000000"));
        // cleanup() asks control_ alone. In the rows with the plain library the stream was opened
        // elsewhere, so the library really used is asked here.
        QCOMPARE(control->openStreams(), 0u);
    }

    void infoFrameFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("box");        // empty: none
        QTest::newRow("none fits: nothing rewritten") << "empty" << "";
        QTest::newRow("beInfoFrame fails: nothing rewritten") << "fail" << "Unable to write the info frame";
        QTest::newRow("longer than the file: nothing rewritten") << "long" << "Unable to write the info frame";
    }
    void infoFrameFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, box);
        control_->setChunkSamples(8);
        if (failure == "empty")
            control_->setInfoFrame(nullptr, 0);
        // An info frame of no bytes is not a failure: in the "empty" row the call succeeds,
        // nothing is rewritten and no warning is given, unlike in the other two rows.
        control_->failInfoFrame(failure == "fail");
        const QByteArray pcm = patternPcm(40);
        if (failure == "long") {
            // One byte more than the finished file: 40 of PCM, 8 of flush and 1 make 49 against
            // 48. Writing such a frame would make the file longer instead of replacing its
            // beginning.
            const QByteArray longer(int(pcm.size() + Flush.size() + 1), 'I');
            control_->setInfoFrame(longer.constData(), uint32_t(longer.size()));
        }
        // InfoFrame stays at its default. Asking for VBR is enough to have the info frame
        // requested.
        host_->config.Vbr = 2;
        QVERIFY(writeFile(input_, plainWave(stereo(), pcm)));

        // A missing or failed info frame does not fail the file, since the stream before it is
        // complete. The problem shows as a warning to the sink and not in the outcome.
        QCOMPARE(int(encode(*host_, input_, output_).Outcome), int(EncodeOutcome::Done));

        QCOMPARE(readFile(output_), pcm + Flush);
        QCOMPARE(host_->warnings.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            // The warning comes after the flush, and the file goes on to its end.
            QCOMPARE(host_->events.mid(host_->events.indexOf(Flushing) + 1),
                     QStringList({"warning " + box, Closing, "abort?", Done}));
            QCOMPARE(host_->warnings.first().Title, QStringLiteral("Sorvane MP3 Error"));
            QCOMPARE(host_->warnings.first().Icon, platform::MsgIcon::Error);
        }
        QVERIFY(QByteArray(control_->calls()).endsWith("beDeinitStream 81\nbeInfoFrame 81\nbeCloseStream 81\n"));
    }

    // An aborted file is flushed and closed and gets its info frame, so that its length
    // is right; a file that ended in an encoding error keeps the chunks before it, with
    // no flushed tail and no info frame.
    void abortedAndBrokenOffFilesWithTheInfoFrame_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("calls");
        const QByteArray pcm = patternPcm(48);
        // The flag is set in the second pump, so the check before the third chunk stops the
        // encoding at 32 of the 48 bytes. The flush still adds its 8 bytes, and the info frame
        // replaces the first 7.
        QTest::newRow("aborted after two chunks") << true << overwritten(pcm.left(32) + Flush, Info)
            << QByteArray("beInitStreamEx 39\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\nbeDeinitStream 81\n"
                          "beInfoFrame 81\nbeCloseStream 81\n");
        // beDeinitStream and beInfoFrame are missing from the calls here, but beCloseStream is
        // not: the stream is given back to the library however the file ends.
        QTest::newRow("encoding error at the third chunk") << false << pcm.left(32)
            << QByteArray("beInitStreamEx 39\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\n"
                          "beCloseStream 81\n");
    }
    void abortedAndBrokenOffFilesWithTheInfoFrame()
    {
        QFETCH(bool, abort);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, calls);
        control_->setChunkSamples(8);
        if (abort)
            host_->abortAtPump = 2;
        else
            control_->failEncodeAt(3);
        host_->config.Vbr = 0;
        QVERIFY(writeFile(input_, plainWave(stereo(), patternPcm(48))));

        const EncodeOutcome &outcome = encode(*host_, input_, output_);

        QCOMPARE(readFile(output_), output);
        QCOMPARE(QByteArray(control_->calls()), calls);
        QVERIFY(host_->warnings.isEmpty());
        if (abort) {
            QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Aborted));
            QCOMPARE(host_->events.last(), Aborted);
        } else {
            verifyFailure(outcome, QStringLiteral("Encoding Error"));
            // This is the check before the failing third chunk. No status follows it, neither for
            // flushing nor for closing, although the stream is closed.
            QCOMPARE(host_->events.last(), QStringLiteral("abort?"));
        }
    }

    // A write error while the info frame is written over the first frame reaches the
    // caller as any write error does; the stream is closed.
    void writeErrorWhileRewritingTheFirstFrame()
    {
        control_->setChunkSamples(8);
        // The limit below comes into force when flushing begins, with 48 bytes already written.
        // Flush bytes would then be the first write to fail, and the info frame would not be
        // reached.
        control_->setFlushBytes(nullptr, 0);
        const QByteArray pcm = patternPcm(48);
        QVERIFY(writeFile(input_, plainWave(stereo(), pcm)));
        host_->config.Bitrate = 320;
        host_->config.InfoFrame = true;
        // Once every chunk is written, a file size limit of 4 bytes: the info frame is
        // written only in part.
        FileSizeLimit sizeLimit;
        QVERIFY(sizeLimit.isValid());
        host_->onStatus = [&sizeLimit](const QString &text) {
            if (text == QLatin1String("Flushing buffers..."))
                sizeLimit.set(4);
        };
        const EncodeOutcome outcome = EncodeRecording(input_, output_, host_->config, *host_);
        // Lifted before the checks, so that nothing the test writes from here on, its own report
        // included, can run into the limit.
        sizeLimit.restore();

        QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Error));
        QCOMPARE(outcome.Message.Title, QStringLiteral("Sorvane MP3 - Error"));
        QVERIFY2(outcome.Message.Text.startsWith(QStringLiteral("Error writing file")), qPrintable(outcome.Message.Text));
        QVERIFY(outcome.Message.Text.contains(output_));
        QVERIFY_THROWS_EXCEPTION(platform::FileError, std::rethrow_exception(outcome.Exception));
        // The 4 bytes that fitted under the limit stay over the start of the PCM, and the rest of
        // the file is neither cut nor restored.
        QCOMPARE(readFile(output_), overwritten(pcm, Info.left(4)));
        QCOMPARE(QByteArray(control_->calls()),
                 QByteArray("beInitStreamEx 39\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\n"
                            "beDeinitStream 81\nbeInfoFrame 81\nbeCloseStream 81\n"));
        // beCloseStream is in the call log above, yet no "Closing encoding stream..." was
        // reported. After a write error the stream is closed without a status.
        QCOMPARE(host_->events.last(), Flushing);
        QVERIFY(lockable(input_));
        QVERIFY(lockable(output_));
    }

    void percentsRoundHalfToEven()
    {
        control_->setChunkSamples(4);  // 8 bytes a chunk, 8 chunks
        QVERIFY(writeFile(input_, plainWave(mono(), patternPcm(64))));
        BatchTotalBytes = 128;
        encode(*host_, input_, output_);
        // Halves go to the even neighbour: 8 of 64 bytes are 12.5 and give 12, while 24 of 64 are
        // 37.5 and give 38. The batch is twice as long, so its halves fall elsewhere: 16 of 128
        // are 12.5 and give 12, and 48 of 128 are 37.5 and give 38.
        QCOMPARE(host_->progress(),
                 QStringList({"progress 12 6", "progress 25 12", "progress 38 19", "progress 50 25",
                              "progress 62 31", "progress 75 38", "progress 88 44", "progress 100 50"}));
    }

    void headerFailures_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        const QString invalid = QStringLiteral("Invalid wave file.");
        const QString unsupported = QStringLiteral("Unsupported wave file.");
        const QByteArray good = plainWave(stereo(), patternPcm(16));
        // Returns a copy of the good file with the bytes at `offset` replaced and its length kept.
        // In the plain header the format tag is at 20, the channels at 22 and the sample rate at
        // 24. Values with zero bytes need the length given to QByteArray, or they would end at the
        // first zero.
        const auto with = [&](int offset, const QByteArray &value) {
            QByteArray b = good;
            b.replace(offset, value.size(), value);
            return b;
        };
        QTest::newRow("empty") << QByteArray() << invalid;
        QTest::newRow("RIFX alone") << QByteArray("RIFX") << invalid;
        // One byte short of the 36 that the RIFF header (12), the chunk header (8) and the format
        // record (16) take together.
        QTest::newRow("35 bytes") << good.left(35) << invalid;
        QTest::newRow("riff") << with(0, "riff") << invalid;
        QTest::newRow("RIFX") << with(0, "RIFX") << invalid;
        QTest::newRow("WAVe") << with(8, "WAVe") << invalid;
        QTest::newRow("float of 16 bits: nothing decodes it") << with(20, QByteArray("\3\0", 2)) << invalid;
        QTest::newRow("MP3 inside a WAVE file") << with(20, QByteArray("\x55\0", 2)) << invalid;
        QTest::newRow("3 channels") << with(22, QByteArray("\3\0", 2)) << unsupported;
        // The test library has no wide samples and takes the classic rates only.
        QTest::newRow("24 bit") << plainWave(Format{1, 2, 44100, 24}, patternPcm(48)) << unsupported;
        QTest::newRow("32-bit float") << plainWave(Format{3, 2, 44100, 32}, QByteArray(64, '\0')) << unsupported;
        // The rate is little-endian: 0x5622 is 22050.
        QTest::newRow("22050") << with(24, QByteArray("\x22\x56\0\0", 4)) << unsupported;
        // No samples anywhere: refused rather than reported as done.
        QTest::newRow("record only") << good.left(36) << invalid;
        QTest::newRow("ends inside the chunk header") << good.left(40) << invalid;
        QTest::newRow("no data chunk") << good.left(36) + chunk("LIST", 4) + "abcd" << invalid;
    }
    void headerFailures()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        QVERIFY(writeFile(input_, file));
        QVERIFY(writeFile(output_, "KEEP"));
        const EncodeOutcome &outcome = encode(*host_, input_, output_);
        // Refused before the encoder is asked: the caller gets the message.
        verifyFailure(outcome, input_ + QStringLiteral(":\r") + text);
        QVERIFY(!outcome.ReachedEnd());
        // The refusal comes after "Opening wave file..." and before the stream is initiated. As
        // the output is created later still, the older file under that name keeps its content.
        QCOMPARE(host_->events, QStringList{Opening});
        QVERIFY(host_->warnings.isEmpty());
        QCOMPARE(QByteArray(control_->calls()), QByteArray());
        QCOMPARE(readFile(output_), QByteArray("KEEP"));
        QVERIFY(lockable(input_));
    }

    // A failing encoder call: the file is broken off (its message in the outcome, for the
    // caller to show), or, for the flush and the close, warned about as it comes and still
    // brought to its regular end.
    void encoderFailures_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("failure");   // the outcome's message; empty when the file reached its end
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QByteArray>("output");   // 16 bytes a chunk of the 48 of PCM
        QTest::addColumn<QByteArray>("calls");
        const QByteArray pcm = patternPcm(48);
        const QString opening = QStringLiteral("Error opening encoding stream.");
        const QString encoding = QStringLiteral("Encoding Error");
        const QString flush = QStringLiteral("Unable to flush encoding buffer");
        const QString closing = QStringLiteral("Error closing encoding stream.");
        const auto warning = [](const QString &text) { return QStringLiteral("warning ") + text; };
        const QStringList none;
        QTest::newRow("beInitStream")
            << "init" << int(EncodeOutcome::Failed) << none << opening
            << QStringList{Opening, Initiating}
            << QByteArray("KEEP") << QByteArray("beInitStream\n");
        // Here the stream did open and only its chunk size is unusable, so beCloseStream has to
        // follow. After a failed beInitStream, in the row above, there is no stream to close.
        QTest::newRow("no samples per chunk")
            << "zero samples" << int(EncodeOutcome::Failed) << none << opening
            << QStringList{Opening, Initiating}
            << QByteArray("KEEP") << QByteArray("beInitStream\nbeCloseStream 81\n");
        const QStringList encodingStarts{Opening, Initiating, Allocating, Creating, Encoding};
        // The output is empty and no longer "KEEP": it was created, and the older content dropped,
        // before the first chunk was encoded.
        QTest::newRow("first beEncodeChunk")
            << "encode 1" << int(EncodeOutcome::Failed) << none << encoding
            << encodingStarts + QStringList{"time", "abort?"} << QByteArray()
            << QByteArray("beInitStream\nbeEncodeChunk 81 8\nbeCloseStream 81\n");
        QTest::newRow("second beEncodeChunk")
            << "encode 2" << int(EncodeOutcome::Failed) << none << encoding
            << encodingStarts + pass(33, 33) + QStringList{"time", "abort?"} << pcm.left(16)
            << QByteArray("beInitStream\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\nbeCloseStream 81\n");
        // The counts are 16, 32 and 48 of 48 bytes. The first two are 33.3 and 66.7 percent and
        // round to 33 and 67.
        const QStringList flushing = encodingStarts + pass(33, 33) + pass(67, 67) + pass(100, 100) + QStringList{Flushing};
        const QByteArray all("beInitStream\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\n"
                             "beDeinitStream 81\nbeCloseStream 81\n");
        // The library reports a failure and still hands over its last bytes. They are written all
        // the same, so the output ends in Flush as in a file without trouble.
        QTest::newRow("beDeinitStream, bytes still written")
            << "deinit" << int(EncodeOutcome::Done) << QStringList{flush} << QString()
            << flushing + QStringList{warning(flush), Closing, "abort?", Done} << pcm + Flush << all;
        QTest::newRow("beCloseStream")
            << "close" << int(EncodeOutcome::Done) << QStringList{closing} << QString()
            << flushing + QStringList{Closing, warning(closing), "abort?", Done} << pcm + Flush << all;
        QTest::newRow("beDeinitStream and beCloseStream")
            << "deinit close" << int(EncodeOutcome::Done) << QStringList{flush, closing} << QString()
            << flushing + QStringList{warning(flush), Closing, warning(closing), "abort?", Done} << pcm + Flush << all;
    }
    void encoderFailures()
    {
        QFETCH(QString, call);
        QFETCH(int, result);
        QFETCH(QStringList, warnings);
        QFETCH(QString, failure);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, calls);
        control_->setChunkSamples(call == "zero samples" ? 0 : 8);
        // Compared whole, because "deinit" contains "init" as well. The flush and the close are
        // looked for inside the text instead, so that "deinit close" makes both of them fail.
        control_->failInit(call == "init");
        // The chunk to fail is the last digit of the text, counted from 1: "encode 2" fails the
        // second call. A 0 stands for no failure.
        control_->failEncodeAt(call.startsWith("encode") ? call.back().digitValue() : 0);
        control_->failDeinit(call.contains("deinit"));
        control_->failClose(call.contains("close"));
        QVERIFY(writeFile(input_, plainWave(stereo(), patternPcm(48))));
        QVERIFY(writeFile(output_, "KEEP"));
        BatchTotalBytes = 48;

        const EncodeOutcome &outcome = encode(*host_, input_, output_);

        QCOMPARE(int(outcome.Outcome), result);
        QCOMPARE(outcome.ReachedEnd(), result == EncodeOutcome::Done);
        if (result == EncodeOutcome::Failed)
            verifyFailure(outcome, failure);
        // A warning goes to the sink as it comes and is not in the outcome.
        QCOMPARE(outcome.Message.Text, failure);
        QVERIFY(!outcome.Exception);
        QCOMPARE(host_->events, events);
        QStringList warned;
        for (const EncodeMessage &message : host_->warnings) {
            warned << message.Text;
            QCOMPARE(message.Title, QStringLiteral("Sorvane MP3 Error"));
            QCOMPARE(message.Icon, platform::MsgIcon::Error);
        }
        // Compared as a list, so the order counts too: the warning about the flush comes before
        // the one about the close.
        QCOMPARE(warned, warnings);
        QCOMPARE(readFile(output_), output);
        QCOMPARE(QByteArray(control_->calls()), calls);
        QVERIFY(lockable(input_));
        QVERIFY(lockable(output_));
    }

    // The caller learns from the outcome whether the file reached its regular end (flush
    // and close); such a file has no message, and the sink has no warning.
    // The failures' outcomes are checked with their tables above and below.
    void outcomes_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("result");
        QTest::newRow("done") << false << int(EncodeOutcome::Done);
        QTest::newRow("aborted") << true << int(EncodeOutcome::Aborted);
    }
    void outcomes()
    {
        QFETCH(bool, abort);
        QFETCH(int, result);
        control_->setChunkSamples(8);
        QVERIFY(writeFile(input_, plainWave(stereo(), patternPcm(48))));
        host_->abort = abort;

        const EncodeOutcome outcome = EncodeRecording(input_, output_, host_->config, *host_);

        QCOMPARE(int(outcome.Outcome), result);
        // True for an aborted file as well. The abort stops the reading of samples, but the stream
        // is still flushed and closed, so the output is complete up to that point.
        QVERIFY(outcome.ReachedEnd());
        QCOMPARE(outcome.Message.Text, QString());
        QVERIFY(!outcome.Exception);
        QVERIFY(host_->warnings.isEmpty());
    }

    void libraryNotLoaded()
    {
        // init() loads the library again before the next test. Until then the core has no encoder
        // and reports the same message as for a stream that fails to open, before any output is
        // created.
        UnloadBladeEnc();
        QVERIFY(writeFile(input_, plainWave(stereo(), patternPcm(16))));
        verifyFailure(encode(*host_, input_, output_), QStringLiteral("Error opening encoding stream."));
        QVERIFY(!QFile::exists(output_));
    }

    void inputCannotBeOpened()
    {
        // init() sets the path of the input but writes no file there, so opening it fails with the
        // system's error. That is an Error with an exception, unlike a file whose content is
        // refused, which is Failed without one.
        encode(*host_, input_, output_);
        try {
            rethrow(host_->outcome);
            QFAIL("no error for a missing input");
        } catch (const platform::FileError &e) {
            QCOMPARE(e.path(), input_);
        }
        // The error comes with the batch's per-entry box, for the caller to show.
        const EncodeOutcome &outcome = host_->outcome;
        QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Error));
        QVERIFY(!outcome.ReachedEnd());
        QVERIFY2(outcome.Message.Text.contains(input_), qPrintable(outcome.Message.Text));
        QCOMPARE(outcome.Message.Title, QStringLiteral("Sorvane MP3 - Error"));
        QCOMPARE(outcome.Message.Icon, platform::MsgIcon::Error);
        QVERIFY(host_->warnings.isEmpty());
        QCOMPARE(host_->events, QStringList{Opening});
        QCOMPARE(QByteArray(control_->calls()), QByteArray());
        QVERIFY(!QFile::exists(output_));
    }

    void outputCannotBeCreated()
    {
        QVERIFY(writeFile(input_, plainWave(stereo(), patternPcm(16))));
        // The folder "missing" is never made, so creating the file in it fails. By then the stream
        // is already open, which is why the log below has a beCloseStream.
        const QString output = dir_->filePath(QStringLiteral("missing/song.mp3"));
        try {
            rethrow(encode(*host_, input_, output));
            QFAIL("no error for an output that cannot be created");
        } catch (const platform::FileError &e) {
            QCOMPARE(e.path(), output);
            QVERIFY(QString::fromUtf8(e.what()).contains(output));
        }
        QCOMPARE(host_->events.last(), Creating);
        QVERIFY(host_->warnings.isEmpty());
        // The stream is closed, not flushed.
        QCOMPARE(QByteArray(control_->calls()), QByteArray("beInitStream\nbeCloseStream 81\n"));
        QVERIFY(lockable(input_));
    }

    // An output that leads to the input itself is refused before either is opened: no
    // status, no stream, and the input as it was.
    void outputThatIsTheInput_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same path") << "same";
        QTest::newRow("the same path written otherwise") << "dots";
        QTest::newRow("a symbolic link to the input") << "symlink";
        QTest::newRow("a hard link to the input") << "hard link";
    }
    void outputThatIsTheInput()
    {
        QFETCH(QString, how);
        const QByteArray wave = plainWave(stereo(), patternPcm(64));
        QVERIFY(writeFile(input_, wave));
        QString output = input_;
        if (how == QLatin1String("dots")) {
            // The folder has to exist, because the system looks up "sub" before it follows the
            // ".." after it.
            QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("sub")));
            output = dir_->path() + QStringLiteral("/./sub/..//song.wav");
        } else if (how != QLatin1String("same")) {
            // The links have a name of their own, so comparing the texts of the two paths finds
            // nothing. For the hard link even a resolved path differs, and just the identity of
            // the file gives it away.
            output = dir_->filePath(QStringLiteral("linked.mp3"));
            const QByteArray from = QFile::encodeName(input_);
            const QByteArray to = QFile::encodeName(output);
            QCOMPARE(how == QLatin1String("symlink") ? ::symlink(from.constData(), to.constData())
                                                     : ::link(from.constData(), to.constData()),
                     0);
        }
        verifyFailure(encode(*host_, input_, output), input_ + QStringLiteral(":\rThe output file would overwrite the input file."));
        QCOMPARE(readFile(input_), wave);
        // Not even "Opening wave file..." is reported, so the check comes before the input is
        // opened for encoding. Creating the output first would already have emptied the input.
        QVERIFY(host_->events.isEmpty());
        QCOMPARE(QByteArray(control_->calls()), QByteArray());
        QVERIFY(lockable(input_));
    }

    void writeErrorKeepsWhatWasWritten()
    {
        control_->setChunkSamples(8);
        const QByteArray pcm = patternPcm(48);
        QVERIFY(writeFile(input_, plainWave(stereo(), pcm)));
        // A file size limit of 20 bytes: the second chunk is written only in part.
        FileSizeLimit sizeLimit;
        // Set after the input is written, since that file of 44 + 48 bytes is itself longer than
        // the limit.
        QVERIFY(sizeLimit.set(20));
        bool thrown = false;
        QString message;
        encode(*host_, input_, output_);
        try {
            rethrow(host_->outcome);
        } catch (const platform::FileError &e) {
            thrown = true;
            message = QString::fromUtf8(e.what());
        }
        // Lifted before the first check that can leave the function, so a failure below is
        // reported without the limit in force.
        sizeLimit.restore();
        QVERIFY(thrown);
        QVERIFY2(message.startsWith(QStringLiteral("Error writing file")), qPrintable(message));
        // The first chunk of 16 bytes and 4 bytes of the second. What was written before the error
        // is kept, and nothing is flushed after it.
        QCOMPARE(readFile(output_), pcm.left(20));
        QCOMPARE(QByteArray(control_->calls()),
                 QByteArray("beInitStream\nbeEncodeChunk 81 8\nbeEncodeChunk 81 8\nbeCloseStream 81\n"));
        QCOMPARE(host_->events.last(), QStringLiteral("abort?"));
        QVERIFY(lockable(input_));
        QVERIFY(lockable(output_));
    }

    void abort_data()
    {
        QTest::addColumn<bool>("abortAtStart");
        QTest::addColumn<int>("abortAtPump");
        QTest::addColumn<int>("encodedBytes");
        QTest::addColumn<QStringList>("loop");
        // The pass that finds the flag set encodes nothing but still reports. The file's gauge
        // goes to 100, while the batch stays at 67, as it counts the bytes really consumed: 32 of
        // 48.
        QTest::newRow("in the middle: the next pass encodes nothing")
            << false << 2 << 32 << (pass(33, 33) + pass(67, 67) + pass(100, 67));
        QTest::newRow("already set: nothing is encoded") << true << 0 << 0 << pass(100, 0);
        // The third pump comes after the last chunk, so the loop ends by itself. The flag is seen
        // by the check after the close, and the file counts as aborted although it holds all the
        // samples.
        QTest::newRow("during the last pump: all is encoded")
            << false << 3 << 48 << (pass(33, 33) + pass(67, 67) + pass(100, 100));
    }
    void abort()
    {
        QFETCH(bool, abortAtStart);
        QFETCH(int, abortAtPump);
        QFETCH(int, encodedBytes);
        QFETCH(QStringList, loop);
        control_->setChunkSamples(8);
        const QByteArray pcm = patternPcm(48);
        QVERIFY(writeFile(input_, plainWave(stereo(), pcm)));
        // Longer than the output will be, so any part of it that was left standing would show up
        // behind the flush bytes.
        QVERIFY(writeFile(output_, "an older and longer file of that name"));
        BatchTotalBytes = 48;
        host_->abort = abortAtStart;
        host_->abortAtPump = abortAtPump;

        encode(*host_, input_, output_);

        QStringList expected{Opening, Initiating, Allocating, Creating, Encoding};
        expected << loop << Flushing << Closing << QStringLiteral("abort?") << Aborted;
        QCOMPARE(host_->events, expected);
        // A complete stream of what was encoded: flushed and closed.
        QCOMPARE(readFile(output_), pcm.left(encodedBytes) + Flush);
        QCOMPARE(BatchDoneBytes, int64_t(encodedBytes));
        QCOMPARE(control_->encodeCount(), uint32_t(encodedBytes / 16));
        QVERIFY(QByteArray(control_->calls()).endsWith("beDeinitStream 81\nbeCloseStream 81\n"));
        QVERIFY(host_->abort);
    }

    void emptyDataSkipsTheLoop_data()
    {
        QTest::addColumn<bool>("abortAtStart");
        QTest::newRow("done") << false;
        QTest::newRow("aborted") << true;
    }
    void emptyDataSkipsTheLoop()
    {
        QFETCH(bool, abortAtStart);
        // A data chunk of length 0 is accepted, whereas a file with no data chunk is refused as
        // invalid in headerFailures(). The abort check after the close is made here too, so the
        // row with the flag set ends as aborted.
        QVERIFY(writeFile(input_, plainWave(stereo(), QByteArray())));
        host_->abort = abortAtStart;
        encode(*host_, input_, output_);
        const QStringList expected{Opening, Initiating, Allocating, Creating, Encoding, Flushing,
                                   Closing, "abort?", abortAtStart ? Aborted : Done};
        QCOMPARE(host_->events, expected);
        QCOMPARE(readFile(output_), Flush);
        QCOMPARE(control_->encodeCount(), 0u);
    }

    void oddDataLength()
    {
        // Two samples of 2 bytes and one byte over. The file reaches 100 percent with the 4 whole
        // bytes, which are 40 percent of the batch's 10.
        const QByteArray pcm = patternPcm(5);
        QVERIFY(writeFile(input_, plainWave(mono(), pcm)));
        BatchTotalBytes = 10;
        encode(*host_, input_, output_);
        // The odd last byte is no whole sample: neither encoded nor counted.
        QCOMPARE(QByteArray(control_->calls()),
                 QByteArray("beInitStream\nbeEncodeChunk 81 2\nbeDeinitStream 81\nbeCloseStream 81\n"));
        QCOMPARE(BatchDoneBytes, int64_t(4));
        QCOMPARE(host_->progress(), QStringList{"progress 100 40"});
        QCOMPARE(readFile(output_), pcm.left(4) + Flush);
        QCOMPARE(host_->events.last(), Done);
    }

    // 8-bit samples (unsigned in WAVE) go through the 16-bit entry point, each v as
    // (v - 128) << 8, which holds them whole.
    void eightBitSamplesGoAsSixteen()
    {
        QVERIFY(writeFile(input_, plainWave(Format{1, 1, 44100, 8}, QByteArray("\x80\x81\x7f\x00\xff", 5))));
        encode(*host_, input_, output_);
        // Little-endian pairs: 0x80 is silence and gives 0, 0x81 gives 0x0100, 0x7f gives -256 or
        // 0xFF00, 0x00 gives -32768 or 0x8000, and 0xff gives 127 * 256 or 0x7F00.
        QCOMPARE(readFile(output_), QByteArray("\x00\x00\x00\x01\x00\xff\x00\x80\x00\x7f", 10) + Flush);
        QCOMPARE(host_->events.last(), Done);
    }

    // Real files carry other chunks before the samples and streaming writers leave the
    // size at 0xFFFFFFFF; reading the 8 bytes at offset 36 as the data chunk encoded
    // chunk headers as sound, or nothing, and reported "Done.".
    void samplesComeFromTheDataChunk_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("pcm");
        const QByteArray pcm = patternPcm(2 * 2304 + 100);
        const QByteArray fmt = riffAndFormat(stereo(), 0);
        QTest::newRow("plain") << fmt + chunk("data", uint32_t(pcm.size())) + pcm << pcm;
        // The declared gigabyte runs past the end of the file, so the samples end where the file
        // does. The percents have to follow that real length too, or the last progress would not
        // be 100.
        QTest::newRow("size beyond the end") << fmt + chunk("data", 1 << 30) + pcm << pcm;
        QTest::newRow("size 0xFFFFFFFF") << plainWave(stereo(), pcm, 0xFFFFFFFF) << pcm;
        // Read as a signed 32-bit number this size would be negative, so the row needs it handled
        // as unsigned or in a wider type.
        QTest::newRow("size with its top bit set") << fmt + chunk("data", 0x80000000) + pcm << pcm;
        QTest::newRow("shorter size: the rest is not sound")
            << fmt + chunk("data", 1000) + pcm << pcm.left(1000);
        // The 26 bytes are "INFO" (4), the header of ISFT (8), its 13 characters and 1 byte of
        // padding. The data chunk then starts at an even offset.
        QTest::newRow("LIST before data")
            << fmt + chunk("LIST", 26) + "INFO" + chunk("ISFT", 13) + "Lavf59.27.100" + QByteArray(1, '\0')
                   + chunk("data", uint32_t(pcm.size())) + pcm
            << pcm;
        // RIFF chunks start at even offsets and the padding byte is not part of the declared 3. A
        // reader that skipped just 3 bytes would look for the next chunk header one byte too
        // early.
        QTest::newRow("odd JUNK chunk, padded, then data of size 0xFFFFFFFF")
            << fmt + chunk("JUNK", 3) + "JJJ" + QByteArray(1, '\0') + chunk("data", 0xFFFFFFFF) + pcm << pcm;
    }
    void samplesComeFromTheDataChunk()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, pcm);
        QVERIFY(writeFile(input_, file));
        BatchTotalBytes = pcm.size();
        encode(*host_, input_, output_);
        QCOMPARE(readFile(output_), pcm + Flush);
        QCOMPARE(BatchDoneBytes, int64_t(pcm.size()));
        QCOMPARE(host_->events.last(), Done);
        QCOMPARE(host_->progress().last(), QStringLiteral("progress 100 100"));
    }

    // Share modes are advisory here: a program that takes no lock can still shorten the
    // input while it is encoded. Counting on the measured length then looped for ever;
    // the file ends where its samples end, flushed and closed, and is reported, not done.
    void inputShortenedWhileEncoding()
    {
        control_->setChunkSamples(8);
        const QByteArray pcm = patternPcm(48);
        QVERIFY(writeFile(input_, plainWave(stereo(), pcm)));
        BatchTotalBytes = 48;
        // Runs after the first chunk of 16 bytes. The file is then cut to its 44-byte header and
        // 20 bytes of samples, which leaves 4 bytes to read.
        host_->onPump = [this](int pump) {
            if (pump == 1)
                QFile::resize(input_, 44 + 20);
        };
        encode(*host_, input_, output_);
        // The second chunk brings the count to 20 of the 48 bytes measured at the start, which is
        // 41.7 and rounds to 42. The percent stays relative to that length and does not jump to
        // 100.
        QCOMPARE(host_->progress(), QStringList({"progress 33 33", "progress 42 42"}));
        QCOMPARE(readFile(output_), pcm.left(20) + Flush);
        verifyFailure(host_->outcome,
                      input_ + QStringLiteral(":\rThe samples end early: the file is damaged or was cut."));
        // The last abort check and the "Done." are missing: once the samples are known to end
        // early, the file is closed and reported as failed.
        QCOMPARE(host_->events.mid(host_->events.size() - 2), QStringList({Flushing, Closing}));
        QCOMPARE(QByteArray(control_->calls()).count("beCloseStream"), 1);
    }

    // A library that reports more bytes than its buffer holds gets no more than the
    // buffer written, instead of memory beyond it.
    void overstatedByteCountsStayInsideTheBuffer()
    {
        control_->setChunkSamples(8);  // a buffer of 16 + 256 bytes
        control_->overstateOutput(100000);
        QVERIFY(writeFile(input_, plainWave(stereo(), patternPcm(32))));
        encode(*host_, input_, output_);
        // The 32 bytes of PCM make two chunks, and the flush is the third write. Each is held to
        // 273 bytes instead of the 100000 claimed, 819 in all.
        QCOMPARE(readFile(output_).size(), 3 * (16 + 256 + 1));
        QCOMPARE(host_->events.last(), Done);
    }

private:
    // Lives as long as the test object, because XDG_CONFIG_HOME points into it for the whole run.
    QTemporaryDir config_;
    // Made in initTestCase() and released in cleanupTestCase(). It is a pointer so that the
    // release can come before the library is unloaded.
    std::unique_ptr<TestEncoderControl> control_;
    std::unique_ptr<QTemporaryDir> dir_;
    // Holds the outcome that encode() returns by reference, so such a reference is good until
    // init() puts a new host here for the next test or row.
    std::unique_ptr<TestHost> host_;
    // Only a path: each test writes the file it needs, and inputCannotBeOpened() relies on there
    // being none.
    QString input_;
    QString output_;
};

// The tests run on a QCoreApplication, so they need no display. The moc output has to be included
// after it because the class with Q_OBJECT is declared in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestEncodeFile)
#include "tst_encoder_encodefile.moc"
