// Benchmark: what ReplayGain costs the batch run in the program's own windows (the main
// window with its list of files, and the progress window), each way in a process of its
// own (bench/replaygain.sh runs it on Xvfb with the xcb platform):
//   - 8 WAVE files of 60 s, 44.1 kHz stereo 16-bit, of music made here, in one folder,
//     each with a LIST/INFO chunk that names the same album, so that album gain makes one
//     album of the 8;
//   - at 160 kbit/s CBR with the automatic number of workers: the program with ReplayGain
//     off, and with track and album gain (each worker measures its finished MP3 file as it
//     decodes and writes the track frames into its tag, and the run writes the album
//     frames into the 8 once the last is done);
//   - against what users run for the same today: lame two at a time (xargs -P 2), with the
//     options that give the program's MP3 of the same samples, then
//     `loudgain -a -s i -I 3` over the 8 MP3 files, timed as one way;
//   - the measurement's own cost: this process measures the 8 MP3 files of the album gain
//     way as the workers do (loudness::MeasureFile, as a 16-bit decode), and splits that
//     CPU time into the decode alone (the audio reader's readFloat to the end of each
//     file) and the meter; the meter is also timed alone on samples decoded beforehand,
//     and that time split into the 16-bit rounding, libebur128's integrated loudness and
//     the true peak (loudness::TruePeakMeter fed the rounded samples); libebur128's own
//     true peak (fed the same with and without it), which the meter leaves for its own,
//     is timed beside it.
//     Each is printed as a share of the CPU time of the program with ReplayGain off.
// The ways take turns within each run, each run starting with the next way. It prints
// each way's wall time, CPU time and peak memory, album gain over off and over the peer,
// the core use of both runs of the program, wall ÷ (CPU ÷ workers), 1.0 when every worker
// was busy from the click to the summary, and the shares.
//
// The outputs are checked: each MP3 file of the album gain way holds the four REPLAYGAIN
// TXXX frames, track then album, the same album frames in all 8, and the same bytes after
// its ID3v2 tag as the file of ReplayGain off; the track frames are those that this
// process's measurement of the file gives; and lame's MP3 files hold the program's audio
// byte for byte, with loudgain's gains within 0.05 dB and peaks within 0.5 % of the
// program's. `--runs N` (3 unless given) repeats each way N times; times are the best of
// the runs, peak memory the highest.
//
//   bench_replaygain [--runs N]
#include "audioreader.h"
#include "batchbench.h"
#include "batchengine.h"
#include "replaygain.h"
#include "replaygainframes.h"
#include "trackmeter.h"
#include "truepeak.h"

#include <QDir>

#include <ebur128.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace batchbench;

constexpr int Rate = 44100;
constexpr int Files = 8;
constexpr int FileSeconds = 60;
const QByteArray AlbumName = "Bench Sessions";
// The frames that MeasureFile reads and feeds the meter at a time.
constexpr int64_t MeasureChunkFrames = 4096;
// How close loudgain's figures must be to the program's for the same audio.
constexpr double GainToleranceDb = 0.05;
constexpr double PeakTolerance = 0.005;  // relative

// A WAVE file of 16-bit stereo music at 44.1 kHz with a LIST/INFO chunk that holds its
// title and the album's name.
bool writeAlbumWave(const QString &path, int seed, const QByteArray &title)
{
    QByteArray info("INFO");
    for (const std::pair<const char *, QByteArray> &item : {std::pair<const char *, QByteArray>{"INAM", title},
                                                           std::pair<const char *, QByteArray>{"IPRD", AlbumName}}) {
        info.append(item.first, 4);
        putLe32(info, uint32_t(item.second.size() + 1));
        info += item.second + '\0';
        if (info.size() % 2)
            info += '\0';
    }
    const int frames = FileSeconds * Rate;
    QByteArray b("RIFF");
    putLe32(b, uint32_t(4 + 8 + 16 + 8 + info.size() + 8 + frames * 4));
    b.append("WAVEfmt ");
    putLe32(b, 16);
    putLe16(b, 1);
    putLe16(b, 2);
    putLe32(b, Rate);
    putLe32(b, Rate * 4);
    putLe16(b, 4);
    putLe16(b, 16);
    b.append("LIST");
    putLe32(b, uint32_t(info.size()));
    b += info;
    b.append("data");
    putLe32(b, uint32_t(frames) * 4);
    appendMusic(b, seed, frames, Rate, 16);
    return writeFile(path, b);
}

