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
// The child "--child THREADS VBR OUTDIR FILE..." runs one batch (BtnEncodeClick) with
// that VBR quality (-1: constant bit rate) and prints
// the wall and CPU nanoseconds of the run itself and its peak memory (VmHWM, kB). The
// peak comes from the child itself: the one that wait4 reports starts from the
// spawning process's own at the exec.
#include "UHaupt.h"
#include "batchengine.h"
#include "batchrun.h"
#include "bladeencbinding.h"
#include "konfig.h"
#include "messagebox.h"
#include "program.h"
#include "windows.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int Rate = 44100;
constexpr int Kbps = 160;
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

double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    KeepFreedMemoryForTheNextFile();  // as the program does
    const QStringList args = app.arguments();  // self --child THREADS VBR OUTDIR FILE...
    const LibraryLoad load = LoadBladeEnc();
    if (!load) {
        std::fprintf(stderr, "cannot load BLADEENC.DLL: %s\n", qPrintable(load.Error));
        return 1;
    }
    bool failed = false;
    platform::setMessageBoxHandler([&failed](QObject *, const QString &text, const QString &, platform::MsgIcon,
                                             platform::MsgButtons) {
        if (!text.startsWith(QLatin1String("Done.\r"))) {
            std::fprintf(stderr, "box: %s\n", qPrintable(text));
            failed = true;
        }
        return platform::MsgAnswer::Ok;
    });
    // The program's own windows, with settings of their own in a folder that goes away.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    CreateWindows();
    Haupt->show();
    Konfig.Threads = args.at(2).toInt();
    Konfig.Vbr = args.at(3).toInt();
    Konfig.OutputDir = args.at(4);
    Konfig.Bitrate = Kbps;
    Haupt->BoxFiles->addItems(args.mid(5));
    QCoreApplication::processEvents();
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    BtnEncodeClick(*Haupt);
    const qint64 wall = timer.nsecsElapsed();
    getrusage(RUSAGE_SELF, &after);
    long peakKiB = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakKiB = line.mid(6).trimmed().split(' ').first().toLong();
    std::printf("%lld %lld %ld\n", static_cast<long long>(wall),
                static_cast<long long>((cpuSeconds(after) - cpuSeconds(before)) * 1e9), peakKiB);
    DestroyWindows();
    return failed ? 1 : 0;
}

