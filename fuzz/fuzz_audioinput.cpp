// Fuzz target: a file given as bytes through the container gate and, when it passes,
// its decoder's open on the reader's own file (libsndfile, or FFmpeg's libraries for MP4,
// MPEG audio, ADTS, WavPack, TrueAudio, ASF, Matroska, WebM, AVI, AC-3 and E-AC-3), the info and tags, the mix-down of more than two channels, and a few reads of
// both sample kinds into buffers of exactly the size asked for. The system's libsndfile
// and FFmpeg carry no coverage, so the fuzzer is guided by this project's code alone;
// built against libraries compiled with -fsanitize=fuzzer-no-link,address (through
// PKG_CONFIG_PATH) it explores the decoders too.
#include "audioreader.h"
#include "containergate.h"
#include "file.h"
#include "fuzzsupport.h"

#include <QFile>
#include <QProcess>
#include <cmath>
#include <sndfile.h>

namespace {

// Every container and encoding the reader takes, written by libsndfile itself: a short
// two-tone signal, mono and stereo.
struct SeedKind {
    int Format;
    const char *Extension;
};

const SeedKind SeedKinds[] = {
    {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "wav"},       {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav"},
    {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav"},       {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "wav"},
    {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav"},        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "wav"},
    {SF_FORMAT_WAV | SF_FORMAT_ALAW, "wav"},         {SF_FORMAT_WAV | SF_FORMAT_ULAW, "wav"},
    {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, "wav"},    {SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, "wav"},
    {SF_FORMAT_WAV | SF_FORMAT_GSM610, "wav"},       {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "wav"},
    {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "wav"},      {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "wav"},
    {SF_FORMAT_W64 | SF_FORMAT_PCM_16, "w64"},       {SF_FORMAT_W64 | SF_FORMAT_IMA_ADPCM, "w64"},
    {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff"},     {SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "aiff"},
    {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "aifc"},      {SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM, "aifc"},
    {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"},     {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac"},
    {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg"},       {SF_FORMAT_OGG | SF_FORMAT_OPUS, "opus"},
    {SF_FORMAT_CAF | SF_FORMAT_PCM_16, "caf"},       {SF_FORMAT_CAF | SF_FORMAT_ALAC_16, "caf"},
    {SF_FORMAT_CAF | SF_FORMAT_DOUBLE, "caf"},       {SF_FORMAT_CAF | SF_FORMAT_ULAW, "caf"},
};

QByteArray ReadWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Written(int format, int channels, const char *extension)
{
    const QString path = fuzz::ScratchFolder() + QStringLiteral("/seed.") + QLatin1String(extension);
    SF_INFO info{};
    info.samplerate = format == (SF_FORMAT_OGG | SF_FORMAT_OPUS) ? 48000 : 8000;
    info.channels = channels;
    info.format = format;
    SNDFILE *out = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!out) {
        std::fprintf(stderr, "libsndfile cannot write the seed %x: %s\n", unsigned(format), sf_strerror(nullptr));
        return QByteArray();
    }
    sf_set_string(out, SF_STR_TITLE, "Seed");
    constexpr int Frames = 600;
    std::vector<float> samples;
    for (int f = 0; f < Frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float(0.5 * std::sin(2 * M_PI * (440.0 + 220.0 * c) * f / info.samplerate)));
    sf_writef_float(out, samples.data(), Frames);
    sf_close(out);
    return ReadWhole(path);
}

std::vector<QByteArray> Seeds()
{
    std::vector<QByteArray> seeds;
    for (const SeedKind &kind : SeedKinds) {
        for (int channels = 1; channels <= 2; ++channels) {
            const QByteArray file = Written(kind.Format, channels, kind.Extension);
            if (file.isEmpty())
                continue;
            seeds.push_back(file);
            if (channels == 1)
                seeds.push_back(file.left(file.size() / 2));  // ends inside the samples
        }
    }
    for (int channels : {3, 6, 9}) {
        const QByteArray surround = Written(SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, channels, "wav");
        if (!surround.isEmpty())
            seeds.push_back(surround);
    }
    // The containers and codecs that FFmpeg's libraries read, as the ffmpeg command
    // writes them: whole, and cut in the middle.
    struct FfmpegSeed {
        const char *Extension;
        int Rate;
        QStringList Options;
    };
    const FfmpegSeed ffmpegSeeds[] = {
        {"m4a", 8000, {"-c:a", "aac", "-b:a", "64k"}},
        {"m4a", 8000, {"-c:a", "alac"}},
        {"m4a", 8000, {"-c:a", "alac", "-sample_fmt", "s32p", "-ac", "1"}},
        {"mp3", 8000, {"-c:a", "libmp3lame", "-b:a", "32k"}},
        {"mp3", 44100, {"-c:a", "libmp3lame", "-q:a", "6"}},
        {"mp2", 22050, {"-c:a", "mp2", "-b:a", "64k"}},
        {"aac", 8000, {"-c:a", "aac", "-b:a", "32k"}},
        {"wv", 8000, {"-c:a", "wavpack"}},
        {"tta", 8000, {"-c:a", "tta"}},
        {"wma", 22050, {"-c:a", "wmav2", "-b:a", "32k"}},
        {"ac3", 32000, {"-c:a", "ac3", "-b:a", "96k"}},
        {"ac3", 48000, {"-c:a", "ac3", "-ac", "6", "-b:a", "192k"}},
        {"eac3", 32000, {"-c:a", "eac3", "-b:a", "96k"}},
        {"webm", 8000, {"-c:a", "libopus", "-b:a", "16k"}},
        {"mka", 8000, {"-c:a", "libvorbis"}},
        {"mka", 8000, {"-c:a", "flac", "-ac", "3"}},
        {"avi", 8000, {"-c:a", "pcm_s16le"}},
    };
    for (const FfmpegSeed &seed : ffmpegSeeds) {
        const QString path = fuzz::ScratchFolder() + QStringLiteral("/seed.") + QLatin1String(seed.Extension);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                 QStringLiteral("sine=f=440:r=%1:d=0.3").arg(seed.Rate), "-ac", "2", "-metadata",
                                 "title=Seed"}
                         + seed.Options + QStringList{path});
        if (ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) {
            const QByteArray file = ReadWhole(path);
            seeds.push_back(file);
            seeds.push_back(file.left(file.size() / 2));
        } else {
            std::fprintf(stderr, "ffmpeg cannot write the seed %s %s\n", seed.Extension,
                         qPrintable(seed.Options.join(' ')));
        }
    }
    return seeds;
}

// A few reads of `kind` into a buffer of exactly the frames asked for, so that a write
// past what was asked is a write past the buffer.
template <typename T>
void ReadSome(audio::AudioReader &reader, int64_t (audio::AudioReader::*read)(T *, int64_t), fuzz::Input &in)
{
    const int channels = reader.info().Channels;
    for (int i = 0; i < 3; ++i) {
        const int64_t frames = 1 + in.u16() % 4096;
        std::vector<T> buffer(size_t(frames * channels));
        const int64_t before = reader.framesRead();
        const int64_t n = (reader.*read)(buffer.data(), frames);
        FUZZ_CHECK(n >= 0 && n <= frames);
        FUZZ_CHECK(reader.framesRead() == before + n);
        if (n < frames)
            break;
    }
}

}  // namespace

// libsndfile 1.2.0 leaves the Vorbis setup of an Ogg Vorbis stream whose header packets
// are cut short allocated when it refuses the file (sf_open_virtual returns no handle):
// a leak inside the library, kept out of the findings so that the run goes on.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const char *folder = std::getenv("SORVANE_FUZZ_SEEDS"); folder && *folder)
        fuzz::WriteSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return -1;
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // The gate looks at the first bytes only.
    const audio::Container container = audio::SniffContainer(file);
    FUZZ_CHECK(audio::SniffContainer(file.left(audio::SniffSize)) == container);
    FUZZ_CHECK(container == audio::Container::None || size >= 4);
    FUZZ_CHECK(audio::ContainerName(container).isEmpty() == (container == audio::Container::None));

    static const QString path = fuzz::ScratchFolder() + QStringLiteral("/take");
    {
        QFile out(path);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file) == file.size());
    }

    audio::AudioReader reader = audio::AudioReader::open(path);
    const audio::Verdict verdict = reader.verdict();
    FUZZ_CHECK((container == audio::Container::None) == (verdict == audio::Verdict::NotAContainer));
    FUZZ_CHECK((verdict == audio::Verdict::Opened) == reader.isOpen());
    FUZZ_CHECK(verdict != audio::Verdict::NotDecodable || !reader.decoderError().isEmpty());
    if (!reader.isOpen()) {
        int32_t sample[2];
        FUZZ_CHECK(reader.readInt(sample, 1) == 0);
        return 0;
    }

    const audio::AudioInfo &info = reader.info();
    FUZZ_CHECK(info.Kind == container);
    FUZZ_CHECK(info.Channels == 1 || info.Channels == 2);
    FUZZ_CHECK(info.SourceChannels >= info.Channels && info.SourceChannels <= 8);
    FUZZ_CHECK(info.SampleRate > 0);
    FUZZ_CHECK(info.Frames >= 0);
    FUZZ_CHECK(!info.Format.isEmpty() && !info.Bits.isEmpty());
    const InputTags &tags = reader.tags();
    // The decoders' strings end at their first zero byte.
    for (const QString *tag : {&tags.Title, &tags.Artist, &tags.Album, &tags.Date, &tags.Comment, &tags.Genre,
                               &tags.TrackNumber})
        FUZZ_CHECK(!tag->contains(QChar(0)));

    // The read sizes come from the input's own last bytes, so that they vary with it.
    fuzz::Input in(data + size - std::min<size_t>(size, 16), std::min<size_t>(size, 16));
    if (info.Samples == audio::SampleKind::Float) {
        ReadSome(reader, &audio::AudioReader::readFloat, in);
        ReadSome(reader, &audio::AudioReader::readInt, in);
    } else {
        ReadSome(reader, &audio::AudioReader::readInt, in);
        ReadSome(reader, &audio::AudioReader::readFloat, in);
    }
    FUZZ_CHECK(reader.framesRead() >= 0);
    return 0;
}
