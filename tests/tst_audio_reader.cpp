// The audio reader on files made by real writers (sox, ffmpeg, flac, oggenc, opusenc,
// lame) from samples the test generates: each container and encoding the program takes,
// with its info and its samples read back (exactly for the lossless kinds, close for
// the lossy ones), float levels kept as they are, and the files it refuses.
#include "audioreader.h"
#include "file.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QtTest>
#include <cmath>
#include <vector>

using audio::AudioReader;
using audio::Container;
using audio::SampleKind;
using audio::Verdict;
using namespace wavefixture;

Q_DECLARE_METATYPE(audio::Container)
Q_DECLARE_METATYPE(audio::Verdict)

namespace {

constexpr int Frames = 9000;

// Two tones (a different one on each channel) at half scale; the first two frames of
// the first channel differ in the lowest bit only, so that a reader that drops low bits
// cannot pass.
double Sample(int frame, int channel)
{
    if (frame < 2 && channel == 0)
        return 0.25;
    return 0.5 * std::sin(2 * M_PI * (440.0 + 220.0 * channel) * frame / 44100.0);
}

// The samples as `bits`-bit signed integers; frame 1 of channel 0 one above frame 0.
std::vector<int32_t> IntSamples(int bits, int channels, int frames)
{
    const double full = double(int64_t(1) << (bits - 1));
    std::vector<int32_t> out;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(int32_t(std::lround(Sample(f, c) * full)) + (f == 1 && c == 0 ? 1 : 0));
    return out;
}

std::vector<float> FloatSamples(int channels, int frames, double gain = 1.0)
{
    std::vector<float> out;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(float(gain * Sample(f, c)));
    return out;
}

// Little-endian raw bytes: integers of `bits` bits, or 32-bit floats when bits is 0.
QByteArray Raw(const std::vector<int32_t> &samples, int bits)
{
    QByteArray out;
    for (int32_t v : samples)
        for (int i = 0; i < bits / 8; ++i)
            out += char(uint32_t(v) >> (8 * i) & 0xff);
    return out;
}

QByteArray Raw(const std::vector<float> &samples)
{
    return QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
}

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

}  // namespace

class TestAudioReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const QString &name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // One row for each kind: how it is written from raw samples (`rawBits` bits each,
    // 0 for 32-bit floats), and what the reader must say about it. Frames -1: at least
    // the frames written (ADPCM fills its last block). Tolerance 0: the samples read are
    // exactly the ones written; else the most error energy allowed against the signal's.
    void kinds_data()
    {
        QTest::addColumn<QStringList>("command");  // {raw} and {out} stand for the files
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rawBits");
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

        const auto soxRaw = [](int bits, const char *encoding, int rate, int channels) {
            return QStringList{"sox", "-t", "raw", "-e", encoding, "-b", QString::number(bits), "-L", "-r",
                               QString::number(rate), "-c", QString::number(channels), "{raw}"};
        };
        const auto sox = [&](int bits, int rate, int channels, const QStringList &out) {
            return soxRaw(bits, "signed-integer", rate, channels) + out + QStringList{"{out}"};
        };
        const auto ffmpeg = [](const char *input, int rate, int channels, const QStringList &out) {
            return QStringList{"ffmpeg", "-v", "error", "-y", "-f", input, "-ar", QString::number(rate),
                               "-ac", QString::number(channels), "-i", "{raw}"}
                   + out + QStringList{"{out}"};
        };
        const auto flac = [](int bits, int rate, int channels) {
            return QStringList{"flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                               "--channels=" + QString::number(channels), "--bps=" + QString::number(bits),
                               "--sample-rate=" + QString::number(rate), "-T", "TITLE=Lossless",
                               "{raw}", "-o", "{out}"};
        };
        const qint64 n = Frames;
        const QString none;

        QTest::newRow("WAVE 8-bit") << sox(8, 8000, 1, {"-t", "wav", "-e", "unsigned-integer"}) << "u8.wav" << 8
                                    << 8000 << 1 << Container::Wave << "PCM" << "8" << false << n << 0.0 << 1 << none;
        QTest::newRow("WAVE 16-bit") << sox(16, 44100, 2, {"-t", "wav"}) << "s16.wav" << 16 << 44100 << 2
                                     << Container::Wave << "PCM" << "16" << false << n << 0.0 << 1 << none;
        QTest::newRow("WAVE 24-bit") << sox(24, 48000, 1, {"-t", "wavpcm"}) << "s24.wav" << 24 << 48000 << 1
                                     << Container::Wave << "PCM" << "24" << false << n << 0.0 << 1 << none;
        QTest::newRow("WAVE 24-bit extensible")
            << sox(24, 44100, 2, {"-t", "wav"}) << "s24x.wav" << 24 << 44100 << 2 << Container::Wave << "PCM"
            << "24" << false << n << 0.0 << 0xFFFE << none;
        QTest::newRow("WAVE 32-bit") << sox(32, 96000, 2, {"-t", "wav"}) << "s32.wav" << 32 << 96000 << 2
                                     << Container::Wave << "PCM" << "32" << false << n << 0.0 << 0xFFFE << none;
        // sox carries samples as 32-bit integers: floats come back within rounding.
        QTest::newRow("WAVE 32-bit float")
            << soxRaw(32, "floating-point", 44100, 1) + QStringList{"-t", "wavpcm", "-e", "floating-point", "{out}"}
            << "f32.wav" << 0 << 44100 << 1 << Container::Wave << "IEEE float" << "32 (float)" << true << n
            << 1e-12 << 3 << none;
        QTest::newRow("WAVE 32-bit float extensible")
            << ffmpeg("f32le", 44100, 2, {"-c:a", "pcm_f32le"}) << "f32x.wav" << 0 << 44100 << 2 << Container::Wave
            << "IEEE float" << "32 (float)" << true << n << 0.0 << 0xFFFE << none;
        QTest::newRow("WAVE 64-bit float")
            << ffmpeg("f32le", 48000, 2, {"-c:a", "pcm_f64le"}) << "f64.wav" << 0 << 48000 << 2 << Container::Wave
            << "IEEE float" << "64 (float)" << true << n << 0.0 << 0xFFFE << none;
        QTest::newRow("WAVE A-law") << sox(16, 8000, 1, {"-t", "wav", "-e", "a-law"}) << "alaw.wav" << 16 << 8000
                                    << 1 << Container::Wave << "A-law" << "8" << false << n << 0.01 << 6 << none;
        QTest::newRow("WAVE \u00b5-law") << sox(16, 8000, 2, {"-t", "wav", "-e", "u-law"}) << "ulaw.wav" << 16
                                         << 8000 << 2 << Container::Wave << "\u00b5-law" << "8" << false << n
                                         << 0.01 << 7 << none;
        QTest::newRow("WAVE IMA ADPCM") << sox(16, 22050, 1, {"-t", "wav", "-e", "ima-adpcm"}) << "ima.wav" << 16
                                        << 22050 << 1 << Container::Wave << "IMA ADPCM" << "4" << false
                                        << qint64(-1) << 0.02 << 0x11 << none;
        QTest::newRow("WAVE MS ADPCM") << sox(16, 22050, 2, {"-t", "wav", "-e", "ms-adpcm"}) << "ms.wav" << 16
                                       << 22050 << 2 << Container::Wave << "MS ADPCM" << "4" << false
                                       << qint64(-1) << 0.02 << 2 << none;
        QTest::newRow("RF64") << ffmpeg("s16le", 44100, 2, {"-c:a", "pcm_s16le", "-rf64", "always"}) << "rf64.wav"
                              << 16 << 44100 << 2 << Container::Rf64 << "PCM" << "16" << false << n << 0.0 << 0
                              << none;
        QTest::newRow("Wave64") << sox(16, 44100, 1, {"-t", "w64"}) << "s16.w64" << 16 << 44100 << 1
                                << Container::Wave64 << "PCM" << "16" << false << n << 0.0 << 0 << none;
        QTest::newRow("AIFF") << sox(16, 44100, 2, {"-t", "aiff"}) << "s16.aiff" << 16 << 44100 << 2
                              << Container::Aiff << "PCM" << "16" << false << n << 0.0 << 0 << none;
        QTest::newRow("AIFF-C") << sox(24, 48000, 1, {"-t", "aifc"}) << "s24.aifc" << 24 << 48000 << 1
                                << Container::Aifc << "PCM" << "24" << false << n << 0.0 << 0 << none;
        QTest::newRow("AIFF-C IMA ADPCM")
            << ffmpeg("s16le", 44100, 2, {"-c:a", "adpcm_ima_qt", "-f", "aiff"}) << "ima4.aifc" << 16 << 44100 << 2
            << Container::Aifc << "IMA ADPCM" << "4" << false << qint64(-1) << 0.02 << 0 << none;
        QTest::newRow("FLAC 16-bit") << flac(16, 44100, 2) << "s16.flac" << 16 << 44100 << 2 << Container::Flac
                                     << "FLAC" << "16" << false << n << 0.0 << 0 << "Lossless";
        QTest::newRow("FLAC 24-bit") << flac(24, 96000, 1) << "s24.flac" << 24 << 96000 << 1 << Container::Flac
                                     << "FLAC" << "24" << false << n << 0.0 << 0 << "Lossless";
        QTest::newRow("Ogg Vorbis")
            << QStringList{"oggenc", "-Q", "-r", "-B", "16", "-C", "2", "-R", "44100", "-t", "Lossy", "-o",
                           "{out}", "{raw}"}
            << "vorbis.ogg" << 16 << 44100 << 2 << Container::OggVorbis << "Ogg Vorbis" << "32 (float)" << true
            << n << 0.05 << 0 << "Lossy";
        QTest::newRow("Ogg Opus")
            << QStringList{"opusenc", "--quiet", "--raw", "--raw-bits", "16", "--raw-rate", "48000", "--raw-chan",
                           "1", "--title", "Lossy", "{raw}", "{out}"}
            << "mono.opus" << 16 << 48000 << 1 << Container::OggOpus << "Ogg Opus" << "32 (float)" << true << n
            << 0.05 << 0 << "Lossy";
        QTest::newRow("CAF") << ffmpeg("s16le", 44100, 2, {"-c:a", "pcm_s16le", "-f", "caf"}) << "s16.caf" << 16
                             << 44100 << 2 << Container::Caf << "PCM" << "16" << false << n << 0.0 << 0 << none;
    }

    void kinds()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, file);
        QFETCH(int, rawBits);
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
        std::vector<double> written;
        const QString raw = path(file + ".raw");
        if (rawBits == 0) {
            const std::vector<float> samples = FloatSamples(channels, Frames);
            written.assign(samples.begin(), samples.end());
            QVERIFY(writeFile(raw, Raw(samples)));
        } else {
            const std::vector<int32_t> samples = IntSamples(rawBits, channels, Frames);
            for (int32_t v : samples)
                written.push_back(std::ldexp(v, 1 - rawBits));
            QVERIFY(writeFile(raw, Raw(samples, rawBits)));
        }
        const QString out = path(file);
        command.replaceInStrings(QStringLiteral("{raw}"), raw).replaceInStrings(QStringLiteral("{out}"), out);
        QCOMPARE(spawn::run(command.first(), command.mid(1)), 0);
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
        QVERIFY(writeFile(raw, Raw({0x123456, 0x123457, -0x123456, -0x123457}, 24)));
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
        QVERIFY(writeFile(raw, Raw(FloatSamples(1, Frames, gain))));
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
        QTest::addColumn<QStringList>("command");  // writes {out} from {wav}, a 16-bit stereo WAVE
        QTest::addColumn<QByteArray>("bytes");     // or, when there is no command, these bytes
        QTest::addColumn<int>("keep");             // the bytes of the file kept; 0: all
        QTest::addColumn<Verdict>("verdict");

        const QByteArray none;
        QTest::newRow("text") << QStringList() << QByteArray("Just some text, no sound in it.\n") << 0
                              << Verdict::NotAContainer;
        QTest::newRow("empty") << QStringList() << none << 0 << Verdict::NotAContainer;
        QTest::newRow("MP3") << QStringList{"lame", "--quiet", "{wav}", "{out}"} << none << 0
                             << Verdict::NotAContainer;
        QTest::newRow("MP3 with ID3v2") << QStringList{"ffmpeg", "-v", "error", "-y", "-i", "{wav}", "-metadata",
                                                       "title=Song", "-f", "mp3", "{out}"}
                                        << none << 0 << Verdict::NotAContainer;
        QTest::newRow("AU, a container not taken")
            << QStringList{"sox", "{wav}", "-t", "au", "{out}"} << none << 0 << Verdict::NotAContainer;
        QTest::newRow("truncated header") << QStringList{"sox", "{wav}", "-t", "wav", "{out}"} << none << 30
                                          << Verdict::NotDecodable;
        QTest::newRow("GSM 6.10 in WAVE, an encoding not taken")
            << QStringList{"sox", "{wav}", "-t", "wav", "-e", "gsm-full-rate", "-r", "8000", "-c", "1", "{out}"}
            << none << 0 << Verdict::NotDecodable;
        QTest::newRow("3 channels") << QStringList{"sox", "{wav}", "-t", "wav", "{out}", "remix", "1", "2", "1"}
                                    << none << 0 << Verdict::UnsupportedChannels;
        // A fuzzer's find: libsndfile 1.2 does not come back from opening it (GSM 6.10
        // samples, a fact chunk, then a LIST whose sub-chunks claim 4 GiB each).
        QTest::newRow("LIST sub-chunks reaching beyond the end")
            << QStringList()
            << QByteArray::fromHex("52494646d000000057415645666d74201400000031000100401f0000590602004100000002004001"
                                   "6661637404000000580200004c4953548542ffffffffffffffffffffffffffffffffffffffffffff"
                                   "fffffffffffffffffffffffffffffffffffffffffffffffffff8ffffffffffffff")
            << 0 << Verdict::NotDecodable;
        QTest::newRow("INFO sub-chunk reaching beyond the end")
            << QStringList() << ListedWave(QByteArray("INFO") + chunk("INAM", 0xFFFFFFF0) + "Song", 40) << 0
            << Verdict::NotDecodable;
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
        QFETCH(QStringList, command);
        QFETCH(QByteArray, bytes);
        QFETCH(int, keep);
        QFETCH(Verdict, verdict);

        const QString out = path(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        if (command.isEmpty()) {
            QVERIFY(writeFile(out, bytes));
        } else {
            const QString wav = path("refusal-source.wav");
            QVERIFY(writeFile(wav + ".raw", Raw(IntSamples(16, 2, Frames), 16)));
            QCOMPARE(spawn::run("sox", {"-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-r", "44100",
                                        "-c", "2", wav + ".raw", "-t", "wav", wav}),
                     0);
            command.replaceInStrings(QStringLiteral("{wav}"), wav).replaceInStrings(QStringLiteral("{out}"), out);
            QCOMPARE(spawn::run(command.first(), command.mid(1)), 0);
        }
        if (keep)
            QVERIFY(QFile::resize(out, keep));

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
        QTest::addColumn<QStringList>("writer");
        QTest::addColumn<bool>("shortRead");
        QTest::newRow("FLAC") << QStringList{"-t", "flac"} << true;
        QTest::newRow("WAVE") << QStringList{"-t", "wav"} << false;
    }

    void cutShort()
    {
        QFETCH(QStringList, writer);
        QFETCH(bool, shortRead);
        const QString raw = path("cut.raw");
        const QString out = path("cut." + writer.last());
        QVERIFY(writeFile(raw, Raw(IntSamples(16, 2, Frames), 16)));
        QCOMPARE(spawn::run("sox", QStringList{"-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-r", "44100",
                                               "-c", "2", raw} + writer + QStringList{out}),
                 0);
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
        // What was read is what was written, up to where the file ends.
        const std::vector<int32_t> written = IntSamples(16, 2, Frames);
        for (size_t i = 0; i < samples.size(); ++i)
            QCOMPARE(samples[i], written[i] * 65536);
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
        QTest::newRow("RIFF, not WAVE") << "RIFF" + size + "AVI LIST" << Container::None;
        QTest::newRow("big-endian RIFX") << "RIFX" + size + "WAVEfmt " << Container::None;
        QTest::newRow("RF64") << "RF64" + QByteArray(4, '\xff') + "WAVEds64" << Container::Rf64;
        QTest::newRow("BW64") << "BW64" + QByteArray(4, '\xff') + "WAVEds64" << Container::Rf64;
        QTest::newRow("Wave64") << w64Riff + QByteArray(8, '\0') + w64Wave << Container::Wave64;
        QTest::newRow("Wave64, other form") << w64Riff + QByteArray(8, '\0') + w64Riff << Container::None;
        QTest::newRow("AIFF") << "FORM" + size + "AIFFCOMM" << Container::Aiff;
        QTest::newRow("AIFF-C") << "FORM" + size + "AIFCFVER" << Container::Aifc;
        QTest::newRow("IFF, not AIFF") << "FORM" + size + "8SVXVHDR" << Container::None;
        QTest::newRow("FLAC") << QByteArray("fLaC\0\0\0\x22") << Container::Flac;
        QTest::newRow("FLAC after ID3v2") << QByteArray("ID3\x04\0\0\0\0\0\0fLaC") << Container::None;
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
        QTest::newRow("MP3 frame") << QByteArray("\xff\xfb\x90\x64\0\0\0\0\0\0\0\0") << Container::None;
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
