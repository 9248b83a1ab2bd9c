// Benchmark: the batch run on its worker threads in the program's own windows (the main
// window with its list of files, and the progress window), against
// the lame command line, each way in a process of its own (bench/threads.sh runs it on
// Xvfb with the xcb platform, as the program meets a desktop):
//   - 8 files of 60 s, 44.1 kHz stereo, at 160 kbit/s: the program with the automatic
//     number of workers, the program one file at a time, lame one file after another,
//     and lame two at a time (xargs -P 2);
//   - the same 8 files at VBR quality 2: the program with the automatic number of
//     workers and one at a time, against `lame -V 2` one after another and two at a time;
//   - one 10-minute file: the program against lame;
//   - many short files: 200 files of 2 s and 5,000 files of 0.2 s (a sound-effects
//     library), the program with the automatic number of workers against lame two at a
//     time;
//   - the program's peak memory for the 8 files and for 2 of them, and after the 5,000;
//   - 8 FLAC files of 60 s, 24-bit, 48 kHz stereo, at 160 kbit/s (written by flac from
//     samples made here): the program with the automatic number of workers and one at a
//     time, against lame reading the same FLAC files one after another and two at a time.
// For each run of the program with several workers it prints the core use as
// wall ÷ (CPU ÷ workers): 1.0 when every worker was busy from the click to the summary.
// Every output is checked against lame's. `--runs N` repeats each way N times; times
// are the best of the runs, peak memory the highest.
//
// The child that runs one batch, and the helpers both batch benchmarks use, are in
// batchbench.h.
#include "batchbench.h"
#include "batchengine.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace batchbench;

constexpr int Files = 8;
constexpr int FileSeconds = 60;
constexpr int LongSeconds = 600;
constexpr int VbrQuality = 2;
// The sets of short files: how many, and their length in milliseconds.
constexpr int ShortFiles = 200;
constexpr int ShortMs = 2000;
constexpr int TinyFiles = 5000;
constexpr int TinyMs = 200;
// The FLAC set, as many files of the same length as the first set: its rate and depth.
constexpr int FlacRate = 48000;
constexpr int FlacBits = 24;

bool writeWave(const QString &path, int seed, int seconds)
{
    return writeWaveMs(path, seed, seconds * 1000);
}

}  // namespace

