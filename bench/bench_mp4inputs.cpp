// Benchmark: recordings in MP4 files through the batch run in the program's own windows
// (the main window with its list of files, and the progress window), against ffmpeg
// encoding MP3 files itself and against ffmpeg decoding into the lame command line, each
// way in a process of its own (bench/mp4inputs.sh runs it on Xvfb with the xcb platform):
//   - two sets of 8 M4A files of 60 s, 44.1 kHz stereo, written by ffmpeg from music made
//     here: AAC at 256 kbit/s, and 16-bit ALAC;
//   - for each set, at 160 kbit/s: the program with the automatic number of workers;
//     `ffmpeg -i X -c:a libmp3lame -b:a 160k Y.mp3` two at a time; and
//     `ffmpeg -i X -f wav - | lame ... - Y.mp3` two at a time (both through xargs -P 2),
//     lame with the options that give the program's MP3 of the same samples;
//   - the program's peak memory for the 8 files and for 2 of them;
//   - the decode's share of the program's CPU time: this process reads every file of the
//     set through the audio reader, in the sample type and chunks the encoding core reads,
//     and that CPU time is divided by the program's for the set.
// For each set it prints the figures, the program's wall time over the faster of the two
// ffmpeg ways, and the program's core use, wall ÷ (CPU ÷ workers), 1.0 when every worker
// was busy from the click to the summary.
//
// The outputs are compared: the program's MP3 of each ALAC file is byte for byte lame's
// MP3 of ffmpeg's 16-bit WAVE decode of it (the third way's own output); the program's
// MP3 of each AAC file is byte for byte the program's own MP3 of ffmpeg's 32-bit float
// decode (`-c:a pcm_f32le`), made once after the measured runs; every MP3 of the ffmpeg
// ways must exist. `--runs N` repeats each way N times; times are the best of the runs,
// peak memory the highest.
//
//   bench_mp4inputs [--runs N]
#include "audioreader.h"
#include "batchbench.h"
#include "batchengine.h"
#include "inputfit.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace batchbench;

constexpr int Rate = 44100;
constexpr int Files = 8;
constexpr int FileSeconds = 60;
// The smaller batch that the peak memory of the whole set is held against.
constexpr int FewFiles = 2;
// The frames the encoding core reads at a time: the encoder library's chunk, one MP3
// frame of 1152 samples a channel.
constexpr int64_t ChunkFrames = 1152;

// One set of inputs: its name in the figures, the folder prefix, and ffmpeg's encoder
// options for it.
struct InputSet {
    const char *name;
    QString prefix;
    QStringList codec;
};

