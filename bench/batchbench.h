#pragma once
// What the benchmarks of the batch run share: the child that runs one batch in the
// program's own windows and prints its figures, the music the fixtures are made of, a
// command run with its wall and CPU time, lame's options, and a file's digest.
//
// The child "--child THREADS VBR REPLAYGAIN OUTDIR FILE..." runs one batch (BtnEncodeClick)
// at `Kbps`, or at that VBR quality (-1: constant bit rate), with that ReplayGain setting
// (0 off, 1 track gain, 2 track and album gain), and prints the wall and CPU nanoseconds
// of the run itself and its peak memory (VmHWM, kB). The peak comes from the child
// itself: the one that wait4 reports starts from the spawning process's own at the exec.
//
// The wrapper "--measured COMMAND ARG..." runs a command that is not the program (a
// peer's command line) in a process forked from itself, and prints the same three
// numbers for it: its wall and CPU time and the highest peak memory of the command and
// every process it started (wait4's, which here starts from the small wrapper's own).
#include "UHaupt.h"
#include "batchrun.h"
#include "bladeencbinding.h"
#include "entrylist.h"
#include "konfig.h"
#include "messagebox.h"
#include "program.h"
#include "windows.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace batchbench {

// The constant bit rate of every batch measured, in kbit/s.
constexpr int Kbps = 160;

inline double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Whether `argv` asks for the child.
inline bool isChild(int argc, char **argv) { return argc >= 7 && std::string(argv[1]) == "--child"; }

// Whether `argv` asks for the wrapper of a peer's command.
inline bool isMeasured(int argc, char **argv) { return argc >= 3 && std::string(argv[1]) == "--measured"; }

inline int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    KeepFreedMemoryForTheNextFile();  // as the program does
    const QStringList args = app.arguments();  // self --child THREADS VBR REPLAYGAIN OUTDIR FILE...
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
    // SORVANE_BENCH_WINDOW=WxH: the main window at that size (its list then shows columns).
    const QList<QByteArray> size = qgetenv("SORVANE_BENCH_WINDOW").split('x');
    if (size.size() == 2)
        Haupt->resize(size.at(0).toInt(), size.at(1).toInt());
    Konfig.Threads = args.at(2).toInt();
    Konfig.Vbr = args.at(3).toInt();
    Konfig.ReplayGain = args.at(4).toInt();
    Konfig.OutputDir = args.at(5);
    Konfig.Bitrate = Kbps;
    for (const QString &file : args.mid(6))
        Haupt->Entries->Append(file, QString());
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

inline void putLe16(QByteArray &b, int16_t v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

inline void putLe32(QByteArray &b, uint32_t v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

// Stereo little-endian samples of `bits` (16 or 24) at `rate`: two gliding, swelling
// tones with some noise, appended to `b`.
inline void appendMusic(QByteArray &b, int seed, int frames, int rate, int bits)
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

inline bool writeFile(const QString &path, const QByteArray &b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// A WAVE file of `ms` milliseconds at 44.1 kHz: a plain 44-byte header and 16-bit stereo
// music (appendMusic of `seed`).
inline bool writeWaveMs(const QString &path, int seed, int ms)
{
    constexpr int rate = 44100;
    const int frames = int(int64_t(ms) * rate / 1000);
    QByteArray b("RIFF");
    putLe32(b, 36 + uint32_t(frames) * 4);
    b.append("WAVEfmt ");
    putLe32(b, 16);
    putLe16(b, 1);
    putLe16(b, 2);
    putLe32(b, rate);
    putLe32(b, rate * 4);
    putLe16(b, 4);
    putLe16(b, 16);
    b.append("data");
    putLe32(b, uint32_t(frames) * 4);
    appendMusic(b, seed, frames, rate, 16);
    return writeFile(path, b);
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
// children too). The three numbers a child prints become the run's figures.
inline Figures run(const QStringList &command, const QString &stdoutPath, const QString &stdinPath = QString())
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

// The program's batch in a child of its own: `threads` workers (0: automatic), at `Kbps`
// or the VBR quality `vbr`, with the ReplayGain setting `replayGain`, the MP3 files into
// `outDir`.
inline Figures runProgram(const QString &self, int threads, const QString &outDir, const QStringList &inputs,
                          const QString &log, int vbr = -1, int replayGain = 0)
{
    return run(QStringList{self, QStringLiteral("--child"), QString::number(threads), QString::number(vbr),
                           QString::number(replayGain), outDir}
                   + inputs,
               log);
}

// The wrapper: runs COMMAND ARG... (argv from 2 on) in a forked process with its standard
// output thrown away (standard input and error are the wrapper's), and prints its wall
// and CPU nanoseconds and peak memory (kB). Fails when the command does not exit with 0.
inline int runMeasured(int, char **argv)
{
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0)
            _exit(127);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0)
        return 1;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 1;
    const qint64 wall = timer.nsecsElapsed();
    std::printf("%lld %lld %ld\n", static_cast<long long>(wall), static_cast<long long>(cpuSeconds(usage) * 1e9),
                usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// A peer's command through the wrapper: the figures are the command's own (without the
// wrapper's start), its peak memory included; no run figures.
inline Figures runPeer(const QString &self, const QStringList &command, const QString &log,
                       const QString &stdinPath = QString())
{
    Figures f = run(QStringList{self, QStringLiteral("--measured")} + command, log, stdinPath);
    if (f.runWall < 0)
        f.ok = false;
    f.wall = f.runWall;
    f.cpu = f.runCpu;
    f.runWall = f.runCpu = -1;
    return f;
}

// `lame` and its options for constant bit rate (`vbr` -1) or a VBR quality, at the
// files' rate in kHz; the files follow.
inline QStringList lameCommand(int vbr, const QString &khz = QStringLiteral("44.1"))
{
    QStringList args{QStringLiteral("lame"), QStringLiteral("--silent"), QStringLiteral("-m"), QStringLiteral("s"),
                     QStringLiteral("-o"), QStringLiteral("--resample"), khz};
    if (vbr >= 0)
        return args << QStringLiteral("-V") << QString::number(vbr);
    return args << QStringLiteral("-t") << QStringLiteral("-b") << QString::number(Kbps);
}

inline QStringList lameArgs(const QString &in, const QString &out, int vbr = -1,
                            const QString &khz = QStringLiteral("44.1"))
{
    return lameCommand(vbr, khz) << in << out;
}

// The SHA-256 of a file; empty when it is missing or empty.
inline QByteArray digest(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return f.size() > 0 ? hash.result() : QByteArray();
}

// The name the program gives the MP3 of an input: its own, with ".mp3".
inline QString mp3Name(const QString &input) { return QFileInfo(input).completeBaseName() + QStringLiteral(".mp3"); }

}  // namespace batchbench
