// Benchmark: one WAVE file (44.1 kHz, 16-bit stereo, 160 kbit/s) encoded three ways,
// each in a process of its own so that its peak memory is its own:
//   encodefile - the encoding core with BLADEENC.DLL on this thread, with the progress
//                window written after every chunk (two time texts, both gauges, one
//                processEvents()): the cost that the batch run avoids by encoding on
//                worker threads and refreshing the window from a timer (bench_batch),
//   bare       - the encoding core with a sink that does nothing: the encoder's own cost,
//   minimal    - a bare loop feeding the same PCM straight to libmp3lame,
//   lame       - the command line `lame -m s -o -t -b 160`.
// Run without arguments for 10-minute and 1-minute files; `--runs N` repeats each way.
#include "UProgress.h"
#include "batchclock.h"
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "timetext.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Started without --child, the program writes sine-wave inputs into a temporary folder and starts
// itself, or lame, once for each way and run. A child started with --child encodes one file,
// prints its encoding time in nanoseconds on standard output and reports success through exit
// status 0. The parent reads that number back from a log file, takes wall time, CPU time and peak
// memory from the process, and folds the runs into one result for each way. It then prints ratios
// and compares digests of the MP3 files, so the encoder settings must agree across the ways.
extern char **environ;

namespace {

constexpr int Rate = 44100;
constexpr int Kbps = 160;

// Shared by the two ways that go through EncodeRecording. The other two take the same bit rate
// from Kbps directly, so the rate is changed there and not here.
EncodeConfig benchConfig()
{
    EncodeConfig config;
    config.Bitrate = Kbps;
    return config;
}

// The progress window's work for each chunk on the encoding thread, on the real window.
class WindowHost : public EncodeSink {
public:
    explicit WindowHost(TFormProgress &window) : window_(window) {}
    void Status(const QString &text) override { window_.SetStatusCaption(text); }
    // `bytes` is an amount to add, not a position, so the batch gauge depends on the running total
    // kept here. The gauges are repainted before events are processed, which puts both costs
    // inside the measured time.
    void Consumed(int64_t bytes, int filePercent) override
    {
        doneBytes_ += bytes;
        window_.SetFileGauge(filePercent);
        window_.SetBatchGauge(Percent(doneBytes_, BatchTotalBytes));
        window_.RepaintGauges();
        QCoreApplication::processEvents();
    }
    // Does not wait, as nothing here handles a pause. It only rewrites the two time texts and
    // passes on the window's abort flag.
    bool WaitWhilePausedThenAskStop() override
    {
        const TSystemTime now = CurrentLocalTime();
        window_.SetTimeCaptions(ElapsedTimeText(StartTime, now),
                                EstimatedTimeText(StartTime, now, BatchTotalBytes, doneBytes_));
        return window_.IsAbortRequested();
    }
    void Warning(const EncodeMessage &) override {}

private:
    TFormProgress &window_;
    int64_t doneBytes_ = 0;
};

int runEncodeFile(int argc, char **argv, const QString &in, const QString &out)
{
    // Qt reads the platform name while QApplication is constructed, so the default must be in the
    // environment before that. A value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const LibraryLoad load = LoadBladeEnc();
    if (!load) {
        std::fprintf(stderr, "cannot load BLADEENC.DLL: %s\n", qPrintable(load.Error));
        return 1;
    }
    TFormProgress window;
    window.ShowProgress();
    QCoreApplication::processEvents();
    WindowHost host(window);
    // The host's callbacks read both globals for the time texts and the batch gauge, so they are
    // set before the encoding starts.
    StartTime = CurrentLocalTime();
    BatchTotalBytes = QFileInfo(in).size();
    // Started only after the library is loaded and the window is shown, so start-up counts in the
    // process's wall time but not in the printed figure.
    QElapsedTimer timer;
    timer.start();
    if (EncodeRecording(in, out, benchConfig(), host).Outcome != EncodeOutcome::Done)
        return 1;
    std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed()));
    return 0;
}

