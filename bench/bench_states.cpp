// Benchmark: what the list's states cost a long run of short files. 5,000 WAVE files of
// 0.2 s through the program's windows with the automatic number of workers, in this build
// (the list a model whose rows show each file's state) and in the batch benchmark of a
// build from before the states (bench/states.sh builds it), taking turns in each round:
//   - before: the list of bare names, without states;
//   - now, at the window's first size (337 x 222: the narrow list, the states in its
//     rows' descriptions only);
//   - now, with the window at 1000 x 700: the list's columns, every visible row's state
//     painted at the refresh pace.
// Times are the best of the rounds (--runs N, 3 unless given), as wall time of the batch
// run from the click to the summary, with CPU time and peak memory.
//
//   bench_states OLD_BENCH_BATCH [--runs N]
#include "batchbench.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace batchbench;

constexpr int TinyFiles = 5000;
constexpr int TinyMs = 200;
const char *const WideWindow = "1000x700";

}  // namespace

int main(int argc, char **argv)
{
    if (isChild(argc, argv))
        return runChild(argc, argv);
    if (argc < 2 || std::string(argv[1]).rfind("--", 0) == 0) {
        std::fprintf(stderr, "usage: bench_states OLD_BENCH_BATCH [--runs N]\n");
        return 2;
    }
    const QString before = QFile::decodeName(argv[1]);
    int runs = 3;
    if (argc == 4 && std::string(argv[2]) == "--runs")
        runs = std::max(1, std::atoi(argv[3]));
    const QString self = QFile::decodeName(argv[0]);

    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const char *folder : {"in", "before", "narrow", "wide"})
        if (!dir.isValid() || !root.mkpath(QLatin1String(folder))) {
            std::fprintf(stderr, "cannot make the working folders\n");
            return 1;
        }
    std::printf("generating %d files of %d ms...\n", TinyFiles, TinyMs);
    std::fflush(stdout);
    QStringList files;
    for (int k = 1; k <= TinyFiles; ++k) {
        files << root.filePath(QStringLiteral("in/take%1.wav").arg(k, 4, 10, QLatin1Char('0')));
        if (!writeWaveMs(files.last(), k % 16, TinyMs))
            return 1;
    }
    const QString log = root.filePath(QStringLiteral("child.out"));

    enum { Before, Narrow, Wide, Ways };
    const char *names[Ways] = {"before the states (bare names)", "states, window at 337 x 222",
                               "states, window at 1000 x 700"};
    const char *folders[Ways] = {"before", "narrow", "wide"};
    Figures best[Ways];
    for (int r = 0; r < runs; ++r) {
        for (int w = 0; w < Ways; ++w) {
            if (w == Wide)
                qputenv("SORVANE_BENCH_WINDOW", WideWindow);
            else
                qunsetenv("SORVANE_BENCH_WINDOW");
            const Figures now = runProgram(w == Before ? before : self, 0, root.filePath(QLatin1String(folders[w])),
                                           files, log);
            if (!now.ok || now.runWall < 0) {
                std::printf("%s failed\n", names[w]);
                return 1;
            }
            if (r == 0)
                best[w] = now;
            else
                best[w].keepBest(now);
        }
        std::printf("round %d of %d done\n", r + 1, runs);
        std::fflush(stdout);
    }
    std::printf("\n%d x %.1f s, automatic workers, best of %d:      run wall    run CPU   peak MiB\n", TinyFiles,
                TinyMs / 1000.0, runs);
    for (int w = 0; w < Ways; ++w)
        std::printf("  %-36s %8.2f s %8.2f s %8.1f\n", names[w], best[w].runWall, best[w].runCpu, best[w].peakMiB);
    std::printf("\n  wall, narrow / before [<= 1.02]:      %.3f\n", best[Narrow].runWall / best[Before].runWall);
    std::printf("  wall, wide / before [<= 1.02]:        %.3f\n", best[Wide].runWall / best[Before].runWall);
    return 0;
}
