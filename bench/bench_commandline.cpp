// Benchmark: the run without a window (`sorvane-mp3 --encode`) against the same batch in
// the program's own windows and against lame two at a time, taking turns in each round:
//   - the window: the batch child of batchbench.h (the main window, BtnEncodeClick, the
//     progress window), on the display the benchmark runs on (bench/commandline.sh runs
//     it on Xvfb with the xcb platform);
//   - the command: the program binary beside this benchmark, `sorvane-mp3 --encode -q
//     -b 160 -j 0 --exists overwrite -o OUTDIR -- FILE...`, in the environment of a
//     terminal without a display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset) and
//     with XDG_CONFIG_HOME an empty folder, so every other setting is its default, as in
//     the window's child;
//   - lame two at a time (xargs -P 2).
// The set is bench_batch's first: 8 WAVE files of 60 s, 44.1 kHz stereo 16-bit, at
// 160 kbit/s with the automatic number of workers. Each round starts every way on empty
// output folders, and every MP3 file of the command must be byte for byte the window's;
// the benchmark fails when one is not. Times are the best of the rounds (--runs N, 3
// unless given), peak memory the highest.
//
//   bench_commandline [--runs N]
#include "batchbench.h"
#include "batchengine.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace batchbench;

constexpr int Files = 8;
constexpr int FileSeconds = 60;

