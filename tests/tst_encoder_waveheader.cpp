// The WAVE header record, its acceptance tests and the search for the data chunk.
#include "testencoder/wavefixture.h"
#include "waveheader.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace wavefixture;

// Feeds small hand-built WAVE records and files to the header code and compares what comes back.
// Each starts from the 36-byte RIFF and format record: parse splits it into fields,
// CheckWaveHeader gives one verdict on it, and FindDataChunk searches behind it through a callback
// that hands out up to 8 bytes at an offset. Qt Test runs initTestCase first, and runs a slot once
// per row where a function of the same name ending in _data exists.
Q_DECLARE_METATYPE(WaveCheck)

namespace {

// The 36-byte record with single fields replaced.
QByteArray header(const Format &f, const char *riff = "RIFF", const char *wave = "WAVE")
{
    // The 1000 becomes RiffSize. The identifiers must have four characters, since a replacement of
    // another length would shift every field behind it.
    QByteArray b = riffAndFormat(f, 1000);
    b.replace(0, 4, riff);
    b.replace(8, 4, wave);
    return b;
}

Format format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    return Format{tag, channels, rate, bits};
}

// Reads a file held as bytes, as FindDataChunk asks for it.
ChunkHeaderReader readerOf(const QByteArray &file)
{
    // The lambda keeps its own copy of the bytes, so it stays valid after the argument is gone.
    // Near the end mid() returns fewer than 8 bytes and beyond it none, which is how a search
    // learns that the file is over.
    return [file](int64_t offset) { return offset < 0 ? QByteArray() : file.mid(int(offset), 8); };
}

}  // namespace