void putLe16(QByteArray &b, int16_t v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

void putLe32(QByteArray &b, uint32_t v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

// Stereo little-endian samples of `bits` (16 or 24) at `rate`: two gliding, swelling
// tones with some noise, appended to `b`.
void appendMusic(QByteArray &b, int seed, int frames, int rate, int bits)
{
    const double full = double((1 << (bits - 1)) - 1);
    const int bytes = bits / 8;
    const auto put = [&](double v) {
        char raw[4];
        qToLittleEndian(int32_t(std::lround(full * v)), raw);
        b.append(raw, bytes);
    };
    b.reserve(b.size() + frames * 2 * bytes);
    uint32_t noise = 12345u + uint32_t(seed);
    double p1 = 0, p2 = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        p1 += 2 * M_PI * 110.0 * (seed + 2) * (1.0 + 0.05 * std::sin(0.3 * t)) / rate;
        p2 += 2 * M_PI * 165.0 * (seed + 1) / rate;
        const double swell = 0.6 + 0.4 * std::sin(0.5 * t + seed);
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.02;
        put(swell * (0.4 * std::sin(p1) + 0.2 * std::sin(3 * p2)) + n);
        put(swell * (0.3 * std::sin(p2) + 0.2 * std::sin(2 * p1)) - n);
    }
}

bool writeFile(const QString &path, const QByteArray &b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// A plain 44-byte header and 16-bit music at 44.1 kHz.
bool writeWaveMs(const QString &path, int seed, int ms)
{
    const int frames = int(int64_t(ms) * Rate / 1000);
    QByteArray b("RIFF");
    putLe32(b, 36 + uint32_t(frames) * 4);
    b.append("WAVEfmt ");
    putLe32(b, 16);
    putLe16(b, 1);
    putLe16(b, 2);
    putLe32(b, Rate);
    putLe32(b, Rate * 4);
    putLe16(b, 4);
    putLe16(b, 16);
    b.append("data");
    putLe32(b, uint32_t(frames) * 4);
    appendMusic(b, seed, frames, Rate, 16);
    return writeFile(path, b);
}

bool writeWave(const QString &path, int seed, int seconds)
{
    return writeWaveMs(path, seed, seconds * 1000);
}

// What one way cost: the process (its children included) and, for the program, the run
// itself as the child measured it.
struct Figures {
    double wall = 0;       // s, whole processes
    double cpu = 0;        // s, user + system of the processes
    double runWall = -1;   // s, the batch run alone (program only)
    double runCpu = -1;
    double peakMiB = -1;   // program only
    bool ok = true;

    void add(const Figures &o)
    {
        wall += o.wall;
        cpu += o.cpu;
        peakMiB = std::max(peakMiB, o.peakMiB);
        ok = ok && o.ok;
    }
    void keepBest(const Figures &o)
    {
        wall = std::min(wall, o.wall);
        cpu = std::min(cpu, o.cpu);
        runWall = std::min(runWall, o.runWall);
        runCpu = std::min(runCpu, o.runCpu);
        peakMiB = std::max(peakMiB, o.peakMiB);
        ok = ok && o.ok;
    }
};

// Runs a command, standard input from `stdinPath` when given, standard output into
// `stdoutPath`; wall time and CPU time from wait4 (which counts the command's own
// children too).
Figures run(const QStringList &command, const QString &stdoutPath, const QString &stdinPath = QString())
{
    Figures f;
    std::vector<QByteArray> bytes;
    for (const QString &arg : command)
        bytes.push_back(QFile::encodeName(arg));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(stdoutPath), in = QFile::encodeName(stdinPath);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!stdinPath.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        f.ok = false;
        return f;
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    f.wall = timer.nsecsElapsed() / 1e9;
    f.cpu = cpuSeconds(usage);
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QFile printed(stdoutPath);
    if (printed.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> numbers = printed.readAll().trimmed().split(' ');
        if (numbers.size() == 3) {
            f.runWall = numbers.at(0).toLongLong() / 1e9;
            f.runCpu = numbers.at(1).toLongLong() / 1e9;
            f.peakMiB = numbers.at(2).toLongLong() / 1024.0;
        }
    }
    return f;
}

// `lame` and its options for constant bit rate (`vbr` -1) or a VBR quality, at the
// files' rate in kHz; the files follow.
QStringList lameCommand(int vbr, const QString &khz = QStringLiteral("44.1"))
{
    QStringList args{QStringLiteral("lame"), QStringLiteral("--silent"), QStringLiteral("-m"), QStringLiteral("s"),
                     QStringLiteral("-o"), QStringLiteral("--resample"), khz};
    if (vbr >= 0)
        return args << QStringLiteral("-V") << QString::number(vbr);
    return args << QStringLiteral("-t") << QStringLiteral("-b") << QString::number(Kbps);
}

QStringList lameArgs(const QString &in, const QString &out, int vbr = -1, const QString &khz = QStringLiteral("44.1"))
{
    return lameCommand(vbr, khz) << in << out;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return f.size() > 0 ? hash.result() : QByteArray();
}

QString mp3Name(const QString &wav) { return QFileInfo(wav).completeBaseName() + QStringLiteral(".mp3"); }

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 6 && std::string(argv[1]) == "--child")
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
        const Figures written = run({QStringLiteral("flac"), QStringLiteral("-s"), QStringLiteral("-f"),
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
        return run(QStringList{self, QStringLiteral("--child"), QString::number(threads), QString::number(vbr), root.filePath(out)} + inputs,
                   log);
    };
    const auto lameOneAfterAnother = [&](const QStringList &inputs, const QString &outFolder, int vbr,
                                         const QString &khz = QStringLiteral("44.1")) {
        Figures all;
        QElapsedTimer serial;
        serial.start();
        for (const QString &file : inputs)
            all.add(run(lameArgs(file, root.filePath(outFolder + QLatin1Char('/') + mp3Name(file)), vbr, khz), log));
        all.wall = serial.nsecsElapsed() / 1e9;
        return all;
    };
    const auto lameTwoAtATime = [&](const QString &pairList, int vbr, const QString &khz = QStringLiteral("44.1")) {
        return run(QStringList{QStringLiteral("xargs"), QStringLiteral("-P"), QStringLiteral("2"), QStringLiteral("-n"), QStringLiteral("2")}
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
        now[LongLame] = run(lameArgs(longFile, root.filePath(QStringLiteral("lamelong/long.mp3"))), log);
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