// The list that xargs reads, one item a line: each input, then its MP3 in `outFolder`.
bool writePairs(const QString &listPath, const QStringList &inputs, const QDir &outFolder)
{
    QByteArray list;
    for (const QString &file : inputs)
        list += QFile::encodeName(file) + '\n' + QFile::encodeName(outFolder.filePath(mp3Name(file))) + '\n';
    return writeFile(listPath, list);
}

double cpuNow()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// What this process spends measuring the 8 MP3 files, in CPU seconds, and the track frames
// that its measurement of each file gives.
struct MeasureSplit {
    double measure = 0;      // MeasureFile, as a 16-bit decode
    double decode = 0;       // the audio reader alone, readFloat to the end
    double meter = 0;        // TrackMeter::addFloatAs16Bit on samples in memory, its figures read
    double ebuLoudness = 0;  // libebur128, integrated loudness only, on the rounded samples
    double ebuBoth = 0;      // libebur128, integrated loudness and true peak, on the same
    double truePeak = 0;     // TruePeakMeter on the same
    std::vector<QList<TxxxText>> frames;

    void keepBest(const MeasureSplit &o)
    {
        measure = std::min(measure, o.measure);
        decode = std::min(decode, o.decode);
        meter = std::min(meter, o.meter);
        ebuLoudness = std::min(ebuLoudness, o.ebuLoudness);
        truePeak = std::min(truePeak, o.truePeak);
        ebuBoth = std::min(ebuBoth, o.ebuBoth);
    }
};

// A file's samples as the audio reader decodes them, interleaved floats.
struct Decoded {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
};

// Reads the file through the audio reader to its end, as MeasureFile reads it (floats,
// MeasureChunkFrames at a time), keeping the samples when `keep` is given. False when the
// file does not open, does not decode to floats, or does not read whole.
bool readToEnd(const QString &path, Decoded *keep)
{
    audio::AudioReader reader = audio::AudioReader::open(path);
    if (!reader.isOpen() || reader.info().Samples != audio::SampleKind::Float)
        return false;
    const audio::AudioInfo &info = reader.info();
    std::vector<float> chunk(size_t(MeasureChunkFrames * info.Channels));
    if (keep) {
        keep->channels = info.Channels;
        keep->rate = info.SampleRate;
        keep->samples.clear();
        keep->samples.reserve(size_t(std::max<int64_t>(info.Frames, 0) * info.Channels));
    }
    int64_t got = 0;
    while ((got = reader.readFloat(chunk.data(), MeasureChunkFrames)) > 0)
        if (keep)
            keep->samples.insert(keep->samples.end(), chunk.begin(), chunk.begin() + got * info.Channels);
    return reader.framesRead() == info.Frames && info.Frames > 0;
}