class TestWaveHeader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    void parsesFieldsLittleEndian()
    {
        QByteArray b = riffAndFormat(format(1, 2, 44100, 16), 0x01020304);
        // These bytes disagree with the format: 44100 Hz at 4 bytes a frame would give 176400.
        // Getting 0x44332211 back shows that the field is read from offset 28, lowest byte first,
        // and not worked out.
        b.replace(28, 4, QByteArray("\x11\x22\x33\x44", 4));
        b.replace(32, 2, QByteArray("\x55\x66", 2));
        const std::optional<TWaveHeader> h = TWaveHeader::parse(b);
        QVERIFY(h);
        QCOMPARE(h->RiffId, QByteArray("RIFF"));
        QCOMPARE(h->RiffSize, 0x01020304u);
        QCOMPARE(h->WaveId, QByteArray("WAVE"));
        QCOMPARE(h->FmtId, QByteArray("fmt "));
        QCOMPARE(h->FmtSize, 16u);
        QCOMPARE(h->FormatTag, uint16_t(1));
        QCOMPARE(h->Channels, uint16_t(2));
        QCOMPARE(h->SampleRate, 44100u);
        QCOMPARE(h->BytesPerSec, 0x44332211u);
        QCOMPARE(h->BlockAlign, uint16_t(0x6655));
        QCOMPARE(h->BitsPerSample, uint16_t(16));
        QVERIFY(!TWaveHeader::parse(b.left(35)));

        const std::optional<TChunkHeader> c = TChunkHeader::parse(QByteArray("data\xff\xff\xff\xff", 8));
        QVERIFY(c);
        QCOMPARE(c->ChunkId, QByteArray("data"));
        QCOMPARE(c->ChunkSize, 0xFFFFFFFFu);  // unsigned: streaming writers mean "to the end"
        QVERIFY(!TChunkHeader::parse("data\0\0\0"));
    }

    void acceptanceTests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<WaveCheck>("expected");
        const Format ok = format(1, 2, 44100, 16);
        QTest::newRow("stereo 44100") << header(ok) << WaveCheck::Accepted;
        QTest::newRow("mono 32000") << header(format(1, 1, 32000, 16)) << WaveCheck::Accepted;
        QTest::newRow("stereo 48000") << header(format(1, 2, 48000, 16)) << WaveCheck::Accepted;
        QTest::newRow("empty") << QByteArray() << WaveCheck::HeaderTooShort;
        QTest::newRow("35 bytes") << header(ok).left(35) << WaveCheck::HeaderTooShort;
        // Two reasons for refusal in one record: the length is tested before the identifiers, so
        // HeaderTooShort wins.
        QTest::newRow("35 bytes, not RIFF") << header(ok, "JUNK").left(35) << WaveCheck::HeaderTooShort;
        QTest::newRow("riff lower case") << header(ok, "riff") << WaveCheck::NotRiffWave;
        QTest::newRow("RIFX") << header(ok, "RIFX") << WaveCheck::NotRiffWave;
        QTest::newRow("wave lower case") << header(ok, "RIFF", "wave") << WaveCheck::NotRiffWave;
        QTest::newRow("float") << header(format(3, 2, 44100, 32)) << WaveCheck::NotPcmMonoStereo;
        QTest::newRow("extensible") << header(format(65534, 2, 44100, 16)) << WaveCheck::NotPcmMonoStereo;
        QTest::newRow("0 channels") << header(format(1, 0, 44100, 16)) << WaveCheck::NotPcmMonoStereo;
        QTest::newRow("3 channels") << header(format(1, 3, 44100, 16)) << WaveCheck::NotPcmMonoStereo;
        // The channels are judged before the bit depth, so this row does not end as
        // NotSupportedRate like the 8-bit stereo one below.
        QTest::newRow("8 bit, 3 channels") << header(format(1, 3, 44100, 8)) << WaveCheck::NotPcmMonoStereo;
        QTest::newRow("8 bit") << header(format(1, 2, 44100, 8)) << WaveCheck::NotSupportedRate;
        QTest::newRow("24 bit") << header(format(1, 2, 48000, 24)) << WaveCheck::NotSupportedRate;
        QTest::newRow("22050") << header(format(1, 2, 22050, 16)) << WaveCheck::NotSupportedRate;
        QTest::newRow("44101") << header(format(1, 1, 44101, 16)) << WaveCheck::NotSupportedRate;
        // Offset 4 is RiffSize. The six zeros from offset 28 cover BytesPerSec and BlockAlign and
        // stop just before BitsPerSample at 34, which has to stay 16 for the record to be
        // accepted.
        QByteArray oddFields = header(ok);
        oddFields.replace(4, 4, QByteArray(4, '\x7f'));
        oddFields.replace(28, 6, QByteArray(6, '\0'));
        QTest::newRow("RiffSize, BytesPerSec, BlockAlign ignored") << oddFields << WaveCheck::Accepted;
    }
    void acceptanceTests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(WaveCheck, expected);
        QCOMPARE(CheckWaveHeader(bytes), expected);
    }

    void findDataChunk_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("offset");  // -1: none found
        QTest::addColumn<qint64>("length");
        const QByteArray fmt = riffAndFormat(Format{}, 0);
        const QByteArray pcm = patternPcm(100);

        QTest::newRow("plain") << fmt + chunk("data", 100) + pcm << qint64(44) << qint64(100);
        QTest::newRow("plain, size beyond the end") << fmt + chunk("data", 1000) + pcm << qint64(44) << qint64(100);
        QTest::newRow("plain, size 0xFFFFFFFF") << fmt + chunk("data", 0xFFFFFFFF) + pcm << qint64(44) << qint64(100);
        QTest::newRow("plain, size shorter") << fmt + chunk("data", 10) + pcm << qint64(44) << qint64(10);
        // An empty data chunk still counts as found: length 0 comes with a real offset, unlike the
        // rows with -1.
        QTest::newRow("plain, empty") << fmt + chunk("data", 0) << qint64(44) << qint64(0);
        // The LIST chunk ends at 36 + 8 + 26 = 70, and the data chunk's own header puts the
        // samples at 78.
        QTest::newRow("LIST before data")
            << fmt + chunk("LIST", 26) + QByteArray(26, 'L') + chunk("data", 100) + pcm << qint64(78) << qint64(100);
        // The size says 3, but the next chunk starts at an even offset: 47 becomes 48, and 8 more
        // give 56.
        QTest::newRow("odd chunk is padded")
            << fmt + chunk("fact", 3) + QByteArray(4, 'F') + chunk("data", 100) + pcm << qint64(56) << qint64(100);
        QTest::newRow("two chunks before data")
            << fmt + chunk("fact", 4) + QByteArray(4, 'F') + chunk("LIST", 2) + "ab" + chunk("data", 0xFFFFFFFF) + pcm
            << qint64(66) << qint64(100);
        QByteArray longFmt = fmt;
        // Byte 16 is the low byte of FmtSize. The search has to start at 20 + 18 = 38 instead of
        // 36, so the samples lie at 46.
        longFmt[16] = 18;  // a format chunk of 18 bytes (with cbSize)
        QTest::newRow("format chunk of 18 bytes")
            << longFmt + QByteArray(2, '\0') + chunk("data", 100) + pcm << qint64(46) << qint64(100);
        QTest::newRow("DATA is not data") << fmt + chunk("DATA", 100) + pcm << qint64(-1) << qint64(0);
        QTest::newRow("no data chunk") << fmt + chunk("LIST", 4) + "abcd" << qint64(-1) << qint64(0);
        // Skipping this chunk leads to 36 + 8 + 1000 = 1044 in a file of 144 bytes, so the search
        // ends without a result.
        QTest::newRow("chunk runs past the end") << fmt + chunk("LIST", 1000) + pcm << qint64(-1) << qint64(0);
        QTest::newRow("ends inside the chunk header") << fmt + "dat" << qint64(-1) << qint64(0);
        QTest::newRow("ends after the record") << fmt << qint64(-1) << qint64(0);
    }
    void findDataChunk()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        // The parsed record is dereferenced unchecked, so every row must begin with a complete
        // 36-byte record.
        const std::optional<TDataChunk> data = FindDataChunk(*TWaveHeader::parse(file), file.size(), readerOf(file));
        QCOMPARE(data.has_value(), offset >= 0);
        if (data) {
            QCOMPARE(data->Offset, offset);
            QCOMPARE(data->Length, length);
        }
    }

private:
    QTemporaryDir config_;
};

QTEST_GUILESS_MAIN(TestWaveHeader)
#include "tst_encoder_waveheader.moc"