// A host that does nothing, to tell the encoder's cost from the window's.
class BareHost : public EncodeSink {
public:
    void Status(const QString &) override {}
    void Consumed(int64_t, int) override {}
    bool WaitWhilePausedThenAskStop() override { return false; }
    void Warning(const EncodeMessage &) override {}
};

// Same steps and same timed section as runEncodeFile, but with neither a window nor a GUI
// application, so the difference between the two printed times is the window's share.
int runBare(int argc, char **argv, const QString &in, const QString &out)
{
    QCoreApplication app(argc, argv);
    if (!LoadBladeEnc())
        return 1;
    BareHost host;
    QElapsedTimer timer;
    timer.start();
    if (EncodeRecording(in, out, benchConfig(), host).Outcome != EncodeOutcome::Done)
        return 1;
    std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed()));
    return 0;
}

// The timed section runs from opening the files to closing them, with LAME's set-up included.
int runMinimal(const QString &in, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    FILE *input = std::fopen(QFile::encodeName(in).constData(), "rb");
    FILE *output = std::fopen(QFile::encodeName(out).constData(), "wb");
    // Skips the header without parsing it. That holds only for files from writeSineWave, whose
    // header is 12 + 24 + 8 = 44 bytes.
    if (!input || !output || std::fseek(input, 44, SEEK_SET) != 0)
        return 1;
    lame_t lame = lame_init();
    lame_set_num_channels(lame, 2);
    lame_set_in_samplerate(lame, Rate);
    lame_set_out_samplerate(lame, Rate);
    // These settings mirror the command line's options: STEREO is -m s, no VBR tag is -t, and
    // original off is -o. Changing one side alone makes the outputs differ.
    lame_set_mode(lame, STEREO);
    lame_set_brate(lame, Kbps);
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_original(lame, 0);
    if (lame_init_params(lame) != 0)
        return 1;
    std::vector<short> pcm(1152 * 2);
    // 1.25 bytes a sample plus 7200 is LAME's worst case for one call: 1440 + 7200 = 8640 bytes
    // for 1152 samples a channel.
    std::vector<unsigned char> mp3(1152 * 5 / 4 + 7200);
    size_t samples;
    // fread counts single 16-bit values while LAME wants samples per channel, hence the halving:
    // 2304 values are 1152 samples. The 10-minute file has 26,460,000 frames, so its last chunk
    // holds 864.
    while ((samples = std::fread(pcm.data(), 2, pcm.size(), input)) > 0) {
        const int n = lame_encode_buffer_interleaved(lame, pcm.data(), int(samples / 2), mp3.data(), int(mp3.size()));
        if (n < 0 || std::fwrite(mp3.data(), 1, size_t(n), output) != size_t(n))
            return 1;
    }
    // LAME holds back samples between calls. Without the flush before lame_close the end of the
    // recording would be missing from the MP3.
    const int n = lame_encode_flush(lame, mp3.data(), int(mp3.size()));
    std::fwrite(mp3.data(), 1, size_t(std::max(n, 0)), output);
    lame_close(lame);
    std::fclose(input);
    std::fclose(output);
    std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed()));
    return 0;
}

