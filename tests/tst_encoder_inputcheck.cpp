// The check made when a file is added to the input list, on files made by real writers
// (sox, ffmpeg, flac, opusenc, lame) from a WAVE file the test writes: every kind the
// reader takes, the rates and depths that a library with wide samples and an old one
// take, the refusals in their order, and the file's share mode.
#include "checkinputfile.h"
#include "file.h"
#include "messageboxrecorder.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace wavefixture;

Q_DECLARE_METATYPE(InputCheck)

namespace {

const QString Invalid = QStringLiteral("Invalid wave file.");
const QString Channels = QStringLiteral("Unsupported wave format.(has to be PCM, Mono or Stereo)");
const QString WideRate = QStringLiteral("Unsupported sample rate. (has to be 8kHz to 192kHz)");
const QString OldRate = QStringLiteral("Unsupported sample rate. (the encoder library takes 32kHz/44kHz/48kHz only)");
const QString OldDepth = QStringLiteral("Unsupported sample format. (the encoder library takes up to 16bit; "
                                        "24bit, 32bit and float samples need a newer BLADEENC.DLL)");

// A tenth of a second of 16-bit stereo at 44100 per second, with the usual 44-byte header.
QByteArray SourceWave()
{
    return plainWave(Format{}, sinePcm(2, 44100, 4410));
}

}  // namespace

class TestInputCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString source_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        source_ = dir_.filePath(QStringLiteral("source.wav"));
        QVERIFY(writeFile(source_, SourceWave()));
    }

    // Each file checked for a library with wide samples and for an old one that takes
    // 16 bits or less at 32, 44.1 or 48 kHz.
    void kinds_data()
    {
        QTest::addColumn<QStringList>("command");  // writes {out} from {src}; empty: the bytes
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("file");
        QTest::addColumn<InputCheck>("wide");
        QTest::addColumn<QString>("wideText");
        QTest::addColumn<InputCheck>("old");
        QTest::addColumn<QString>("oldText");

        const auto sox = [](const QStringList &out, const QStringList &effects = {}) {
            return QStringList{"sox", "{src}"} + out + QStringList{"{out}"} + effects;
        };
        const auto ffmpeg = [](const QStringList &out) {
            return QStringList{"ffmpeg", "-v", "error", "-y", "-i", "{src}"} + out + QStringList{"{out}"};
        };
        const QByteArray none;
        const QString ok;
        const InputCheck accepted = InputCheck::Accepted;

        QTest::newRow("WAVE 16-bit") << QStringList() << SourceWave() << "s16.wav" << accepted << ok << accepted
                                     << ok;
        QTest::newRow("WAVE 24-bit extensible")
            << sox({"-b", "24", "-t", "wav"}) << none << "s24x.wav" << accepted << ok << InputCheck::TooDeep
            << OldDepth;
        QTest::newRow("WAVE 32-bit float")
            << sox({"-e", "floating-point", "-b", "32", "-t", "wav"}) << none << "f32.wav" << accepted << ok
            << InputCheck::TooDeep << OldDepth;
        QTest::newRow("WAVE 8-bit at 48 kHz")
            << sox({"-b", "8", "-e", "unsigned-integer", "-r", "48000", "-t", "wav"}) << none << "u8.wav"
            << accepted << ok << accepted << ok;
        QTest::newRow("WAVE A-law at 8 kHz")
            << sox({"-e", "a-law", "-r", "8000", "-c", "1", "-t", "wav"}) << none << "alaw.wav" << accepted << ok
            << InputCheck::RateNotTaken << OldRate;
        QTest::newRow("WAVE IMA ADPCM at 32 kHz")
            << sox({"-e", "ima-adpcm", "-r", "32000", "-t", "wav"}) << none << "ima.wav" << accepted << ok
            << accepted << ok;
        QTest::newRow("RF64") << ffmpeg({"-c:a", "pcm_s16le", "-rf64", "always"}) << none << "rf64.wav" << accepted
                              << ok << accepted << ok;
        QTest::newRow("Wave64 at 22.05 kHz")
            << sox({"-r", "22050", "-t", "w64"}) << none << "s16.w64" << accepted << ok << InputCheck::RateNotTaken
            << OldRate;
        QTest::newRow("AIFF at 32 kHz") << sox({"-r", "32000", "-t", "aiff"}) << none << "s16.aiff" << accepted
                                        << ok << accepted << ok;
        QTest::newRow("AIFF-C 24-bit at 48 kHz")
            << sox({"-b", "24", "-r", "48000", "-t", "aifc"}) << none << "s24.aifc" << accepted << ok
            << InputCheck::TooDeep << OldDepth;
        QTest::newRow("FLAC 16-bit") << QStringList{"flac", "-s", "-f", "{src}", "-o", "{out}"} << none
                                     << "s16.flac" << accepted << ok << accepted << ok;
        // Rate before depth: the old library is told about the rate.
        QTest::newRow("FLAC 24-bit at 96 kHz")
            << sox({"-b", "24", "-r", "96000", "-t", "flac"}) << none << "s24.flac" << accepted << ok
            << InputCheck::RateNotTaken << OldRate;
        QTest::newRow("Ogg Vorbis") << sox({"-t", "ogg"}) << none << "vorbis.ogg" << accepted << ok
                                    << InputCheck::TooDeep << OldDepth;
        QTest::newRow("Ogg Opus") << QStringList{"opusenc", "--quiet", "{src}", "{out}"} << none << "s.opus"
                                  << accepted << ok << InputCheck::TooDeep << OldDepth;
        QTest::newRow("CAF") << ffmpeg({"-c:a", "pcm_s16le", "-f", "caf"}) << none << "s16.caf" << accepted << ok
                             << accepted << ok;
        QTest::newRow("WAVE at 192 kHz") << sox({"-r", "192000", "-t", "wav"}) << none << "192k.wav" << accepted
                                         << ok << InputCheck::RateNotTaken << OldRate;
        QTest::newRow("WAVE at 4 kHz") << sox({"-r", "4000", "-t", "wav"}) << none << "4k.wav"
                                       << InputCheck::RateNotTaken << WideRate << InputCheck::RateNotTaken
                                       << OldRate;
        QTest::newRow("3 channels") << sox({"-t", "wav"}, {"remix", "1", "2", "1"}) << none << "three.wav"
                                    << InputCheck::UnsupportedChannels << Channels
                                    << InputCheck::UnsupportedChannels << Channels;
        // Channels before rate and depth.
        QTest::newRow("3 channels, 24-bit at 4 kHz")
            << sox({"-b", "24", "-r", "4000", "-t", "wav"}, {"remix", "1", "2", "1"}) << none << "three4k.wav"
            << InputCheck::UnsupportedChannels << Channels << InputCheck::UnsupportedChannels << Channels;
        QTest::newRow("GSM 6.10 in WAVE, an encoding not taken")
            << sox({"-e", "gsm-full-rate", "-r", "8000", "-c", "1", "-t", "wav"}) << none << "gsm.wav"
            << InputCheck::NotAudio << Invalid << InputCheck::NotAudio << Invalid;
        QTest::newRow("MP3") << QStringList{"lame", "--quiet", "{src}", "{out}"} << none << "song.mp3"
                             << InputCheck::NotAudio << Invalid << InputCheck::NotAudio << Invalid;
        QTest::newRow("text") << QStringList() << QByteArray("Just some text, and no sound in it at all.\n")
                              << "notes.wav" << InputCheck::NotAudio << Invalid << InputCheck::NotAudio << Invalid;
        QTest::newRow("big-endian RIFX") << QStringList() << QByteArray("RIFX") + QByteArray(60, '\0') << "rifx.wav"
                                         << InputCheck::NotAudio << Invalid << InputCheck::NotAudio << Invalid;
        QTest::newRow("WAVE header of 36 bytes, no samples")
            << QStringList() << SourceWave().left(36) << "header.wav" << InputCheck::NotAudio << Invalid
            << InputCheck::NotAudio << Invalid;
        // Under 36 bytes: refused without a word, whatever the bytes are.
        QTest::newRow("35 bytes of a WAVE file") << QStringList() << SourceWave().left(35) << "short.wav"
                                                 << InputCheck::TooShort << ok << InputCheck::TooShort << ok;
        QTest::newRow("empty") << QStringList() << QByteArray() << "empty.wav" << InputCheck::TooShort << ok
                               << InputCheck::TooShort << ok;
    }
    void kinds()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, file);
        QFETCH(InputCheck, wide);
        QFETCH(QString, wideText);
        QFETCH(InputCheck, old);
        QFETCH(QString, oldText);

        const QString path = dir_.filePath(file);
        if (command.isEmpty()) {
            QVERIFY(writeFile(path, bytes));
        } else {
            command.replaceInStrings(QStringLiteral("{src}"), source_).replaceInStrings(QStringLiteral("{out}"), path);
            QCOMPARE(spawn::run(command.first(), command.mid(1)), 0);
        }
        platform::MessageBoxRecorder boxes;

        const InputFileCheck wideCheck = CheckInputFile(path, EncoderLimits{true});
        QCOMPARE(wideCheck.Verdict, wide);
        QCOMPARE(wideCheck.WarningText, wideText);
        QCOMPARE(wideCheck.Accepted(), wide == InputCheck::Accepted);
        const InputFileCheck oldCheck = CheckInputFile(path, EncoderLimits{false});
        QCOMPARE(oldCheck.Verdict, old);
        QCOMPARE(oldCheck.WarningText, oldText);

        // The warning is the caller's to show; the file is closed by then.
        QCOMPARE(boxes.boxes.size(), 0);
        platform::File::open(path, platform::Access::ReadWrite, platform::Share::Exclusive);
    }

    void openErrorReachesCaller()
    {
        const QString missing = dir_.filePath(QStringLiteral("missing.wav"));
        platform::MessageBoxRecorder boxes;
        QVERIFY_THROWS_EXCEPTION(platform::FileError, CheckInputFile(missing, EncoderLimits{}));
        QCOMPARE(boxes.boxes.size(), 0);

        // Others may read the file while it is checked, but no one may be writing it.
        const QString path = dir_.filePath(QStringLiteral("held.wav"));
        QVERIFY(writeFile(path, SourceWave()));
        {
            platform::File reader = platform::File::open(path, platform::Access::Read, platform::Share::DenyWrite);
            QVERIFY(CheckInputFile(path, EncoderLimits{}).Accepted());
        }
        platform::File writer = platform::File::open(path, platform::Access::ReadWrite, platform::Share::Exclusive);
        try {
            CheckInputFile(path, EncoderLimits{});
            QFAIL("no error for a file held open for writing");
        } catch (const platform::FileError &e) {
            QCOMPARE(e.path(), path);
        }
    }
};

QTEST_GUILESS_MAIN(TestInputCheck)
#include "tst_encoder_inputcheck.moc"
