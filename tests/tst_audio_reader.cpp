// The audio reader on the recordings of the catalogue (support/recordings.h), made by
// real writers from generated samples, each decoder's in turn: each container and
// encoding the program takes, with its info and its samples read back (exactly for the
// lossless kinds, close for the lossy ones), float levels kept as they are, and the files
// it refuses.
#include "audioreader.h"
#include "file.h"
#include "recordings.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QtTest>
#include <cmath>
#include <vector>

using audio::AudioReader;
using audio::Container;
using audio::SampleKind;
using audio::Verdict;
using recordings::Recording;
using namespace wavefixture;

Q_DECLARE_METATYPE(audio::Container)
Q_DECLARE_METATYPE(audio::Verdict)

namespace {

constexpr int Frames = 9000;

// Reads the whole file in a few pieces of either kind.
template <typename T>
std::vector<T> ReadAll(AudioReader &reader, int64_t (AudioReader::*read)(T *, int64_t))
{
    const int channels = reader.info().Channels;
    std::vector<T> out;
    std::vector<T> piece(size_t(1000 * channels));
    for (;;) {
        const int64_t n = (reader.*read)(piece.data(), 1000);
        if (n <= 0)
            break;
        out.insert(out.end(), piece.begin(), piece.begin() + n * channels);
    }
    return out;
}

// The energy of the difference against the energy of the signal.
double ErrorRatio(const std::vector<double> &expected, const std::vector<double> &got)
{
    double error = 0;
    double signal = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const double d = i < got.size() ? got[i] - expected[i] : expected[i];
        error += d * d;
        signal += expected[i] * expected[i];
    }
    return error / signal;
}

// A 16-bit stereo WAVE file at 44.1 kHz: the RIFF header, the format chunk, then `chunks`.
QByteArray WaveOf(const QByteArray &chunks)
{
    return riffAndFormat(Format{}, uint32_t(28 + chunks.size())) + chunks;
}

// A WAVE file whose LIST chunk of `listSize` holds `body`, with no data chunk after it.
QByteArray ListedWave(const QByteArray &body, uint32_t listSize)
{
    return WaveOf(chunk("LIST", listSize) + body);
}

// A row for each of `rows` that `use` takes, the decoders one after the other, each row
// named after the decoder that reads it ("gate" for a file that the container gate
// refuses before any decoder), so that every decoder's recordings run the same checks;
// `columns` adds the rest of a row.
template <class Use, class Columns>
void RowsByDecoder(const QList<Recording> &rows, Use use, Columns columns)
{
    QStringList decoders;
    for (const Recording &r : rows)
        if (use(r) && !decoders.contains(r.decoder))
            decoders << r.decoder;
    for (const QString &decoder : decoders)
        for (const Recording &r : rows)
            if (use(r) && r.decoder == decoder) {
                const QString by = decoder.isEmpty() ? QStringLiteral("gate") : decoder;
                columns(QTest::newRow(qPrintable(by + QStringLiteral(": ") + r.name)) << r, r);
            }
}

}  // namespace

class TestAudioReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const QString &name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // One row for each kind the reader opens, from the catalogue, with what the reader must
    // say about it. Frames -1: at least the frames written (ADPCM fills its last block).
    // Tolerance 0: the samples read are exactly the ones written; else the most error
    // energy allowed against the signal's.
    void kinds_data()
    {
        QTest::addColumn<Recording>("recording");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<Container>("container");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<bool>("floats");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("waveTag");  // the WAVE format tag the writer must have used
        QTest::addColumn<QString>("title");

        RowsByDecoder(
            recordings::all(), [](const Recording &r) { return r.reading.has_value(); },
            [](QTestData &row, const Recording &r) {
                const recordings::Reading &e = *r.reading;
                row << r.raw.rate << r.raw.channels << e.container << e.format << e.bits << e.floats
                    << qint64(e.wholeBlocks ? -1 : Frames) << e.tolerance << e.waveTag << e.title;
            });
    }

    void kinds()
    {
        QFETCH(Recording, recording);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(Container, container);
        QFETCH(QString, format);
        QFETCH(QString, bits);
        QFETCH(bool, floats);
        QFETCH(qint64, frames);
        QFETCH(double, tolerance);
        QFETCH(int, waveTag);
        QFETCH(QString, title);

        // The samples as written, as doubles at full scale 1.0.
        const std::vector<double> written = recordings::samples(recording.raw, Frames);
        const QString out = recordings::make(recording, dir_.path(), Frames);
        QVERIFY(!out.isEmpty());
        if (waveTag) {
            QFile wave(out);
            QVERIFY(wave.open(QIODevice::ReadOnly));
            const QByteArray head = wave.read(22);
            QCOMPARE(int(uchar(head[20]) | uchar(head[21]) << 8), waveTag);
        }

        AudioReader reader = AudioReader::open(out);
        QCOMPARE(reader.verdict(), Verdict::Opened);
        const audio::AudioInfo &info = reader.info();
        QCOMPARE(info.Kind, container);
        QCOMPARE(info.Format, format);
        QCOMPARE(info.SampleRate, rate);
        QCOMPARE(info.Channels, channels);
        QCOMPARE(info.Bits, bits);
        QCOMPARE(info.Samples, floats ? SampleKind::Float : SampleKind::Int32);
        if (frames >= 0)
            QCOMPARE(info.Frames, frames);
        else
            QVERIFY2(info.Frames >= Frames, qPrintable(QString::number(info.Frames)));
        QCOMPARE(reader.tags().Title, title);

        std::vector<double> got;
        if (floats) {
            const std::vector<float> samples = ReadAll(reader, &AudioReader::readFloat);
            got.assign(samples.begin(), samples.end());
        } else {
            const std::vector<int32_t> samples = ReadAll(reader, &AudioReader::readInt);
            for (int32_t v : samples)
                got.push_back(std::ldexp(v, -31));
        }
        QCOMPARE(qint64(got.size()), info.Frames * channels);
        QCOMPARE(reader.framesRead(), info.Frames);
        QCOMPARE(reader.decoderError(), QString());
        if (tolerance == 0) {
            got.resize(written.size());
            QCOMPARE(got, written);
        } else {
            const double ratio = ErrorRatio(written, got);
            QVERIFY2(ratio < tolerance, qPrintable(QString::number(ratio)));
        }
    }

    // A 24-bit value v reads as v << 8: two samples that differ in their lowest byte only
    // read apart by 256.
    void lowestByteOfTwentyFour()
    {
        const QString raw = path("pair.raw");
        const QString out = path("pair.wav");
        const auto at24 = [](int v) { return std::ldexp(v, -23); };
        QVERIFY(writeFile(raw, recordings::rawBytes({24, 44100, 1}, {at24(0x123456), at24(0x123457), at24(-0x123456),
                                                                     at24(-0x123457)})));
        QCOMPARE(spawn::run("sox", {"-t", "raw", "-e", "signed-integer", "-b", "24", "-L", "-r", "44100", "-c",
                                    "1", raw, "-t", "wav", out}),
                 0);
        AudioReader reader = AudioReader::open(out);
        QCOMPARE(reader.verdict(), Verdict::Opened);
        int32_t samples[5] = {};
        QCOMPARE(reader.readInt(samples, 5), qint64(4));
        QCOMPARE(samples[0], 0x12345600);
        QCOMPARE(samples[1], 0x12345700);
        QCOMPARE(samples[2], -0x12345600);
        QCOMPARE(samples[3], -0x12345700);
    }

    // Float samples keep their own level: a file at -20 dBFS reads at -20 dBFS, peaks
    // above full scale read above it, neither normalised nor clipped.
    void floatKeepsItsLevel_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<double>("gain");
        QTest::newRow("-20 dBFS, 32-bit") << "pcm_f32le" << 0.2;
        QTest::newRow("-20 dBFS, 64-bit") << "pcm_f64le" << 0.2;
        QTest::newRow("peaks at 1.5") << "pcm_f32le" << 3.0;
        QTest::newRow("peaks at 4, 64-bit") << "pcm_f64le" << 8.0;
    }

    void floatKeepsItsLevel()
    {
        QFETCH(QString, codec);
        QFETCH(double, gain);
        const QString raw = path("level.raw");
        const QString out = path("level-" + QString::number(gain) + codec + ".wav");
        std::vector<double> tone = recordings::samples({recordings::Float, 44100, 1}, Frames);
        for (double &v : tone)
            v *= gain;
        QVERIFY(writeFile(raw, recordings::rawBytes({recordings::Float, 44100, 1}, tone)));
        QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-y", "-f", "f32le", "-ar", "44100", "-ac", "1", "-i", raw,
                                       "-c:a", codec, out}),
                 0);
        AudioReader reader = AudioReader::open(out);
        QCOMPARE(reader.verdict(), Verdict::Opened);
        QCOMPARE(reader.info().Samples, SampleKind::Float);
        float peak = 0;
        for (float v : ReadAll(reader, &AudioReader::readFloat))
            peak = std::max(peak, std::abs(v));
        // The tone's peak is half the gain.
        const double expectedPeak = 0.5 * gain;
        QVERIFY2(std::abs(peak - expectedPeak) < 1e-3 * expectedPeak, qPrintable(QString::number(peak)));
        if (gain < 1)
            QVERIFY(std::abs(20 * std::log10(peak) - -20.0) < 0.01);
    }

    // Refusals: the outcome and the text the program shows.
    void refusals_data()
    {
        QTest::addColumn<Recording>("recording");
        QTest::addColumn<Verdict>("verdict");

        // Besides the catalogue's, two WAVE files that only this suite looks at, which
        // libsndfile refuses. A fuzzer's find: libsndfile 1.2 does not come back from opening
        // the first (GSM 6.10 samples, a fact chunk, then a LIST whose sub-chunks claim 4 GiB
        // each).
        QList<Recording> rows = recordings::all();
        for (Recording r : {
            recordings::bytes(
                "LIST sub-chunks reaching beyond the end", "list-beyond.wav",
                QByteArray::fromHex("52494646d000000057415645666d74201400000031000100401f0000590602004100000002004001"
                                    "6661637404000000580200004c4953548542ffffffffffffffffffffffffffffffffffffffffffff"
                                    "fffffffffffffffffffffffffffffffffffffffffffffffffff8ffffffffffffff"))
                .refusedAs(Verdict::NotDecodable),
            recordings::bytes("INFO sub-chunk reaching beyond the end", "info-beyond.wav",
                              ListedWave(QByteArray("INFO") + chunk("INAM", 0xFFFFFFF0) + "Song", 40))
                .refusedAs(Verdict::NotDecodable),
             }) {
            r.decoder = QStringLiteral("libsndfile");
            rows << r;
        }
        RowsByDecoder(
            rows, [](const Recording &r) { return r.refusal.has_value(); },
            [](QTestData &row, const Recording &r) { row << *r.refusal; });
    }

    // The look at the LIST chunks lets whole files through: sub-chunks padded to an even
    // size, a list after the samples, a data chunk whose size is not known.
    void wholeListsPass_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray list = infoList({{"INAM", "Song"}});
        const QByteArray samples(400, '\x11');
        QTest::newRow("before the data") << WaveOf(list + chunk("data", 400) + samples);
        QTest::newRow("after the data") << WaveOf(chunk("data", 400) + samples + list);
        QTest::newRow("data size not known") << WaveOf(list + chunk("data", 0xFFFFFFFF) + samples);
        QTest::newRow("empty list") << WaveOf(infoList({}) + chunk("data", 400) + samples);
    }
    void wholeListsPass()
    {
        QFETCH(QByteArray, file);
        const QString out = path("whole-list.wav");
        QVERIFY(writeFile(out, file));
        AudioReader reader = AudioReader::open(out);
        QVERIFY2(reader.isOpen(), qPrintable(reader.decoderError()));
        QCOMPARE(reader.info().Frames, qint64(100));
    }

    void refusals()
    {
        QFETCH(Recording, recording);
        QFETCH(Verdict, verdict);

        const QString out = recordings::make(recording, dir_.path(), Frames);
        QVERIFY(!out.isEmpty());

        AudioReader reader = AudioReader::open(out);
        QCOMPARE(reader.verdict(), verdict);
        QVERIFY(!reader.isOpen());
        int32_t ints[8];
        float floats[8];
        QCOMPARE(reader.readInt(ints, 1), qint64(0));
        QCOMPARE(reader.readFloat(floats, 1), qint64(0));
        if (verdict == Verdict::NotDecodable)
            QVERIFY(!reader.decoderError().isEmpty());
    }

    // A file cut short: a FLAC stream's header promises every frame and the reads stop
    // early, which framesRead() shows against info().Frames; a WAVE file's frames are
    // counted from what is there.
    void cutShort_data()
    {
        QTest::addColumn<Recording>("recording");  // 16-bit stereo
        QTest::addColumn<bool>("shortRead");
        QTest::newRow("FLAC") << recordings::named(QStringLiteral("FLAC 16-bit stereo 44100 by sox")) << true;
        QTest::newRow("WAVE") << recordings::named(QStringLiteral("WAVE 16-bit stereo 44100")) << false;
    }

    void cutShort()
    {
        QFETCH(Recording, recording);
        QFETCH(bool, shortRead);
        const QString out = recordings::make(recording, dir_.path(), Frames);
        QVERIFY(!out.isEmpty());
        QVERIFY(QFile::resize(out, QFileInfo(out).size() / 2));

        AudioReader reader = AudioReader::open(out);
        QCOMPARE(reader.verdict(), Verdict::Opened);
        const std::vector<int32_t> samples = ReadAll(reader, &AudioReader::readInt);
        QCOMPARE(qint64(samples.size()), reader.framesRead() * 2);
        QVERIFY(reader.framesRead() > Frames / 4);
        if (shortRead) {
            QCOMPARE(reader.info().Frames, qint64(Frames));
            QVERIFY(reader.framesRead() < Frames / 2 + 1000);
        } else {
            QCOMPARE(reader.framesRead(), reader.info().Frames);
        }
        // What was read is what was written, up to where the file ends (as full-scale
        // 32-bit integers).
        const std::vector<double> written = recordings::samples(recording.raw, Frames);
        for (size_t i = 0; i < samples.size(); ++i)
            QCOMPARE(samples[i], int32_t(std::ldexp(written[i], 31)));
    }

    // The gate on bytes alone: the markers at their places, the first Ogg packet found
    // after the page's segment table, nothing looked at past the first bytes.
    void gate_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Container>("container");

        const QByteArray size("\x24\0\0\0", 4);
        const QByteArray w64Riff("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\0\0", 16);
        const QByteArray w64Wave("wave\xf3\xac\xd3\x11\x8c\xd1\0\xc0\x4f\x8e\xdb\x8a", 16);
        // An Ogg page that begins a stream, with `segments` lacing values before its packet.
        const auto ogg = [](int segments, const QByteArray &packet, char flags = 0x02) {
            QByteArray page("OggS");
            page += '\0';
            page += flags;
            page += QByteArray(20, '\1');
            page += char(segments);
            page += QByteArray(segments, '\x1e');
            return page + packet + QByteArray(30, '\0');
        };
        QTest::newRow("WAVE") << "RIFF" + size + "WAVEfmt " << Container::Wave;
        QTest::newRow("RIFF, not WAVE") << "RIFF" + size + "RMIDdata" << Container::None;
        QTest::newRow("big-endian RIFX") << "RIFX" + size + "WAVEfmt " << Container::None;
        QTest::newRow("RF64") << "RF64" + QByteArray(4, '\xff') + "WAVEds64" << Container::Rf64;
        QTest::newRow("BW64") << "BW64" + QByteArray(4, '\xff') + "WAVEds64" << Container::Rf64;
        QTest::newRow("Wave64") << w64Riff + QByteArray(8, '\0') + w64Wave << Container::Wave64;
        QTest::newRow("Wave64, other form") << w64Riff + QByteArray(8, '\0') + w64Riff << Container::None;
        QTest::newRow("AIFF") << "FORM" + size + "AIFFCOMM" << Container::Aiff;
        QTest::newRow("AIFF-C") << "FORM" + size + "AIFCFVER" << Container::Aifc;
        QTest::newRow("IFF, not AIFF") << "FORM" + size + "8SVXVHDR" << Container::None;
        QTest::newRow("FLAC") << QByteArray("fLaC\0\0\0\x22") << Container::Flac;
        QTest::newRow("FLAC after ID3v2") << QByteArray("ID3\x04\0\0\0\0\0\0fLaC", 14) << Container::None;
        QTest::newRow("Ogg Vorbis") << ogg(1, "\x01vorbis") << Container::OggVorbis;
        QTest::newRow("Ogg Opus") << ogg(1, "OpusHead") << Container::OggOpus;
        QTest::newRow("Ogg Opus, 20 segments") << ogg(20, "OpusHead") << Container::OggOpus;
        QTest::newRow("Ogg Opus past the first bytes") << ogg(30, "OpusHead") << Container::None;
        QTest::newRow("Ogg, not the first page") << ogg(1, "OpusHead", 0) << Container::None;
        QTest::newRow("Ogg FLAC") << ogg(1, "\x7f" "FLAC") << Container::None;
        QTest::newRow("Ogg Speex") << ogg(1, "Speex   ") << Container::None;
        const QByteArray cafDesc = QByteArray("caff\0\x01\0\0desc", 12) + QByteArray(16, '\0');
        QTest::newRow("CAF") << cafDesc + "lpcm" << Container::Caf;
        QTest::newRow("CAF A-law") << cafDesc + "alaw" << Container::Caf;
        QTest::newRow("CAF µ-law") << cafDesc + "ulaw" << Container::Caf;
        QTest::newRow("CAF ALAC") << cafDesc + "alac" << Container::None;
        QTest::newRow("CAF, no description first") << QByteArray("caff\0\x01\0\0data", 12) + QByteArray(16, '\0') + "lpcm"
                                                   << Container::None;
        const auto ftyp = [](const QByteArray &major, const QByteArray &compatible, uint8_t boxSize) {
            return QByteArray(3, '\0') + char(boxSize) + "ftyp" + major + QByteArray(4, '\0') + compatible;
        };
        QTest::newRow("M4A") << ftyp("M4A ", "M4A mp42isom", 28) << Container::Mp4;
        QTest::newRow("MP4 video") << ftyp("isom", "isomiso2avc1mp41", 32) << Container::Mp4;
        QTest::newRow("QuickTime") << ftyp("qt  ", "qt  ", 20) << Container::Mp4;
        QTest::newRow("M4B, compatible brand only") << ftyp("XXXX", "M4B ", 20) << Container::Mp4;
        QTest::newRow("3GPP of a telephone") << ftyp("3gp6", "3gp63gp5", 24) << Container::Mp4;
        QTest::newRow("3GPP2") << ftyp("3g2a", "3g2a", 20) << Container::Mp4;
        QTest::newRow("ftyp of no brand taken (HEIF)") << ftyp("heic", "mif1heic", 24) << Container::None;
        QTest::newRow("ftyp box too short") << ftyp("M4A ", "", 12) << Container::None;
        QTest::newRow("ftyp, not at offset 4") << QByteArray("\0\0\0\x1c\0ftypM4A ") << Container::None;
        // MPEG audio: MPEG-1 layer III at 128 kbit/s, 44.1 kHz frames are 417 bytes.
        const auto frames = [](const QByteArray &header, int length, int count) {
            QByteArray bytes;
            for (int i = 0; i < count; ++i)
                bytes += header + QByteArray(length - header.size(), '\x11');
            return bytes;
        };
        const QByteArray layer3("\xff\xfb\x90\x64", 4);
        QTest::newRow("MP3, three frames") << frames(layer3, 417, 3) << Container::MpegAudio;
        QTest::newRow("MP3 frame alone") << QByteArray("\xff\xfb\x90\x64\0\0\0\0\0\0\0\0", 12) << Container::None;
        QTest::newRow("MP3, two frames then noise") << frames(layer3, 417, 2) + QByteArray(500, '\x5a')
                                                    << Container::None;
        QTest::newRow("MP3, frames of another rate follow")
            << frames(layer3, 417, 1) + frames(QByteArray("\xff\xfb\x94\x64", 4), 384, 2) << Container::None;
        QTest::newRow("MP2 at 48 kHz, 192 kbit/s") << frames(QByteArray("\xff\xfd\xa4\x04", 4), 576, 3)
                                                    << Container::MpegAudio;
        QTest::newRow("MPEG-2 layer III, 22.05 kHz, 64 kbit/s")
            << frames(QByteArray("\xff\xf3\x80\xc4", 4), 208, 3) << Container::MpegAudio;
        QTest::newRow("MP3, free format") << frames(QByteArray("\xff\xfb\x00\x64", 4), 417, 3) << Container::None;
        const auto id3 = [](int tagSize) {
            return QByteArray("ID3\x03\0\0", 6) + char((tagSize >> 21) & 0x7F) + char((tagSize >> 14) & 0x7F)
                   + char((tagSize >> 7) & 0x7F) + char(tagSize & 0x7F) + QByteArray(tagSize, 'T');
        };
        QTest::newRow("ID3v2, then an MP3 frame") << id3(100) + QByteArray(20, '\0') + layer3 << Container::MpegAudio;
        QTest::newRow("ID3v2 larger than the bytes looked at") << id3(100000) << Container::MpegAudio;
        QTest::newRow("ID3v2, then TrueAudio") << id3(50) + "TTA1" << Container::TrueAudio;
        QTest::newRow("ID3v2, then something else") << id3(50) + "fLaC" << Container::None;
        QTest::newRow("two ID3v2 tags, then an MP3 frame") << id3(100) + id3(60) + QByteArray(8, '\0') + layer3
                                                           << Container::MpegAudio;
        QTest::newRow("two ID3v2 tags, then something else") << id3(100) + id3(60) + "fLaC" << Container::None;
        QTest::newRow("ID3 with a size byte over 0x7F") << QByteArray("ID3\x03\0\0\x80\0\0\0", 10) + layer3
                                                         << Container::None;
        // ADTS: AAC LC at 44.1 kHz, stereo, frames of 300 bytes without CRC.
        const QByteArray adts("\xff\xf1\x50\x80\x25\x9f\xfc", 7);
        QTest::newRow("ADTS, three frames") << frames(adts, 300, 3) << Container::Adts;
        QTest::newRow("ADTS frame alone") << frames(adts, 300, 1) + QByteArray(700, '\x5a') << Container::None;
        QTest::newRow("WavPack") << QByteArray("wvpk\x20\0\0\0\x10\x04") << Container::WavPack;
        QTest::newRow("TrueAudio") << QByteArray("TTA1\x01\0\x02\0") << Container::TrueAudio;
        QTest::newRow("ASF") << QByteArray("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16)
                             << Container::Asf;
        const auto ebml = [](const QByteArray &docType) {
            return QByteArray("\x1a\x45\xdf\xa3\xa3\x42\x86\x81\x01\x42\x82", 11) + char(0x80 | docType.size())
                   + docType;
        };
        QTest::newRow("Matroska") << ebml("matroska") << Container::Matroska;
        QTest::newRow("WebM") << ebml("webm") << Container::WebM;
        QTest::newRow("EBML of another document type") << ebml("other") << Container::None;
        QTest::newRow("AVI") << QByteArray("RIFF\0\x10\0\0AVI LIST", 16) << Container::Avi;
        // AC-3 at 48 kHz, 192 kbit/s (frame size code 20): frames of 768 bytes.
        const QByteArray ac3("\x0b\x77\0\0\x14\x40", 6);
        QTest::newRow("AC-3, two frames") << frames(ac3, 768, 2) << Container::Ac3;
        QTest::newRow("AC-3, no second frame where the first ends")
            << frames(ac3, 768, 1) + QByteArray(800, '\x5a') << Container::None;
        QTest::newRow("AC-3, rate code reserved") << QByteArray("\x0b\x77\0\0\xd4\x40", 6) << Container::None;
        // E-AC-3 (bit stream id 16), frames of 2 × 384 bytes.
        const QByteArray eac3("\x0b\x77\x01\x7f\x20\x80", 6);
        QTest::newRow("E-AC-3, two frames") << frames(eac3, 768, 2) << Container::Eac3;
        QTest::newRow("0B 77, bit stream id 20") << QByteArray("\x0b\x77\0\0\x14\xa0", 6) << Container::None;
        QTest::newRow("three bytes") << QByteArray("fLa") << Container::None;
        QTest::newRow("nothing") << QByteArray() << Container::None;
    }

    void gate()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Container, container);
        QCOMPARE(audio::SniffContainer(bytes), container);
        QCOMPARE(audio::SniffContainer(bytes.left(audio::SniffSize) + QByteArray(100, 'x')), container);
        QCOMPARE(audio::ContainerName(container).isEmpty(), container == Container::None);
    }

    // A file that cannot be opened raises the file error, as every other file access does.
    void missingFileRaises()
    {
        QVERIFY_THROWS_EXCEPTION(platform::FileError, AudioReader::open(path("absent.wav")));
    }

    // The tags as the audio reader reads them from a WAVE file's INFO list; none from a
    // file that is missing or not a recording.
    void readTags()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tagged = dir.filePath(QStringLiteral("tagged.wav"));
        QVERIFY(writeFile(tagged, taggedWave({1, 1, 8000, 16}, QByteArray(400, '\0'),
                                             {{"INAM", "Night Drive"}, {"IART", "The Band"}, {"IPRD", "Roads"},
                                              {"ICRD", "2004"}, {"IGNR", "Rock"}, {"ITRK", "3"}})));

        const InputTags tags = audio::ReadInputTags(tagged);
        QCOMPARE(QStringList({tags.Title, tags.Artist, tags.Album, tags.Date, tags.Genre, tags.TrackNumber}),
                 QStringList({"Night Drive", "The Band", "Roads", "2004", "Rock", "3"}));

        const QString text = dir.filePath(QStringLiteral("text.wav"));
        QFile notWave(text);
        QVERIFY(notWave.open(QIODevice::WriteOnly) && notWave.write(QByteArray(100, 'x')) == 100);
        notWave.close();
        for (const QString &path : {text, dir.filePath(QStringLiteral("missing.wav"))}) {
            const InputTags nothing = audio::ReadInputTags(path);
            QVERIFY(nothing.Title.isEmpty() && nothing.Artist.isEmpty() && nothing.TrackNumber.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestAudioReader)
#include "tst_audio_reader.moc"
