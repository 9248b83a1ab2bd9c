// The check made when a file is added to the input list, on the recordings of the
// catalogue (support/recordings.h): every kind the reader takes, the rates and depths
// that a library with wide samples and an old one take, the refusals in their order, and
// the file's share mode.
#include "checkinputfile.h"
#include "file.h"
#include "messageboxrecorder.h"
#include "recordings.h"
#include "testencoder/wavefixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace wavefixture;
using recordings::Recording;

Q_DECLARE_METATYPE(InputCheck)

namespace {

// A tenth of a second of 16-bit stereo at 44100 per second, with the usual 44-byte header.
QByteArray SourceWave()
{
    return plainWave(Format{}, sinePcm(2, 44100, 4410));
}

// The verdict that the catalogue names.
InputCheck Named(const QString &name)
{
    static const QHash<QString, InputCheck> verdicts{
        {"Accepted", InputCheck::Accepted},
        {"TooShort", InputCheck::TooShort},
        {"NotAudio", InputCheck::NotAudio},
        {"UnsupportedChannels", InputCheck::UnsupportedChannels},
        {"RateNotTaken", InputCheck::RateNotTaken},
        {"TooDeep", InputCheck::TooDeep},
    };
    if (!verdicts.contains(name))
        qFatal("no verdict named %s", qPrintable(name));
    return verdicts.value(name);
}

}  // namespace

class TestInputCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
    }

    // Each file checked for a library with wide samples and for an old one that takes
    // 16 bits or less at 32, 44.1 or 48 kHz: the catalogue's recordings, a tenth of a
    // second long, and the start of a WAVE file.
    void kinds_data()
    {
        QTest::addColumn<Recording>("recording");
        QTest::addColumn<InputCheck>("wide");
        QTest::addColumn<QString>("wideText");
        QTest::addColumn<InputCheck>("old");
        QTest::addColumn<QString>("oldText");

        // Under 36 bytes, a file is refused without a word, whatever the bytes are.
        const QList<Recording> cut{
            recordings::bytes("WAVE header of 36 bytes, no samples", "header.wav", SourceWave().left(36))
                .checkedAs({"NotAudio", recordings::Invalid, "NotAudio", recordings::Invalid}),
            recordings::bytes("35 bytes of a WAVE file", "short.wav", SourceWave().left(35))
                .checkedAs({"TooShort", QString(), "TooShort", QString()}),
        };
        for (const Recording &r : recordings::all() + cut)
            if (r.check)
                QTest::newRow(qPrintable(r.name)) << r << Named(r.check->wide) << r.check->wideText
                                                  << Named(r.check->old) << r.check->oldText;
    }
    void kinds()
    {
        QFETCH(Recording, recording);
        QFETCH(InputCheck, wide);
        QFETCH(QString, wideText);
        QFETCH(InputCheck, old);
        QFETCH(QString, oldText);

        const QString path = recordings::make(recording, dir_.path(), recording.raw.rate / 10);
        QVERIFY(!path.isEmpty());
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
