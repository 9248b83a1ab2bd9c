// Benchmark: a batch of five two-minute WAVE files (44.1 kHz, 16-bit stereo) encoded at
// 160 kbit/s by the batch run (BtnEncodeClick with BLADEENC.DLL and the real progress
// window, offscreen), against five runs of the `lame` command line one after the other
// (`lame -m s -o -t --resample 44.1 -b 160`). Both sides write the same bytes, checked.
// A third line runs the batch with the progress operations going nowhere, to tell the
// window's share of the time from the encoder's.
// `--runs N` repeats both sides N times (alternating) and reports the best and the median.
#include "UProgress.h"
#include "batchrun.h"
#include "bladeenc.h"
#include "konfig.h"
#include "messagebox.h"
#include "progressops.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 120;
constexpr int Files = 5;

// The main window's part in a run, with the real progress window and no main window.
// With `shown` false, the progress operations go nowhere and no messages are pumped:
// what is left is the encoder's and the run's own cost.
class WindowHost : public BatchHost {
public:
    WindowHost(TFormProgress &window, QStringList files) : window_(window), files_(std::move(files)) {}
    bool shown = true;
    QObject *boxOwner() override { return &window_; }
    void SetStatus(const QString &text) override { ::SetStatus(target(), text); }
    void SetProgress(int filePercent, int batchPercent) override { ::SetProgress(target(), filePercent, batchPercent); }
    void UpdateTimeLabels() override { ::UpdateTimeLabels(target()); }
    bool AbortRequested() override { return window_.AbortRequested; }
    void ProcessMessages() override
    {
        if (shown)
            QCoreApplication::processEvents();
    }
    int FileCount() override { return int(files_.size()); }
    QString FileAt(int index) override { return files_.at(index); }
    void SelectFile(int) override {}
    void SetPanLeftEnabled(bool) override {}
    void SetPanButtonsEnabled(bool) override {}
    int WindowTop() override { return 100; }
    int ListBottom() override { return 177; }
    ProgressWindow &Progress() override { return window_; }
    bool IsApplicationMinimised() override { return false; }
    void FlashApplication(bool) override {}
    void RestoreApplication() override {}
    void SetDefaultCursor() override {}

private:
    ProgressWindow *target() { return shown ? &window_ : nullptr; }
    TFormProgress &window_;
    QStringList files_;
};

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