// ffmpeg without the keyboard, saying only what goes wrong, and writing over old output.
QStringList ffmpegCommand()
{
    return {QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
}

// The CPU seconds this process spends reading every file through the audio reader to its
// end, as the encoding core reads it: 16-bit samples as 16-bit integers, deeper ones as
// 32-bit integers, floats as floats, ChunkFrames at a time. -1 when a file does not open
// or does not read whole.
double decodeCpuSeconds(const QStringList &files)
{
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    try {
        for (const QString &file : files) {
            audio::AudioReader reader = audio::AudioReader::open(file, platform::Share::DenyNone);
            if (!reader.isOpen())
                return -1;
            const audio::AudioInfo &info = reader.info();
            const size_t samples = size_t(ChunkFrames) * size_t(info.Channels);
            std::vector<int16_t> shorts;
            std::vector<int32_t> ints;
            std::vector<float> floats;
            int64_t got = 0;
            if (!NeedsWideSamples(info)) {
                shorts.resize(samples);
                do
                    got = reader.readShort(shorts.data(), ChunkFrames);
                while (got > 0);
            } else if (info.Samples == audio::SampleKind::Float) {
                floats.resize(samples);
                do
                    got = reader.readFloat(floats.data(), ChunkFrames);
                while (got > 0);
            } else {
                ints.resize(samples);
                do
                    got = reader.readInt(ints.data(), ChunkFrames);
                while (got > 0);
            }
            if (reader.framesRead() != info.Frames)
                return -1;
        }
    } catch (const platform::FileError &) {
        return -1;
    }
    getrusage(RUSAGE_SELF, &after);
    return cpuSeconds(after) - cpuSeconds(before);
}

// The list that xargs reads, one item a line: each input, then its MP3 in `outFolder`.
bool writePairs(const QString &listPath, const QStringList &inputs, const QDir &outFolder)
{
    QByteArray list;
    for (const QString &file : inputs)
        list += QFile::encodeName(file) + '\n' + QFile::encodeName(outFolder.filePath(mp3Name(file))) + '\n';
    return writeFile(listPath, list);
}

// xargs running `command` on the pairs of the list, two at a time; the shell scripts get
// the input as $1 and the output as $2, never written into their text.
Figures twoAtATime(const QStringList &command, const QString &pairList, const QString &log)
{
    return batchbench::run(QStringList{QStringLiteral("xargs"), QStringLiteral("-d"), QStringLiteral("\\n"), QStringLiteral("-P"),
                           QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("2")}
                   + command,
               log, pairList);
}

// The files of `inputs` whose MP3 in `a` is not byte for byte their MP3 in `b` (or is
// missing in either).
int differing(const QStringList &inputs, const QDir &a, const QDir &b)
{
    int count = 0;
    for (const QString &file : inputs) {
        const QByteArray first = digest(a.filePath(mp3Name(file)));
        if (first.isEmpty() || digest(b.filePath(mp3Name(file))) != first)
            ++count;
    }
    return count;
}

// The files of `inputs` without an MP3 in `folder` that holds anything.
int missing(const QStringList &inputs, const QDir &folder)
{
    int count = 0;
    for (const QString &file : inputs)
        if (QFileInfo(folder.filePath(mp3Name(file))).size() <= 0)
            ++count;
    return count;
}

}  // namespace