// The samples rounded to 16-bit steps and clipped, as the meter rounds them before
// libebur128 sees them.
std::vector<float> roundedAs16Bit(const std::vector<float> &samples)
{
    std::vector<float> rounded(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        rounded[i] = float(std::clamp(std::lrint(samples[i] * 32768.0f), -32768L, 32767L)) / 32768.0f;
    return rounded;
}

// CPU seconds of libebur128 over the samples, fed as the meter feeds it, for the
// integrated loudness and, with `truePeak`, the true peak too, its figures read; -1 when
// it fails.
double ebur128Seconds(const Decoded &d, const std::vector<float> &samples, bool truePeak)
{
    const double start = cpuNow();
    const int mode = truePeak ? EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_I;
    ebur128_state *state = ebur128_init(unsigned(d.channels), static_cast<unsigned long>(d.rate), mode);
    if (!state)
        return -1;
    const int64_t frames = int64_t(samples.size()) / d.channels;
    bool ok = true;
    for (int64_t at = 0; at < frames && ok; at += MeasureChunkFrames)
        ok = ebur128_add_frames_float(state, samples.data() + at * d.channels,
                                      size_t(std::min(MeasureChunkFrames, frames - at)))
             == EBUR128_SUCCESS;
    double value = 0;
    ok = ok && ebur128_loudness_global(state, &value) == EBUR128_SUCCESS;
    if (truePeak)
        for (int c = 0; c < d.channels && ok; ++c)
            ok = ebur128_true_peak(state, unsigned(c), &value) == EBUR128_SUCCESS;
    ebur128_destroy(&state);
    return ok ? cpuNow() - start : -1;
}

// Measures the files in this process every way the split needs; nothing when one of them
// cannot be read or measured.
std::optional<MeasureSplit> measureSplit(const QStringList &files)
{
    MeasureSplit split;
    try {
        for (const QString &file : files) {
            double start = cpuNow();
            const std::optional<loudness::FileLoudness> measured =
                loudness::MeasureFile(file, loudness::Measure::As16BitDecode);
            split.measure += cpuNow() - start;
            if (!measured)
                return std::nullopt;
            split.frames.push_back(loudness::TrackFrames(measured->Loudness, measured->Peak));

            start = cpuNow();
            if (!readToEnd(file, nullptr))
                return std::nullopt;
            split.decode += cpuNow() - start;

            Decoded decoded;
            if (!readToEnd(file, &decoded))
                return std::nullopt;
            const int64_t frames = int64_t(decoded.samples.size()) / decoded.channels;
            start = cpuNow();
            {
                loudness::TrackMeter meter(decoded.channels, decoded.rate);
                for (int64_t at = 0; at < frames; at += MeasureChunkFrames)
                    meter.addFloatAs16Bit(decoded.samples.data() + at * decoded.channels,
                                          std::min(MeasureChunkFrames, frames - at));
                if (meter.loudness() > 0 || meter.truePeak() < 0)
                    return std::nullopt;  // neither can be, for music below full scale
            }
            split.meter += cpuNow() - start;

            const std::vector<float> rounded = roundedAs16Bit(decoded.samples);
            const double loudnessOnly = ebur128Seconds(decoded, rounded, false);
            const double both = ebur128Seconds(decoded, rounded, true);
            if (loudnessOnly < 0 || both < 0)
                return std::nullopt;
            split.ebuLoudness += loudnessOnly;
            split.ebuBoth += both;
            start = cpuNow();
            loudness::TruePeakMeter peak(decoded.channels, decoded.rate);
            for (int64_t at = 0; at < frames; at += MeasureChunkFrames)
                peak.add(rounded.data() + at * decoded.channels, std::min(MeasureChunkFrames, frames - at));
            if (peak.peak() <= 0)
                return std::nullopt;
            split.truePeak += cpuNow() - start;
        }
    } catch (const platform::FileError &) {
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    return split;
}

// The bytes of a file, read whole; empty when it cannot be read.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of an MP3 file after its ID3v2 tag (header, frames, room and, when flagged,
// footer), from its ID3v2 header alone; with `withoutId3v1`, an ID3v1 tag at its end left
// off too. Empty when the file cannot be read.
QByteArray afterId3v2(const QString &path, bool withoutId3v1)
{
    QByteArray b = readAll(path);
    if (withoutId3v1 && b.size() >= 128 && b.mid(b.size() - 128, 3) == "TAG")
        b.chop(128);
    if (b.size() < 10 || !b.startsWith("ID3"))
        return b;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (uint8_t(b[i]) & 0x7f);
    const int64_t start = 10 + size + ((uint8_t(b[5]) & 0x10) ? 10 : 0);
    return start < b.size() ? b.mid(int(start)) : QByteArray();
}

// The REPLAYGAIN frames of a file as ReadReplayGainFrames reads them, in their order;
// nothing when its tag is not read.
std::optional<QList<TxxxText>> replayGainRun(const QString &path)
{
    const ReplayGainTagLayout layout = ReadReplayGainFrames(path);
    if (layout.Status != ReplayGainStatus::Done)
        return std::nullopt;
    return layout.Run;
}

// The value of a description in the frames (compared in any letter case); empty when
// they do not hold it.
QString valueOf(const QList<TxxxText> &frames, const QString &description)
{
    for (const TxxxText &t : frames)
        if (t.Description.compare(description, Qt::CaseInsensitive) == 0)
            return t.Value;
    return QString();
}

// "-6.52 dB" or "0.988235" as a number; NaN when it is not one.
double numberOf(QString text)
{
    if (text.endsWith(QStringLiteral(" dB")))
        text.chop(3);
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : std::nan("");
}

bool sameTexts(const QList<TxxxText> &a, const QList<TxxxText> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).Description != b.at(i).Description || a.at(i).Value != b.at(i).Value)
            return false;
    return true;
}