// Writes the PCM header and then the samples one second at a time, so memory use does not grow
// with the length. The sizes are 32-bit: 600 s gives 26,460,000 frames and 105,840,000 data bytes,
// well within range.
bool writeSineWave(const QString &path, int seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint32_t frames = uint32_t(Rate) * uint32_t(seconds);
    const uint32_t dataSize = frames * 4;
    QByteArray header("RIFF");
    const auto le32 = [&](uint32_t v) { char b[4]; qToLittleEndian(v, b); header.append(b, 4); };
    const auto le16 = [&](uint16_t v) { char b[2]; qToLittleEndian(v, b); header.append(b, 2); };
    // The RIFF size leaves out its own 8 bytes: the 44-byte header less 8 is 36.
    le32(36 + dataSize);
    header.append("WAVEfmt ");
    // The format chunk: 16 bytes long, PCM, 2 channels, the sample rate, 176,400 bytes a second, 4
    // bytes a frame, 16 bits a sample.
    le32(16); le16(1); le16(2); le32(Rate); le32(Rate * 4); le16(4); le16(16);
    header.append("data");
    le32(dataSize);
    f.write(header);
    std::vector<int16_t> block;
    block.reserve(Rate * 2);
    for (uint32_t i = 0; i < frames;) {
        block.clear();
        // `i` advances here and not in the outer loop, so the phase runs on from one block to the
        // next without a jump.
        for (int k = 0; k < Rate && i < frames; ++k, ++i) {
            const double t = double(i) / Rate;
            // The amplitudes add up to at most 18,000 on the left and 16,000 on the right, so the
            // conversion to 16 bits cannot overflow.
            block.push_back(int16_t(12000 * std::sin(2 * M_PI * 440 * t) + 6000 * std::sin(2 * M_PI * 3520 * t)));
            block.push_back(int16_t(12000 * std::sin(2 * M_PI * 660 * t) + 4000 * std::sin(2 * M_PI * 7040 * t)));
        }
        f.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * 2));
    }
    return f.error() == QFile::NoError;
}

struct Result {
    double wallSeconds = 0;   // whole process, as the parent sees it
    double innerSeconds = -1; // the encoding alone, as the child reports it
    double cpuSeconds = 0;    // user + system time of the whole process
    // Taken from ru_maxrss, which Linux gives in KiB.
    long peakKiB = 0;
    bool ok = false;
};

// Runs a child process, its output into `stdoutPath`; wall time and peak memory from wait4.
Result runChild(const std::vector<std::string> &args, const QString &stdoutPath)
{
    Result r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC matters because the children share one log: without it, digits from an earlier child
    // could remain and be read as this one's time.
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(stdoutPath).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    // The pointers lead into the strings of `args`, which must stay alive and unchanged until the
    // child is started.
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // The p variant searches PATH for a name without a slash, which is how plain "lame" is found.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return r;
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this one child, so an earlier child's higher peak does not carry
    // over as it would with RUSAGE_CHILDREN.
    wait4(pid, &status, 0, &usage);
    r.wallSeconds = timer.nsecsElapsed() / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    r.peakKiB = usage.ru_maxrss;
    r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child ended by a signal counts as failed, as does one with a non-zero exit status.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    QFile out(stdoutPath);
    if (out.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // Output that is not a single integer leaves innerSeconds at -1, which the table shows as
        // "-".
        const qlonglong ns = out.readAll().trimmed().toLongLong(&ok);
        if (ok)
            r.innerSeconds = ns / 1e9;
    }
    return r;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    // Keeps the first 16 hex digits, 64 bits of the hash, which is plenty for telling a few files
    // apart.
    return hash.result().toHex().left(16);
}