int main(int argc, char **argv)
{
    if (isChild(argc, argv))
        return runChild(argc, argv);
    int runs = 1;
    if (argc == 3 && std::string(argv[1]) == "--runs")
        runs = std::max(1, std::atoi(argv[2]));
    const QString self = QFile::decodeName(argv[0]);

    QTemporaryDir dir;
    const QDir root(dir.path());
    const QStringList folders = {"in", "auto", "one", "two", "long", "lame", "lame2", "lamelong",
                                 "autovbr", "onevbr", "lamevbr", "lamevbr2", "short-in", "short-auto",
                                 "short-lame2", "tiny-in", "tiny-auto", "tiny-lame2", "flac-src", "flac-in",
                                 "flac-auto", "flac-one", "flac-lame", "flac-lame2"};
    for (const QString &folder : folders)
        if (!dir.isValid() || !root.mkpath(folder)) {
            std::fprintf(stderr, "cannot make the working folders\n");
            return 1;
        }
    std::printf("generating %d files of %d s and one of %d s, 44.1 kHz stereo...\n", Files, FileSeconds, LongSeconds);
    std::fflush(stdout);
    QStringList files;
    for (int k = 1; k <= Files; ++k) {
        files << root.filePath(QStringLiteral("in/take%1.wav").arg(k));
        if (!writeWave(files.last(), k, FileSeconds))
            return 1;
    }
    const QString longFile = root.filePath(QStringLiteral("in/long.wav"));
    if (!writeWave(longFile, 11, LongSeconds))
        return 1;
    std::printf("generating %d files of %d ms and %d files of %d ms...\n", ShortFiles, ShortMs, TinyFiles, TinyMs);
    std::fflush(stdout);
    const auto writeSet = [&](const QString &folder, int count, int ms) {
        QStringList set;
        for (int k = 1; k <= count; ++k) {
            set << root.filePath(QStringLiteral("%1/take%2.wav").arg(folder).arg(k, 4, 10, QLatin1Char('0')));
            if (!writeWaveMs(set.last(), k % 16, ms))
                return QStringList();
        }
        return set;
    };
    const QStringList shortFiles = writeSet(QStringLiteral("short-in"), ShortFiles, ShortMs);
    const QStringList tinyFiles = writeSet(QStringLiteral("tiny-in"), TinyFiles, TinyMs);
    if (shortFiles.isEmpty() || tinyFiles.isEmpty())
        return 1;
    std::printf("generating %d FLAC files of %d s, %d-bit %g kHz stereo...\n", Files, FileSeconds, FlacBits,
                FlacRate / 1000.0);
    std::fflush(stdout);
    // flac reads the raw samples and writes each file at its default level.
    QStringList flacFiles;
    for (int k = 1; k <= Files; ++k) {
        const QString raw = root.filePath(QStringLiteral("flac-src/take%1.raw").arg(k));
        flacFiles << root.filePath(QStringLiteral("flac-in/take%1.flac").arg(k));
        QByteArray samples;
        appendMusic(samples, k, FileSeconds * FlacRate, FlacRate, FlacBits);
        if (!writeFile(raw, samples))
            return 1;
        const Figures written = batchbench::run({QStringLiteral("flac"), QStringLiteral("-s"), QStringLiteral("-f"),
                                     QStringLiteral("--force-raw-format"), QStringLiteral("--endian=little"),
                                     QStringLiteral("--sign=signed"), QStringLiteral("--channels=2"),
                                     QStringLiteral("--bps=%1").arg(FlacBits),
                                     QStringLiteral("--sample-rate=%1").arg(FlacRate), QStringLiteral("-o"),
                                     flacFiles.last(), raw},
                                    root.filePath(QStringLiteral("flac.out")));
        QFile::remove(raw);
        if (!written.ok) {
            std::fprintf(stderr, "flac could not write %s\n", qPrintable(flacFiles.last()));
            return 1;
        }
    }
    const QString flacKhz = QString::number(FlacRate / 1000.0);
    // xargs reads the input and output of each lame run, two arguments a run.
    const auto writePairsOf = [&](const QStringList &inputs, const QString &name, const QString &outFolder) {
        const QString pairs = root.filePath(name);
        QFile list(pairs);
        if (!list.open(QIODevice::WriteOnly))
            return QString();
        for (const QString &file : inputs)
            list.write(QFile::encodeName(file) + '\n' + QFile::encodeName(root.filePath(outFolder + QLatin1Char('/') + mp3Name(file))) + '\n');
        return pairs;
    };
    const auto writePairs = [&](const QString &name, const QString &outFolder) { return writePairsOf(files, name, outFolder); };
    const QString shortPairs = writePairsOf(shortFiles, QStringLiteral("shortpairs.txt"), QStringLiteral("short-lame2"));
    const QString tinyPairs = writePairsOf(tinyFiles, QStringLiteral("tinypairs.txt"), QStringLiteral("tiny-lame2"));
    if (shortPairs.isEmpty() || tinyPairs.isEmpty())
        return 1;
    const QString pairs = writePairs(QStringLiteral("pairs.txt"), QStringLiteral("lame2"));
    const QString pairsVbr = writePairs(QStringLiteral("pairsvbr.txt"), QStringLiteral("lamevbr2"));
    const QString flacPairs = writePairsOf(flacFiles, QStringLiteral("flacpairs.txt"), QStringLiteral("flac-lame2"));
    if (pairs.isEmpty() || pairsVbr.isEmpty() || flacPairs.isEmpty())
        return 1;
    const QString log = root.filePath(QStringLiteral("child.out"));
    const auto program = [&](int threads, const QString &out, const QStringList &inputs, int vbr = -1) {
        return runProgram(self, threads, root.filePath(out), inputs, log, vbr);
    };
    const auto lameOneAfterAnother = [&](const QStringList &inputs, const QString &outFolder, int vbr,
                                         const QString &khz = QStringLiteral("44.1")) {
        Figures all;
        QElapsedTimer serial;
        serial.start();
        for (const QString &file : inputs)
            all.add(batchbench::run(lameArgs(file, root.filePath(outFolder + QLatin1Char('/') + mp3Name(file)), vbr, khz), log));
        all.wall = serial.nsecsElapsed() / 1e9;
        return all;
    };
    const auto lameTwoAtATime = [&](const QString &pairList, int vbr, const QString &khz = QStringLiteral("44.1")) {
        return batchbench::run(QStringList{QStringLiteral("xargs"), QStringLiteral("-P"), QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("2")}
                       + lameCommand(vbr, khz),
                   log, pairList);
    };

    enum { Auto, One, Lame, LameTwo, LongProgram, LongLame, TwoFiles, AutoVbr, OneVbr, LameVbr, LameVbrTwo,
           ShortAuto, ShortLameTwo, TinyAuto, TinyLameTwo, FlacAuto, FlacOne, FlacLame, FlacLameTwo, Ways };
    const char *names[Ways] = {"program, automatic", "program, 1 at a time", "lame, one after another",
                               "lame, two at a time", "program, 10-min file", "lame, 10-min file",
                               "program, 2 files", "VBR 2 program, automatic", "VBR 2 program, 1 at a time",
                               "VBR 2 lame, one after", "VBR 2 lame, two at a time",
                               "200 x 2 s program, automatic", "200 x 2 s lame, two at a time",
                               "5000 x 0.2 s program, auto", "5000 x 0.2 s lame, two at a time",
                               "FLAC program, automatic", "FLAC program, 1 at a time",
                               "FLAC lame, one after another", "FLAC lame, two at a time"};
    Figures best[Ways];
    for (int r = 0; r < runs; ++r) {
        Figures now[Ways];
        now[Auto] = program(0, QStringLiteral("auto"), files);
        now[One] = program(1, QStringLiteral("one"), files);
        now[Lame] = lameOneAfterAnother(files, QStringLiteral("lame"), -1);
        now[LameTwo] = lameTwoAtATime(pairs, -1);
        now[LongProgram] = program(0, QStringLiteral("long"), {longFile});
        now[LongLame] = batchbench::run(lameArgs(longFile, root.filePath(QStringLiteral("lamelong/long.mp3"))), log);
        now[TwoFiles] = program(0, QStringLiteral("two"), files.mid(0, 2));
        now[AutoVbr] = program(0, QStringLiteral("autovbr"), files, VbrQuality);
        now[OneVbr] = program(1, QStringLiteral("onevbr"), files, VbrQuality);
        now[LameVbr] = lameOneAfterAnother(files, QStringLiteral("lamevbr"), VbrQuality);
        now[LameVbrTwo] = lameTwoAtATime(pairsVbr, VbrQuality);
        now[ShortAuto] = program(0, QStringLiteral("short-auto"), shortFiles);
        now[ShortLameTwo] = lameTwoAtATime(shortPairs, -1);
        now[TinyAuto] = program(0, QStringLiteral("tiny-auto"), tinyFiles);
        now[TinyLameTwo] = lameTwoAtATime(tinyPairs, -1);
        now[FlacAuto] = program(0, QStringLiteral("flac-auto"), flacFiles);
        now[FlacOne] = program(1, QStringLiteral("flac-one"), flacFiles);
        now[FlacLame] = lameOneAfterAnother(flacFiles, QStringLiteral("flac-lame"), -1, flacKhz);
        now[FlacLameTwo] = lameTwoAtATime(flacPairs, -1, flacKhz);
        for (int w = 0; w < Ways; ++w) {
            if (!now[w].ok) {
                std::printf("%s failed\n", names[w]);
                return 1;
            }
            if (r == 0)
                best[w] = now[w];
            else
                best[w].keepBest(now[w]);
        }
    }

    bool identical = true;
    for (const QString &file : files) {
        const QByteArray lame = digest(root.filePath(QStringLiteral("lame/") + mp3Name(file)));
        for (const QString &folder : {QStringLiteral("auto"), QStringLiteral("one"), QStringLiteral("lame2")})
            identical = identical && !lame.isEmpty() && digest(root.filePath(folder + QLatin1Char('/') + mp3Name(file))) == lame;
        const QByteArray lameVbr = digest(root.filePath(QStringLiteral("lamevbr/") + mp3Name(file)));
        for (const QString &folder : {QStringLiteral("autovbr"), QStringLiteral("onevbr"), QStringLiteral("lamevbr2")})
            identical = identical && !lameVbr.isEmpty() && digest(root.filePath(folder + QLatin1Char('/') + mp3Name(file))) == lameVbr;
    }
    identical = identical && digest(root.filePath(QStringLiteral("long/long.mp3"))) == digest(root.filePath(QStringLiteral("lamelong/long.mp3")));
    const auto sameAsLame = [&](const QStringList &inputs, const QString &ours, const QString &lames) {
        for (const QString &file : inputs) {
            const QByteArray lame = digest(root.filePath(lames + QLatin1Char('/') + mp3Name(file)));
            if (lame.isEmpty() || digest(root.filePath(ours + QLatin1Char('/') + mp3Name(file))) != lame)
                return false;
        }
        return true;
    };
    identical = identical && sameAsLame(shortFiles, QStringLiteral("short-auto"), QStringLiteral("short-lame2"))
                && sameAsLame(tinyFiles, QStringLiteral("tiny-auto"), QStringLiteral("tiny-lame2"));
    for (const QString &folder : {QStringLiteral("flac-auto"), QStringLiteral("flac-one"), QStringLiteral("flac-lame2")})
        identical = identical && sameAsLame(flacFiles, folder, QStringLiteral("flac-lame"));

    std::printf("\n%d files of %d s and one of %d s, 44.1 kHz stereo, %d kbit/s; %d worker(s) automatic; best of %d run(s)\n",
                Files, FileSeconds, LongSeconds, Kbps, BatchEngine::WorkerCount(0), runs);
    std::printf("FLAC set: %d files of %d s, %d-bit %g kHz stereo, %d kbit/s\n", Files, FileSeconds, FlacBits,
                FlacRate / 1000.0, Kbps);
    std::printf("platform: %s\n", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)")).toUtf8().constData());
    std::printf("  %-34s %8s %8s %8s %8s %9s\n", "way", "wall s", "cpu s", "run s", "run cpu", "peak MiB");
    for (int w = 0; w < Ways; ++w) {
        const Figures &f = best[w];
        const auto opt = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 3); };
        std::printf("  %-34s %8.3f %8.3f %8s %8s %9s\n", names[w], f.wall, f.cpu, qPrintable(opt(f.runWall)),
                    qPrintable(opt(f.runCpu)), qPrintable(opt(f.peakMiB)));
    }
    std::printf("(wall and cpu: whole processes, start-up included; run: the batch run itself, from the click to the summary)\n");
    std::printf("\nratios (goal in brackets):\n");
    // The program's figure over lame's, for the batch run alone and for the whole process.
    const auto ratio = [&](const char *label, int way, int lameWay, bool cpu) {
        const Figures &f = best[way];
        const double lame = cpu ? best[lameWay].cpu : best[lameWay].wall;
        std::printf("  %-55s run %.3f, process %.3f\n", label, (cpu ? f.runCpu : f.runWall) / lame, (cpu ? f.cpu : f.wall) / lame);
    };
    ratio("automatic wall / lame two at a time wall [<= 1.05]:", Auto, LameTwo, false);
    ratio("automatic wall / lame one after another wall:", Auto, Lame, false);
    ratio("1 at a time cpu / lame one after another cpu [<= 1.0]:", One, Lame, true);
    ratio("10-minute file cpu / lame cpu [<= 1.0]:", LongProgram, LongLame, true);
    ratio("VBR 2, automatic / two at a time wall [<= 1.05]:", AutoVbr, LameVbrTwo, false);
    ratio("VBR 2, 1 at a time / one after another cpu [<= 1.0]:", OneVbr, LameVbr, true);
    ratio("200 x 2 s, automatic / two at a time wall:", ShortAuto, ShortLameTwo, false);
    ratio("5000 x 0.2 s, automatic / two at a time wall [<= 0.9]:", TinyAuto, TinyLameTwo, false);
    ratio("FLAC, automatic / two at a time wall [<= 1.0]:", FlacAuto, FlacLameTwo, false);
    ratio("FLAC, 1 at a time / one after another cpu [<= 1.0]:", FlacOne, FlacLame, true);
    std::printf("  peak memory, 8 files / 2 files [the same]:              %.1f MiB / %.1f MiB = %.3f\n",
                best[Auto].peakMiB, best[TwoFiles].peakMiB, best[Auto].peakMiB / best[TwoFiles].peakMiB);
    std::printf("  peak memory after 5000 files:                           %.1f MiB\n", best[TinyAuto].peakMiB);
    // Core use: how much of the time every worker had a file. The lame figures divide
    // by the two processes that xargs keeps running.
    const int workers = BatchEngine::WorkerCount(0);
    std::printf("\ncore use, wall / (cpu / workers) [<= 1.03 for 8 x 60 s and 200 x 2 s, <= 1.10 for 5000 x 0.2 s]:\n");
    const auto coreUse = [&](const char *label, int way, int divisor) {
        const Figures &f = best[way];
        if (f.runWall > 0)
            std::printf("  %-36s run %.3f, process %.3f\n", label, f.runWall / (f.runCpu / divisor), f.wall / (f.cpu / divisor));
        else
            std::printf("  %-36s process %.3f\n", label, f.wall / (f.cpu / divisor));
    };
    coreUse("8 x 60 s, program automatic:", Auto, workers);
    coreUse("8 x 60 s, lame two at a time:", LameTwo, 2);
    coreUse("VBR 2 8 x 60 s, program automatic:", AutoVbr, workers);
    coreUse("200 x 2 s, program automatic:", ShortAuto, workers);
    coreUse("200 x 2 s, lame two at a time:", ShortLameTwo, 2);
    coreUse("5000 x 0.2 s, program automatic:", TinyAuto, workers);
    coreUse("5000 x 0.2 s, lame two at a time:", TinyLameTwo, 2);
    coreUse("FLAC 8 x 60 s, program automatic:", FlacAuto, workers);
    coreUse("FLAC 8 x 60 s, lame two at a time:", FlacLameTwo, 2);
    std::printf("outputs identical to lame's: %s\n", identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