QString yesNo(bool yes, const QString &why = QString())
{
    return yes ? QStringLiteral("yes") : QStringLiteral("NO") + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + ')');
}

}  // namespace

int main(int argc, char **argv)
{
    if (isChild(argc, argv))
        return runChild(argc, argv);
    if (isMeasured(argc, argv))
        return runMeasured(argc, argv);
    int runs = 3;
    if (argc == 3 && std::string(argv[1]) == "--runs")
        runs = std::max(1, std::atoi(argv[2]));
    else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
        return 2;
    }
    const QString self = QFile::decodeName(argv[0]);

    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const char *folder : {"in", "off", "album", "lame"})
        if (!dir.isValid() || !root.mkpath(QLatin1String(folder))) {
            std::fprintf(stderr, "cannot make the working folders\n");
            return 1;
        }
    const QDir in(root.filePath(QStringLiteral("in"))), off(root.filePath(QStringLiteral("off"))),
        album(root.filePath(QStringLiteral("album"))), lame(root.filePath(QStringLiteral("lame")));
    const QString log = root.filePath(QStringLiteral("child.out"));
    const QString loudgainLog = root.filePath(QStringLiteral("loudgain.err"));

    std::printf("generating %d WAVE files of %d s, 44.1 kHz stereo 16-bit, one album...\n", Files, FileSeconds);
    std::fflush(stdout);
    QStringList inputs, offMp3, albumMp3, lameMp3;
    for (int k = 1; k <= Files; ++k) {
        inputs << in.filePath(QStringLiteral("take%1.wav").arg(k));
        if (!writeAlbumWave(inputs.last(), k, "Take " + QByteArray::number(k))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(inputs.last()));
            return 1;
        }
        offMp3 << off.filePath(mp3Name(inputs.last()));
        albumMp3 << album.filePath(mp3Name(inputs.last()));
        lameMp3 << lame.filePath(mp3Name(inputs.last()));
    }
    const QString pairs = root.filePath(QStringLiteral("lame.txt"));
    if (!writePairs(pairs, inputs, lame))
        return 1;
    // The peer: xargs hands lame each input and its output, two at a time, then loudgain
    // scans the 8 MP3 files as one album and writes its frames into them. The paths come
    // as arguments (loudgain's messages go to the file given first), never in the script's
    // text; the lame options are the benchmark's own constants.
    const QStringList peer =
        QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("log=$1; shift; xargs -d '\\n' -P 2 -n 2 %1 && exec loudgain -a -s i -I 3 \"$@\" "
                                   "2>\"$log\"")
                        .arg(lameCommand(-1).join(QLatin1Char(' '))),
                    QStringLiteral("sh"), loudgainLog}
        + lameMp3;

    enum { Off, AlbumGain, Peer, Ways };
    const char *names[Ways] = {"program, ReplayGain off", "program, track and album gain",
                               "lame 2 at a time, then loudgain -a"};
    Figures best[Ways];
    MeasureSplit split;
    for (int r = 0; r < runs; ++r) {
        std::printf("run %d of %d...\n", r + 1, runs);
        std::fflush(stdout);
        for (int turn = 0; turn < Ways; ++turn) {
            const int w = (r + turn) % Ways;
            Figures now;
            if (w == Off)
                now = runProgram(self, 0, off.path(), inputs, log, -1, 0);
            else if (w == AlbumGain)
                now = runProgram(self, 0, album.path(), inputs, log, -1, 2);
            else
                now = runPeer(self, peer, log, pairs);
            if (!now.ok) {
                std::printf("%s failed\n", names[w]);
                if (w == Peer)
                    std::printf("%s", readAll(loudgainLog).constData());
                return 1;
            }
            if (r == 0)
                best[w] = now;
            else
                best[w].keepBest(now);
        }
        const std::optional<MeasureSplit> now = measureSplit(albumMp3);
        if (!now) {
            std::printf("the MP3 files of the album gain way could not be measured in this process\n");
            return 1;
        }
        if (r == 0)
            split = *now;
        else
            split.keepBest(*now);
    }

    const int workers = BatchEngine::WorkerCount(0);
    std::printf("\n%d files of %d s, 44.1 kHz stereo 16-bit, one album, to %d kbit/s CBR; %d worker(s) automatic; "
                "best of %d run(s)\n",
                Files, FileSeconds, Kbps, workers, runs);
    std::printf("platform: %s\n", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)")).toUtf8().constData());
    const auto opt = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 3); };
    std::printf("  %-34s %8s %8s %8s %8s %9s\n", "way", "wall s", "cpu s", "run s", "run cpu", "peak MiB");
    for (int w = 0; w < Ways; ++w)
        std::printf("  %-34s %8.3f %8.3f %8s %8s %9s\n", names[w], best[w].wall, best[w].cpu,
                    qPrintable(opt(best[w].runWall)), qPrintable(opt(best[w].runCpu)), qPrintable(opt(best[w].peakMiB)));
    std::printf("(wall and cpu: whole processes, start-up included; run: the batch run itself, from the click to the "
                "summary; lame and loudgain: every process of the way, its peak the highest of any one, at least the "
                "wrapper's own of about 7 MiB)\n\n");
    const Figures &o = best[Off], &a = best[AlbumGain], &p = best[Peer];
    std::printf("  %-48s run %.3f, process %.3f\n", "album gain wall / off wall [<= 1.03]:", a.runWall / o.runWall,
                a.wall / o.wall);
    std::printf("  %-48s run %.3f, process %.3f\n", "album gain cpu / off cpu:", a.runCpu / o.runCpu, a.cpu / o.cpu);
    std::printf("  %-48s run %.3f, process %.3f\n", "album gain wall / lame + loudgain wall:", a.runWall / p.wall,
                a.wall / p.wall);
    std::printf("  %-48s off %.3f, album gain %.3f\n", "core use of the run, wall / (cpu / workers):",
                o.runWall / (o.runCpu / workers), a.runWall / (a.runCpu / workers));

    std::printf("\nthe 8 MP3 files of the album gain way measured in this process (cpu s, best of %d; share of the cpu "
                "of ReplayGain off: run, process):\n",
                runs);
    const auto share = [&](const char *what, double seconds) {
        std::printf("  %-52s %7.3f  %6.1f %%  %6.1f %%\n", what, seconds, 100 * seconds / o.runCpu, 100 * seconds / o.cpu);
    };
    share("MeasureFile, as a 16-bit decode", split.measure);
    share("  decode alone (AudioReader::readFloat)", split.decode);
    share("  meter (MeasureFile - decode)", split.measure - split.decode);
    share("meter alone, on samples in memory", split.meter);
    share("  16-bit rounding and feeding (the rest)", split.meter - split.ebuLoudness - split.truePeak);
    share("  libebur128, integrated loudness", split.ebuLoudness);
    share("  true peak (TruePeakMeter)", split.truePeak);
    share("libebur128's own true peak, not used (with - without)", split.ebuBoth - split.ebuLoudness);

    // The outputs.
    std::printf("\nchecking the outputs...\n");
    int framesMissing = 0, bytesDiffer = 0, notTheMeasured = 0, albumsDiffer = 0, lameDiffers = 0, loudgainMissing = 0;
    double gainDiff = 0, peakDiff = 0;
    const QStringList names4 = {loudness::TrackGainName, loudness::TrackPeakName, loudness::AlbumGainName,
                                loudness::AlbumPeakName};
    QList<TxxxText> firstAlbum;
    for (int k = 0; k < Files; ++k) {
        const std::optional<QList<TxxxText>> run = replayGainRun(albumMp3.at(k));
        QStringList descriptions;
        if (run)
            for (const TxxxText &t : *run)
                descriptions << t.Description;
        if (descriptions != names4) {
            ++framesMissing;
            continue;
        }
        if (k == 0)
            firstAlbum = run->mid(2);
        if (!sameTexts(run->mid(2), firstAlbum))
            ++albumsDiffer;
        if (!sameTexts(run->mid(0, 2), split.frames.at(size_t(k))))
            ++notTheMeasured;
        const QByteArray audio = afterId3v2(albumMp3.at(k), false);
        if (audio.isEmpty() || audio != afterId3v2(offMp3.at(k), false))
            ++bytesDiffer;
        const QByteArray frames = afterId3v2(offMp3.at(k), true);
        if (frames.isEmpty() || frames != afterId3v2(lameMp3.at(k), true))
            ++lameDiffers;
        const std::optional<QList<TxxxText>> theirs = replayGainRun(lameMp3.at(k));
        if (!theirs) {
            ++loudgainMissing;
            continue;
        }
        for (const QString &name : names4) {
            const double ours = numberOf(valueOf(*run, name)), their = numberOf(valueOf(*theirs, name));
            if (std::isnan(their)) {
                ++loudgainMissing;
                break;
            }
            if (name.endsWith(QStringLiteral("_GAIN")))
                gainDiff = std::max(gainDiff, std::abs(ours - their));
            else
                peakDiff = std::max(peakDiff, std::abs(ours - their) / their);
        }
    }
    const auto count = [](int n, const char *what) { return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(what)); };
    std::printf("  album gain: the four REPLAYGAIN TXXX frames, track then album, in every MP3 file: %s\n",
                qPrintable(yesNo(framesMissing == 0, count(framesMissing, "without"))));
    std::printf("  album gain: the same album frames in all %d (one album): %s\n", Files,
                qPrintable(yesNo(framesMissing == 0 && albumsDiffer == 0, count(albumsDiffer, "differ"))));
    std::printf("  album gain: the bytes after the ID3v2 tag = those of ReplayGain off, byte for byte: %s\n",
                qPrintable(yesNo(framesMissing == 0 && bytesDiffer == 0, count(bytesDiffer, "differ"))));
    std::printf("  album gain: the track frames = this process's MeasureFile of the file: %s\n",
                qPrintable(yesNo(framesMissing == 0 && notTheMeasured == 0, count(notTheMeasured, "differ"))));
    std::printf("  lame's MP3 audio = the program's, byte for byte (tags left off): %s\n",
                qPrintable(yesNo(framesMissing == 0 && lameDiffers == 0, count(lameDiffers, "differ"))));
    const bool close = framesMissing == 0 && loudgainMissing == 0 && gainDiff <= GainToleranceDb
                       && peakDiff <= PeakTolerance;
    std::printf("  loudgain's gains within %.2f dB and peaks within %.1f %% of the program's: %s "
                "(largest differences %.2f dB, %.3f %%)\n",
                GainToleranceDb, 100 * PeakTolerance,
                qPrintable(yesNo(close, loudgainMissing ? count(loudgainMissing, "unread") : QString())), gainDiff,
                100 * peakDiff);
    const bool allGood = framesMissing == 0 && albumsDiffer == 0 && bytesDiffer == 0 && notTheMeasured == 0
                         && lameDiffers == 0 && close;
    return allGood ? 0 : 1;
}