int runBenchmark(const char *self, int runs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("Encoding 44.1 kHz 16-bit stereo at %d kbit/s; best of %d run(s) per way.\n", Kbps, runs);
    // Each length gets its own WAVE file, but the MP3 names are reused, so the digests must be
    // taken before the next length overwrites them.
    for (int minutes : {10, 1}) {
        const QString wav = dir.filePath(QStringLiteral("in%1.wav").arg(minutes));
        if (!writeSineWave(wav, minutes * 60))
            return 1;
        struct Way {
            const char *name;
            QString out;
            Result best;
        };
        Way ways[] = {{"encodefile", dir.filePath(QStringLiteral("encodefile.mp3")), {}},
                      {"bare", dir.filePath(QStringLiteral("bare.mp3")), {}},
                      {"minimal", dir.filePath(QStringLiteral("minimal.mp3")), {}},
                      {"lame", dir.filePath(QStringLiteral("lame.mp3")), {}}};
        const QString log = dir.filePath(QStringLiteral("child.out"));
        for (int run = 0; run < runs; ++run) {
            // Taking the ways in turn within a run spreads a slow spell of the machine over all of
            // them.
            for (Way &w : ways) {
                const std::string in = QFile::encodeName(wav).toStdString();
                const std::string out = QFile::encodeName(w.out).toStdString();
                const std::vector<std::string> args = std::string(w.name) == "lame"
                    ? std::vector<std::string>{"lame", "-m", "s", "-o", "-t", "-b", std::to_string(Kbps), in, out}
                    : std::vector<std::string>{self, "--child", w.name, in, out};
                const Result r = runChild(args, log);
                if (!r.ok) {
                    std::printf("%s failed\n", w.name);
                    return 1;
                }
                // Each figure is the best of the runs; peak memory the highest.
                if (run == 0) {
                    // The first result is copied whole: the defaults of 0 s and -1 would otherwise
                    // win every minimum.
                    w.best = r;
                    continue;
                }
                // Each figure is reduced separately, so one row can combine the wall time of one
                // run with the CPU time of another.
                w.best.wallSeconds = std::min(w.best.wallSeconds, r.wallSeconds);
                w.best.innerSeconds = std::min(w.best.innerSeconds, r.innerSeconds);
                w.best.cpuSeconds = std::min(w.best.cpuSeconds, r.cpuSeconds);
                w.best.peakKiB = std::max(w.best.peakKiB, r.peakKiB);
            }
        }
        // These depend on the order of `ways`; reordering that array would silently mislabel the
        // ratios.
        const Result &e = ways[0].best, &b = ways[1].best, &m = ways[2].best, &l = ways[3].best;
        std::printf("\n%d-minute file (%lld bytes)\n", minutes, static_cast<long long>(QFileInfo(wav).size()));
        std::printf("  %-11s %9s %9s %9s %10s\n", "way", "wall s", "encode s", "cpu s", "peak MiB");
        for (const Way &w : ways)
            std::printf("  %-11s %9.3f %9s %9.3f %10.1f\n", w.name, w.best.wallSeconds,
                        w.best.innerSeconds < 0 ? "-" : qPrintable(QString::number(w.best.innerSeconds, 'f', 3)),
                        w.best.cpuSeconds, w.best.peakKiB / 1024.0);
        std::printf("  ratios (wall of the encoding alone / wall of the process / cpu of the process):\n");
        std::printf("  encodefile / minimal: %.4f / %.4f / %.4f\n", e.innerSeconds / m.innerSeconds,
                    e.wallSeconds / m.wallSeconds, e.cpuSeconds / m.cpuSeconds);
        std::printf("  bare / minimal:       %.4f / %.4f / %.4f\n", b.innerSeconds / m.innerSeconds,
                    b.wallSeconds / m.wallSeconds, b.cpuSeconds / m.cpuSeconds);
        std::printf("  encodefile / lame:    - / %.4f / %.4f\n", e.wallSeconds / l.wallSeconds,
                    e.cpuSeconds / l.cpuSeconds);
        // Every output is held against the first way's. Each run overwrites the MP3 files, so this
        // compares the last run's.
        bool identical = true;
        for (const Way &w : ways)
            identical = identical && digest(w.out) == digest(ways[0].out);
        std::printf("  outputs identical: %s\n", identical ? "yes" : "NO");
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child") {
        // Undoes the encodeName that the parent applied to the paths.
        const QString in = QFile::decodeName(argv[3]), out = QFile::decodeName(argv[4]);
        if (std::string(argv[2]) == "encodefile")
            return runEncodeFile(argc, argv, in, out);
        if (std::string(argv[2]) == "bare")
            return runBare(argc, argv, in, out);
        if (std::string(argv[2]) == "minimal")
            return runMinimal(in, out);
        return 2;
    }
    int runs = 3;
    if (argc == 3 && std::string(argv[1]) == "--runs")
        runs = std::max(1, std::atoi(argv[2]));
    return runBenchmark(argv[0], runs);
}