// The environment of a terminal without a display, with the settings read from
// `configHome`, for as long as the object lives; the benchmark's own afterwards.
class TerminalEnvironment {
public:
    explicit TerminalEnvironment(const QString &configHome)
    {
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"}) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qunsetenv(name);
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    }
    ~TerminalEnvironment()
    {
        for (const Saved &s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    TerminalEnvironment(const TerminalEnvironment &) = delete;
    TerminalEnvironment &operator=(const TerminalEnvironment &) = delete;

private:
    struct Saved {
        const char *name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// An empty folder at `path`: whatever a round before left in it goes.
bool emptyFolder(const QString &path)
{
    QDir folder(path);
    return (!folder.exists() || folder.removeRecursively()) && QDir().mkpath(path);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    const QString self = QFile::decodeName(argv[0]);
    const QString program = QFileInfo(self).absoluteDir().filePath(QStringLiteral("sorvane-mp3"));
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "no program beside the benchmark: %s\n", qPrintable(program));
        return 1;
    }

    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const char *folder : {"in", "config"})
        if (!dir.isValid() || !root.mkpath(QLatin1String(folder))) {
            std::fprintf(stderr, "cannot make the working folders\n");
            return 1;
        }
    std::printf("generating %d files of %d s, 44.1 kHz stereo...\n", Files, FileSeconds);
    std::fflush(stdout);
    QStringList files;
    for (int k = 1; k <= Files; ++k) {
        files << root.filePath(QStringLiteral("in/take%1.wav").arg(k));
        if (!writeWaveMs(files.last(), k, FileSeconds * 1000))
            return 1;
    }
    // xargs reads the input and output of each lame run, two arguments a run.
    const QString pairs = root.filePath(QStringLiteral("pairs.txt"));
    {
        QFile list(pairs);
        if (!list.open(QIODevice::WriteOnly))
            return 1;
        for (const QString &file : files)
            list.write(QFile::encodeName(file) + '\n'
                       + QFile::encodeName(root.filePath(QStringLiteral("lame2/") + mp3Name(file))) + '\n');
    }
    const QString log = root.filePath(QStringLiteral("child.out"));
    const QString config = root.filePath(QStringLiteral("config"));

    enum { Window, Command, LameTwo, Ways };
    const char *names[Ways] = {"window (program, automatic)", "command (sorvane-mp3 --encode)",
                               "lame, two at a time"};
    const char *folders[Ways] = {"window", "command", "lame2"};
    const auto runWay = [&](int way) {
        const QString out = root.filePath(QLatin1String(folders[way]));
        if (!emptyFolder(out)) {
            Figures failed;
            failed.ok = false;
            return failed;
        }
        switch (way) {
        case Window:
            return runProgram(self, 0, out, files, log);
        case Command: {
            const TerminalEnvironment terminal(config);
            return runPeer(self,
                           QStringList{program, QStringLiteral("--encode"), QStringLiteral("-q"), QStringLiteral("-b"),
                                       QString::number(Kbps), QStringLiteral("-j"), QStringLiteral("0"),
                                       QStringLiteral("--exists"), QStringLiteral("overwrite"), QStringLiteral("-o"),
                                       out, QStringLiteral("--")}
                               + files,
                           log);
        }
        default:
            return runPeer(self,
                           QStringList{QStringLiteral("xargs"), QStringLiteral("-P"), QStringLiteral("2"),
                                       QStringLiteral("-n"), QStringLiteral("2")}
                               + lameCommand(-1),
                           log, pairs);
        }
    };
    // Whether each of the command's MP3 files is the window's, byte for byte.
    const auto sameBytes = [&](const QString &ours, const QString &theirs, bool say) {
        bool same = true;
        for (const QString &file : files) {
            const QByteArray a = contents(root.filePath(ours + QLatin1Char('/') + mp3Name(file)));
            const QByteArray b = contents(root.filePath(theirs + QLatin1Char('/') + mp3Name(file)));
            if (a.isEmpty() || a != b) {
                if (say)
                    std::printf("%s/%s differs from %s/%s (%lld and %lld bytes)\n", qPrintable(ours),
                                qPrintable(mp3Name(file)), qPrintable(theirs), qPrintable(mp3Name(file)),
                                static_cast<long long>(a.size()), static_cast<long long>(b.size()));
                same = false;
            }
        }
        return same;
    };

    Figures best[Ways];
    bool sameAsLame = true;
    for (int r = 0; r < runs; ++r) {
        // Each round starts with the next way, so no way always runs after the same one.
        for (int turn = 0; turn < Ways; ++turn) {
            const int w = (r + turn) % Ways;
            const Figures now = runWay(w);
            if (!now.ok) {
                std::printf("%s failed\n", names[w]);
                return 1;
            }
            if (r == 0)
                best[w] = now;
            else
                best[w].keepBest(now);
        }
        if (!sameBytes(QLatin1String(folders[Command]), QLatin1String(folders[Window]), true)) {
            std::printf("the command's MP3 files are not the window's\n");
            return 1;
        }
        sameAsLame = sameAsLame && sameBytes(QLatin1String(folders[Window]), QLatin1String(folders[LameTwo]), false);
        std::printf("round %d of %d done\n", r + 1, runs);
        std::fflush(stdout);
    }

    std::printf("\n%d files of %d s, 44.1 kHz stereo 16-bit, %d kbit/s; %d worker(s) automatic; best of %d run(s)\n",
                Files, FileSeconds, Kbps, BatchEngine::WorkerCount(0), runs);
    std::printf("window's platform: %s; the command without DISPLAY and WAYLAND_DISPLAY\n",
                qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)")).toUtf8().constData());
    std::printf("  %-32s %8s %8s %8s %8s %9s\n", "way", "wall s", "cpu s", "run s", "run cpu", "peak MiB");
    for (int w = 0; w < Ways; ++w) {
        const Figures &f = best[w];
        const auto opt = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 3); };
        std::printf("  %-32s %8.3f %8.3f %8s %8s %9s\n", names[w], f.wall, f.cpu, qPrintable(opt(f.runWall)),
                    qPrintable(opt(f.runCpu)), qPrintable(opt(f.peakMiB)));
    }
    std::printf("(wall and cpu: whole processes from the start to the exit, which is what a user waits for;\n"
                " run: the window's batch run itself, from the click to the summary; the command has no run\n"
                " figures, its wall is the whole process)\n");
    const Figures &window = best[Window], &command = best[Command], &lame = best[LameTwo];
    std::printf("\nratios (goal in brackets):\n");
    std::printf("  %-52s %.3f\n", "command wall / window wall, whole processes [<= 1.0]:", command.wall / window.wall);
    std::printf("  %-52s %.3f\n", "command wall / window run wall:", command.wall / window.runWall);
    std::printf("  %-52s %.3f\n", "command cpu / window cpu, whole processes [<= 1.0]:", command.cpu / window.cpu);
    std::printf("  %-52s %.3f\n", "command peak / window peak:", command.peakMiB / window.peakMiB);
    std::printf("  %-52s %.3f\n", "command wall / lame two at a time wall:", command.wall / lame.wall);
    std::printf("  %-52s %.3f\n", "command cpu / lame two at a time cpu:", command.cpu / lame.cpu);
    std::printf("the command's MP3 files byte for byte the window's: yes\n");
    std::printf("the window's MP3 files byte for byte lame's: %s\n", sameAsLame ? "yes" : "no");
    return 0;
}
