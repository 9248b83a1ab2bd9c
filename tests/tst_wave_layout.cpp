// The WAVE record and chunk headers read from bytes: every field at its offset,
// little-endian and unsigned (values with the top bit set stay large), and inputs one
// byte short of a whole record or chunk header.
#include "wavelayout.h"

#include <QtTest>

namespace {

// Writes the low `width` bytes of `value`, lowest first: 0x8000AC44 becomes 44 AC 00 80. The array
// must already reach offset + width.
void putLe(QByteArray &bytes, int offset, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char(value >> (8 * i) & 0xff);
}

}  // namespace

class TestWaveLayout : public QObject {
    Q_OBJECT

private slots:
    void recordFields()
    {
        // Four bytes longer than the record, so the test also shows that extra input is accepted
        // and ignored.
        QByteArray bytes(WaveHeaderSize + 4, '\0');
        bytes.replace(0, 4, "RIFF");
        putLe(bytes, 4, 0xFFFFFFFEu, 4);
        bytes.replace(8, 4, "WAVE");
        bytes.replace(12, 4, "fmt ");
        putLe(bytes, 16, 0x80000012u, 4);
        // As a signed 16-bit number this would be -2; the comparison below holds only if the field
        // is read as unsigned.
        putLe(bytes, 20, 0xFFFE, 2);
        // The two bytes differ, so reading them in the wrong order would give 0x0201.
        putLe(bytes, 22, 0x0102, 2);
        putLe(bytes, 24, 0x8000AC44u, 4);
        putLe(bytes, 28, 0x01020304u, 4);
        putLe(bytes, 32, 0xA0B0, 2);
        putLe(bytes, 34, 0x8010, 2);
        bytes.replace(36, 4, "data");  // after the record: not read

        const std::optional<TWaveHeader> h = TWaveHeader::parse(bytes);
        QVERIFY(h);
        QCOMPARE(h->RiffId, QByteArray("RIFF"));
        QCOMPARE(h->RiffSize, 0xFFFFFFFEu);
        QCOMPARE(h->WaveId, QByteArray("WAVE"));
        QCOMPARE(h->FmtId, QByteArray("fmt "));
        QCOMPARE(h->FmtSize, 0x80000012u);
        QCOMPARE(h->FormatTag, uint16_t(0xFFFE));
        QCOMPARE(h->Channels, uint16_t(0x0102));
        QCOMPARE(h->SampleRate, 0x8000AC44u);
        QCOMPARE(h->BytesPerSec, 0x01020304u);
        QCOMPARE(h->BlockAlign, uint16_t(0xA0B0));
        QCOMPARE(h->BitsPerSample, uint16_t(0x8010));
        QCOMPARE(ReadLe16(bytes, waveoffset::Channels), uint16_t(0x0102));
        QCOMPARE(ReadLe32(bytes, waveoffset::SampleRate), 0x8000AC44u);

        // The limit is exact: 36 bytes parse, 35 do not, and an empty array gives none rather than
        // being read.
        QVERIFY(TWaveHeader::parse(bytes.left(WaveHeaderSize)));
        QVERIFY(!TWaveHeader::parse(bytes.left(WaveHeaderSize - 1)));
        QVERIFY(!TWaveHeader::parse(QByteArray()));
    }

    void chunkHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<uint32_t>("size");
        // 0x10 + 0x27 * 256 = 16 + 9984 = 10000.
        QTest::newRow("data") << QByteArray("data\x10\x27\0\0", 8) << true << 10000u;
        QTest::newRow("streamed size") << QByteArray("data\xff\xff\xff\xff", 8) << true << 0xFFFFFFFFu;
        // The size is not compared in this row, as there is no header to read it from.
        QTest::newRow("one byte short") << QByteArray("data\x10\x27\0", 7) << false << 0u;
    }
    void chunkHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(uint32_t, size);
        const std::optional<TChunkHeader> chunk = TChunkHeader::parse(bytes);
        QCOMPARE(chunk.has_value(), whole);
        // Dereferencing an empty optional is undefined, so the fields are looked at only when
        // there is a header.
        if (chunk) {
            QCOMPARE(chunk->ChunkId, QByteArray("data"));
            QCOMPARE(chunk->ChunkSize, size);
        }
    }
};

// No application object is created; the tests work on bytes in memory alone.
QTEST_APPLESS_MAIN(TestWaveLayout)
#include "tst_wave_layout.moc"