// A plain 44-byte header and two minutes of two gliding, swelling tones with some noise.
QByteArray waveFile(int seed)
{
    const int frames = Seconds * Rate;
    QByteArray b("RIFF");
    putLe32(b, 36 + frames * 4);
    b.append("WAVEfmt ");
    putLe32(b, 16);
    putLe16(b, 1);
    putLe16(b, 2);
    putLe32(b, Rate);
    putLe32(b, Rate * 4);
    putLe16(b, 4);
    putLe16(b, 16);
    b.append("data");
    putLe32(b, frames * 4);
    b.reserve(44 + frames * 4);
    uint32_t noise = 12345u + uint32_t(seed);
    double p1 = 0, p2 = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / Rate;
        p1 += 2 * M_PI * 110.0 * (seed + 2) * (1.0 + 0.05 * std::sin(0.3 * t)) / Rate;
        p2 += 2 * M_PI * 165.0 * (seed + 1) / Rate;
        const double swell = 0.6 + 0.4 * std::sin(0.5 * t + seed);
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.02;
        putLe16(b, int16_t(std::lround(32767.0 * (swell * (0.4 * std::sin(p1) + 0.2 * std::sin(3 * p2)) + n))));
        putLe16(b, int16_t(std::lround(32767.0 * (swell * (0.3 * std::sin(p2) + 0.2 * std::sin(2 * p1)) - n))));
    }
    return b;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// CPU seconds (user and system) of this process, or of its finished children.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 1;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    if (at > 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("in")) || !QDir(dir.path()).mkpath(QStringLiteral("out"))
        || !QDir(dir.path()).mkpath(QStringLiteral("lame"))) {
        std::fprintf(stderr, "cannot make the working folders\n");
        return 1;
    }
    QStringList files;
    qint64 totalBytes = 0;
    for (int k = 1; k <= Files; ++k) {
        const QString path = dir.filePath(QStringLiteral("in/take%1.wav").arg(k));
        QFile f(path);
        const QByteArray bytes = waveFile(k);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        totalBytes += bytes.size();
        files << path;
    }
    if (!LoadBladeEnc()) {
        std::fprintf(stderr, "cannot load BLADEENC.DLL: %s\n", qPrintable(BladeEncLoadError()));
        return 1;
    }
    platform::setMessageBoxHandler([](QObject *, const QString &text, const QString &, platform::MsgIcon,
                                      platform::MsgButtons) {
        if (!text.startsWith(QLatin1String("Done.\r")))
            std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return platform::MsgAnswer::Ok;
    });

    TFormProgress window;
    WindowHost host(window, files);
    // Wall-clock and CPU seconds of each side; the CPU time is less disturbed by other
    // work on the machine.
    std::vector<double> batchTimes, bareTimes, lameTimes, batchCpu, bareCpu, lameCpu;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        for (bool shown : {true, false}) {
            Konfig = TKonfig();
            Konfig.OutputDir = dir.filePath(QStringLiteral("out"));
            Konfig.ExistAction = 0;
            host.shown = shown;
            const double cpu = cpuSeconds(RUSAGE_SELF);
            timer.start();
            BtnEncodeClick(host);
            (shown ? batchTimes : bareTimes).push_back(timer.nsecsElapsed() / 1e9);
            (shown ? batchCpu : bareCpu).push_back(cpuSeconds(RUSAGE_SELF) - cpu);
        }

        const double cpu = cpuSeconds(RUSAGE_CHILDREN);
        timer.restart();
        for (int k = 1; k <= Files; ++k) {
            QProcess lame;
            lame.start(QStringLiteral("lame"),
                       {QStringLiteral("--silent"), QStringLiteral("-m"), QStringLiteral("s"), QStringLiteral("-o"),
                        QStringLiteral("-t"), QStringLiteral("--resample"), QStringLiteral("44.1"), QStringLiteral("-b"),
                        QStringLiteral("160"), files.at(k - 1), dir.filePath(QStringLiteral("lame/take%1.mp3").arg(k))});
            if (!lame.waitForFinished(600000) || lame.exitCode() != 0) {
                std::fprintf(stderr, "lame failed\n");
                return 1;
            }
        }
        lameTimes.push_back(timer.nsecsElapsed() / 1e9);
        lameCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu);
    }
    for (int k = 1; k <= Files; ++k) {
        if (readAll(dir.filePath(QStringLiteral("out/take%1.mp3").arg(k)))
            != readAll(dir.filePath(QStringLiteral("lame/take%1.mp3").arg(k)))) {
            std::fprintf(stderr, "take%d.mp3 differs from lame's\n", k);
            return 1;
        }
    }
    const double audio = double(Files * Seconds);
    const auto best = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("batch of %d x %d s stereo 44.1 kHz WAVE (%.1f MB) at 160 kbit/s, %d run(s); outputs equal lame's\n",
                Files, Seconds, totalBytes / 1e6, runs);
    std::printf("%-28s %8s %9s %11s %8s %9s\n", "", "best s", "median s", "x realtime", "cpu s", "cpu med");
    const auto line = [&](const char *name, const std::vector<double> &wall, const std::vector<double> &cpu) {
        std::printf("%-28s %8.3f %9.3f %11.1f %8.3f %9.3f\n", name, best(wall), median(wall), audio / best(wall),
                    best(cpu), median(cpu));
    };
    line("batch run (BtnEncodeClick)", batchTimes, batchCpu);
    line("  the same, window silent", bareTimes, bareCpu);
    line("5 x lame, one after another", lameTimes, lameCpu);
    std::printf("batch / lame: wall best %.3f, wall median %.3f, cpu best %.3f\n", best(batchTimes) / best(lameTimes),
                median(batchTimes) / median(lameTimes), best(batchCpu) / best(lameCpu));
    return 0;
}
