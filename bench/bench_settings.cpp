// Benchmark: the settings operations of a start (StartConfig: InitConfig and LoadConfig)
// and of a save (SaveConfig) on settings files that other keys have grown. Each file is
// generated: the program's entry among N other keys, each a section with a text, a
// number and a short binary value (about 250 bytes a key). Three operations:
//   start  - the entry is current: read only;
//   reset  - the entry's "Version" is "0.0": the start rewrites it with the defaults;
//   save   - the exit's save of a changed record.
// Each is timed on a fresh copy of the file (`--runs N` times, best and median of the
// wall time), with the process's CPU time and the time per key of the file beside it:
// on a machine shared with other work the CPU time is the steadier figure.
//   bench_settings [--keys 100,2000,20000] [--runs N] [--ops start,reset,save]
#include "configstore.h"
#include "konfig.h"
#include "messagebox.h"
#include "registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

const QString ProgramDir = QStringLiteral("/opt/sorvane/");

QByteArray entry(const char *version)
{
    return QByteArray("[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3]\n\"Version\"=\"") + version
           + "\"\n\"Private\"=dword:00000001\n\"Copyright\"=dword:00000000\n\"Original\"=dword:00000001\n"
             "\"ExistAction\"=dword:00000002\n\"Bitrate\"=dword:00000080\n\"OutputDir\"=\"/home/ann/Music/mp3\"\n"
             "\"LastOpenDir\"=\"/home/ann/Music/wave/\"\n\n";
}

// `keys` sections of other programs, the program's entry halfway through them.
QByteArray grownFile(int keys, const char *version)
{
    QByteArray out = "REGEDIT4\n\n";
    out.reserve(keys * 260 + 1024);
    const QByteArray blob = QByteArray(36, '\x5a').toHex(',');
    for (int i = 0; i < keys; ++i) {
        if (i == keys / 2)
            out += entry(version);
        const QByteArray n = QByteArray::number(i);
        out += "[HKEY_CURRENT_USER\\Software\\Vendor " + QByteArray::number(i % 97) + "\\Product " + n
               + "\\Settings]\n\"Recent\"=\"/home/ann/Documents/projects/" + n
               + "/notes and drafts/latest version.txt\"\n\"Count\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0')
               + "\n\"State\"=hex:" + blob + "\n\n";
    }
    return out;
}

struct Figures {
    double best = 0;
    double median = 0;
};

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Times {
    double wall = 0;
    double cpu = 0;
};

Figures figures(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// One timed operation on a fresh copy of `bytes`; checks that it did what it should.
Times runOnce(const QString &op, const QByteArray &bytes)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString path = platform::RegistryFile::defaultPath();
    writeFile(path, bytes);
    QElapsedTimer timer;
    bool ok = true;
    double cpu = 0;
    if (op == QLatin1String("save")) {
        Konfig = TKonfig();
        Konfig.Bitrate = 320;
        Konfig.OutputDir = QStringLiteral("/home/ann/new/");
        cpu = cpuSeconds();
        timer.start();
        ok = settings::SaveConfig(nullptr);
    } else {
        Konfig = TKonfig();
        cpu = cpuSeconds();
        timer.start();
        settings::StartConfig(nullptr, settings::SettingsContext{ProgramDir});
    }
    const Times times{double(timer.nsecsElapsed()) / 1e9, cpuSeconds() - cpu};
    // What the operation must have left: the record as stored, and the file as written.
    const int expected = op == QLatin1String("start") ? 128 : op == QLatin1String("reset") ? 160 : 320;
    Konfig = TKonfig();
    ok = ok && settings::LoadConfig(nullptr) && Konfig.Bitrate == expected;
    if (!ok) {
        std::fprintf(stderr, "%s did not do its work\n", qPrintable(op));
        std::exit(1);
    }
    return times;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char *name, const char *fallback) {
        const int at = int(args.indexOf(QLatin1String(name)));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString::fromLatin1(fallback);
    };
    const int runs = std::max(1, option("--runs", "5").toInt());
    const QStringList ops = option("--ops", "start,reset,save").split(QLatin1Char(','));
    QList<int> keyCounts;
    for (const QString &n : option("--keys", "100,2000,20000").split(QLatin1Char(',')))
        keyCounts << n.toInt();

    // No box belongs in these runs; one would mean that the operation went wrong.
    platform::setMessageBoxHandler([](QObject *, const QString &text, const QString &, platform::MsgIcon,
                                      platform::MsgButtons) -> platform::MsgAnswer {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        std::exit(1);
    });

    std::printf("%-6s %7s %8s %9s %9s %9s %10s %10s\n", "op", "keys", "file MB", "best s", "median s", "cpu med s",
                "us/key", "cpu us/key");
    for (const int keys : keyCounts) {
        for (const QString &op : ops) {
            const QByteArray bytes = grownFile(keys, op == QLatin1String("reset") ? "0.0" : "1.10");
            std::vector<double> wall, cpu;
            for (int run = 0; run < runs; ++run) {
                const Times t = runOnce(op, bytes);
                wall.push_back(t.wall);
                cpu.push_back(t.cpu);
            }
            const Figures w = figures(wall);
            const Figures c = figures(cpu);
            std::printf("%-6s %7d %8.2f %9.4f %9.4f %9.4f %10.2f %10.2f\n", qPrintable(op), keys, bytes.size() / 1e6,
                        w.best, w.median, c.median, w.median / keys * 1e6, c.median / keys * 1e6);
            std::fflush(stdout);
        }
    }
    return 0;
}