int main(int argc, char **argv)
{
    if (isChild(argc, argv))
        return runChild(argc, argv);
    int runs = 1;
    if (argc == 3 && std::string(argv[1]) == "--runs")
        runs = std::max(1, std::atoi(argv[2]));
    else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
        return 2;
    }
    const QString self = QFile::decodeName(argv[0]);

    enum { Aac, Alac, Sets };
    const InputSet sets[Sets] = {
        {"AAC 256 kbit/s", QStringLiteral("aac"),
         {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("256k")}},
        {"ALAC 16-bit", QStringLiteral("alac"),
         {QStringLiteral("-c:a"), QStringLiteral("alac"), QStringLiteral("-sample_fmt"), QStringLiteral("s16p")}},
    };
    QTemporaryDir dir;
    const QDir root(dir.path());
    QStringList folders = {QStringLiteral("src"), QStringLiteral("aac-f32"), QStringLiteral("aac-f32-program")};
    for (const InputSet &set : sets)
        for (const char *way : {"in", "program", "few", "ffmpeg", "pipe"})
            folders << set.prefix + QLatin1Char('-') + QLatin1String(way);
    for (const QString &folder : folders)
        if (!dir.isValid() || !root.mkpath(folder)) {
            std::fprintf(stderr, "cannot make the working folders\n");
            return 1;
        }
    const auto folder = [&](const InputSet &set, const char *way) {
        return QDir(root.filePath(set.prefix + QLatin1Char('-') + QLatin1String(way)));
    };
    const QString log = root.filePath(QStringLiteral("child.out"));

    std::printf("generating %d AAC and %d ALAC files of %d s, 44.1 kHz stereo, with ffmpeg...\n", Files, Files,
                FileSeconds);
    std::fflush(stdout);
    QStringList inputs[Sets];
    for (int k = 1; k <= Files; ++k) {
        const QString raw = root.filePath(QStringLiteral("src/take%1.raw").arg(k));
        QByteArray samples;
        appendMusic(samples, k, FileSeconds * Rate, Rate, 16);
        if (!writeFile(raw, samples)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(raw));
            return 1;
        }
        for (int s = 0; s < Sets; ++s) {
            inputs[s] << folder(sets[s], "in").filePath(QStringLiteral("take%1.m4a").arg(k));
            const Figures written =
                batchbench::run(ffmpegCommand()
                        + QStringList{QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
                                      QString::number(Rate), QStringLiteral("-ac"), QStringLiteral("2"),
                                      QStringLiteral("-i"), raw}
                        + sets[s].codec + QStringList{inputs[s].last()},
                    log);
            if (!written.ok) {
                std::fprintf(stderr, "ffmpeg could not write %s\n", qPrintable(inputs[s].last()));
                return 1;
            }
        }
        QFile::remove(raw);
    }

    // The two ffmpeg ways, as scripts that xargs hands an input and an output. The lame
    // options are the benchmark's own constants.
    const QStringList ffmpegMp3 = {
        QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("exec ffmpeg -nostdin -hide_banner -loglevel error -y -i \"$1\" -c:a libmp3lame -b:a %1k \"$2\"")
            .arg(Kbps),
        QStringLiteral("sh")};
    const QStringList ffmpegLame = {
        QStringLiteral("bash"), QStringLiteral("-c"),
        QStringLiteral("set -o pipefail; ffmpeg -nostdin -hide_banner -loglevel error -i \"$1\" -f wav - | %1 - \"$2\"")
            .arg(lameCommand(-1).join(QLatin1Char(' '))),
        QStringLiteral("bash")};
    QString ffmpegPairs[Sets], pipePairs[Sets];
    for (int s = 0; s < Sets; ++s) {
        ffmpegPairs[s] = root.filePath(sets[s].prefix + QStringLiteral("-ffmpeg.txt"));
        pipePairs[s] = root.filePath(sets[s].prefix + QStringLiteral("-pipe.txt"));
        if (!writePairs(ffmpegPairs[s], inputs[s], folder(sets[s], "ffmpeg"))
            || !writePairs(pipePairs[s], inputs[s], folder(sets[s], "pipe")))
            return 1;
    }

    enum { Program, Few, FfmpegMp3, FfmpegLame, Ways };
    const char *names[Ways] = {"program, automatic", "program, 2 files", "ffmpeg libmp3lame, two at a time",
                               "ffmpeg | lame, two at a time"};
    Figures best[Sets][Ways];
    double bestDecode[Sets] = {-1, -1};
    for (int r = 0; r < runs; ++r) {
        for (int s = 0; s < Sets; ++s) {
            Figures now[Ways];
            now[Program] = runProgram(self, 0, folder(sets[s], "program").path(), inputs[s], log);
            now[Few] = runProgram(self, 0, folder(sets[s], "few").path(), inputs[s].mid(0, FewFiles), log);
            now[FfmpegMp3] = twoAtATime(ffmpegMp3, ffmpegPairs[s], log);
            now[FfmpegLame] = twoAtATime(ffmpegLame, pipePairs[s], log);
            for (int w = 0; w < Ways; ++w) {
                if (!now[w].ok) {
                    std::printf("%s: %s failed\n", sets[s].name, names[w]);
                    return 1;
                }
                if (r == 0)
                    best[s][w] = now[w];
                else
                    best[s][w].keepBest(now[w]);
            }
            const double decode = decodeCpuSeconds(inputs[s]);
            if (decode < 0) {
                std::printf("%s: the audio reader did not read every file whole\n", sets[s].name);
                return 1;
            }
            bestDecode[s] = r == 0 ? decode : std::min(bestDecode[s], decode);
        }
    }

    // The AAC files' reference: ffmpeg's float decode of each, through the program.
    std::printf("checking the outputs...\n");
    std::fflush(stdout);
    const QDir f32(root.filePath(QStringLiteral("aac-f32")));
    QStringList floatWaves;
    for (const QString &file : inputs[Aac]) {
        floatWaves << f32.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".wav"));
        if (!batchbench::run(ffmpegCommand()
                     + QStringList{QStringLiteral("-i"), file, QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"),
                                   floatWaves.last()},
                 log)
                 .ok) {
            std::fprintf(stderr, "ffmpeg could not decode %s\n", qPrintable(file));
            return 1;
        }
    }
    const QDir floatMp3(root.filePath(QStringLiteral("aac-f32-program")));
    if (!runProgram(self, 0, floatMp3.path(), floatWaves, log).ok) {
        std::printf("the program failed on ffmpeg's float decode of the AAC files\n");
        return 1;
    }

    const int workers = BatchEngine::WorkerCount(0);
    std::printf("\n%d files of %d s a set, 44.1 kHz stereo, to %d kbit/s; %d worker(s) automatic; best of %d run(s)\n",
                Files, FileSeconds, Kbps, workers, runs);
    std::printf("platform: %s\n", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)")).toUtf8().constData());
    const auto opt = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 3); };
    for (int s = 0; s < Sets; ++s) {
        const Figures *f = best[s];
        std::printf("\n%s\n", sets[s].name);
        std::printf("  %-34s %8s %8s %8s %8s %9s\n", "way", "wall s", "cpu s", "run s", "run cpu", "peak MiB");
        for (int w = 0; w < Ways; ++w)
            std::printf("  %-34s %8.3f %8.3f %8s %8s %9s\n", names[w], f[w].wall, f[w].cpu,
                        qPrintable(opt(f[w].runWall)), qPrintable(opt(f[w].runCpu)), qPrintable(opt(f[w].peakMiB)));
        std::printf("  %-34s %8s %8.3f\n", "decode alone (audio reader)", "-", bestDecode[s]);
        const int faster = f[FfmpegMp3].wall <= f[FfmpegLame].wall ? FfmpegMp3 : FfmpegLame;
        std::printf("  %-55s run %.3f, process %.3f (%s)\n", "program wall / faster ffmpeg way wall [<= 1.0, ~0.95]:",
                    f[Program].runWall / f[faster].wall, f[Program].wall / f[faster].wall, names[faster]);
        std::printf("  %-55s run %.3f, process %.3f\n", "core use, wall / (cpu / workers) [<= 1.05]:",
                    f[Program].runWall / (f[Program].runCpu / workers), f[Program].wall / (f[Program].cpu / workers));
        std::printf("  %-55s run %.3f, process %.3f\n", "decode cpu / program cpu:", bestDecode[s] / f[Program].runCpu,
                    bestDecode[s] / f[Program].cpu);
        std::printf("  peak memory, %d files / %d files [the same]:               %.1f MiB / %.1f MiB = %.3f\n", Files,
                    FewFiles, f[Program].peakMiB, f[Few].peakMiB, f[Program].peakMiB / f[Few].peakMiB);
    }
    std::printf("(wall and cpu: whole processes, start-up included; run: the batch run itself, from the click to the summary)\n");

    // What each output is held against, and how many fail.
    const int alacDiffer = differing(inputs[Alac], folder(sets[Alac], "program"), folder(sets[Alac], "pipe"))
                           + differing(inputs[Alac].mid(0, FewFiles), folder(sets[Alac], "few"), folder(sets[Alac], "pipe"));
    const int aacDiffer = differing(inputs[Aac], folder(sets[Aac], "program"), floatMp3)
                          + differing(inputs[Aac].mid(0, FewFiles), folder(sets[Aac], "few"), floatMp3);
    int absent = 0;
    for (int s = 0; s < Sets; ++s)
        absent += missing(inputs[s], folder(sets[s], "ffmpeg")) + missing(inputs[s], folder(sets[s], "pipe"));
    std::printf("\noutputs compared:\n");
    std::printf("  ALAC: the program's MP3 = lame's MP3 of ffmpeg's 16-bit WAVE decode, byte for byte: %s\n",
                alacDiffer == 0 ? "yes" : qPrintable(QStringLiteral("NO (%1 differ)").arg(alacDiffer)));
    std::printf("  AAC: the program's MP3 = the program's MP3 of ffmpeg's pcm_f32le decode, byte for byte: %s\n",
                aacDiffer == 0 ? "yes" : qPrintable(QStringLiteral("NO (%1 differ)").arg(aacDiffer)));
    std::printf("  every MP3 of the two ffmpeg ways written: %s\n",
                absent == 0 ? "yes" : qPrintable(QStringLiteral("NO (%1 missing)").arg(absent)));
    return alacDiffer == 0 && aacDiffer == 0 && absent == 0 ? 0 : 1;
}
