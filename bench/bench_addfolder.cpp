// Benchmark: a folder of many small recordings added to the input list of the program's
// own main window (the folder's scan and checks on their thread, the list filled in
// batches, the window "Adding files..." when it takes longer than a moment), against
// the least any adding can do: `find` listing the tree, then a plain loop that opens
// each file with libsndfile and closes it. bench/addfolder.sh runs it on Xvfb with the xcb platform.
//
// The tree: 50 artists × 2 discs × 50 tracks = 5,000 files of 0.1 s, 44.1 kHz stereo,
// WAVE and FLAC in turn, written by libsndfile, with a cover picture in each disc.
// Every way runs once unmeasured to warm the file cache, then `--runs N` times (3 by
// default); times are the best of the runs. Besides the time, the program's run gives
// the longest the event loop went without turning (a timer asks every 5 ms), and each
// run's list is checked: every file, in path order, each entry with its folder.
//
//   bench_addfolder [--runs N] [--files-per-disc N]
#include "UHaupt.h"
#include "entrylist.h"
#include "messagebox.h"
#include "windows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Artists = 50;
constexpr int Discs = 2;
constexpr int Rate = 44100;
constexpr int Frames = Rate / 10;

bool writeRecording(const QString &path, bool flac, int seed)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 2;
    info.format = flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> samples(size_t(Frames) * 2);
    for (int i = 0; i < Frames; ++i) {
        const short v = short(((i * (seed % 13 + 3)) % 2000) - 1000);
        samples[size_t(i) * 2] = v;
        samples[size_t(i) * 2 + 1] = short(-v);
    }
    const bool written = sf_writef_short(file, samples.data(), Frames) == Frames;
    return sf_close(file) == 0 && written;
}

// Makes the tree under `root`; answers the recordings' paths in the order the list is
// to show them (artists, discs and tracks by their numbers).
QStringList makeTree(const QString &root, int tracks)
{
    QStringList recordings;
    int seed = 0;
    for (int artist = 1; artist <= Artists; ++artist) {
        for (int disc = 1; disc <= Discs; ++disc) {
            const QString folder = QStringLiteral("%1/Artist %2/Disc %3").arg(root).arg(artist).arg(disc);
            QDir().mkpath(folder);
            QFile cover(folder + QStringLiteral("/cover.jpg"));
            if (!cover.open(QIODevice::WriteOnly) || cover.write(QByteArray(4096, '\xff')) != 4096)
                qFatal("cannot write %s", qPrintable(cover.fileName()));
            for (int track = 1; track <= tracks; ++track) {
                const bool flac = track % 2 == 0;
                const QString path = QStringLiteral("%1/%2 - Track.%3").arg(folder).arg(track).arg(flac ? "flac" : "wav");
                if (!writeRecording(path, flac, ++seed))
                    qFatal("cannot write %s", qPrintable(path));
                recordings << path;
            }
        }
    }
    // Made in the order of their numbers: the list's order.
    return recordings;
}

// `find` listing the tree, then every file it lists opened and closed by libsndfile;
// answers the nanoseconds of both together and how many it opened.
qint64 findAndOpen(const QString &root, int &opened)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    if (!find.waitForFinished(600000) || find.exitCode() != 0)
        qFatal("find failed");
    const QList<QByteArray> paths = find.readAllStandardOutput().split('\n');
    opened = 0;
    for (const QByteArray &path : paths) {
        if (path.isEmpty())
            continue;
        SF_INFO info{};
        if (SNDFILE *file = sf_open(path.constData(), SFM_READ, &info)) {
            ++opened;
            sf_close(file);
        }
    }
    return timer.nsecsElapsed();
}

struct ProgramRun {
    qint64 wall = 0;
    qint64 longestGap = 0;  // the longest the event loop did not turn
};

// The folder added to the main window's empty list; fails unless it lists `expected`,
// each entry from `root`.
ProgramRun addThroughTheWindow(const QString &root, const QStringList &expected)
{
    Haupt->Entries->Clear();
    QCoreApplication::processEvents();
    ProgramRun run;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        run.longestGap = std::max(run.longestGap, sinceTick.nsecsElapsed());
        sinceTick.start();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start();
    Haupt->AddFiles({root});
    run.wall = timer.nsecsElapsed();
    tick.stop();
    run.longestGap = std::max(run.longestGap, sinceTick.nsecsElapsed());

    if (Haupt->FileCount() != expected.size())
        qFatal("listed %d files of %d", Haupt->FileCount(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        if (Haupt->FileAt(i) != expected.at(i) || Haupt->FolderAt(i) != root)
            qFatal("entry %d is %s from %s", i, qPrintable(Haupt->FileAt(i)), qPrintable(Haupt->FolderAt(i)));
    return run;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 3;
    int tracks = 50;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--files-per-disc"))
            tracks = std::max(1, args.at(i + 1).toInt());
    }

    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    const QString root = work.filePath(QStringLiteral("Music"));
    std::printf("Writing %d recordings (and %d pictures) ...\n", Artists * Discs * tracks, Artists * Discs);
    std::fflush(stdout);
    const QStringList expected = makeTree(root, tracks);

    bool boxShown = false;
    platform::setMessageBoxHandler([&boxShown](QObject *, const QString &text, const QString &title,
                                               platform::MsgIcon, platform::MsgButtons) {
        std::fprintf(stderr, "box \"%s\": %s\n", qPrintable(title), qPrintable(text));
        boxShown = true;
        return platform::MsgAnswer::Ok;
    });
    CreateWindows();
    Haupt->show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents();
    if (boxShown)
        return 1;

    int opened = 0;
    findAndOpen(root, opened);  // warms the file cache
    addThroughTheWindow(root, expected);
    qint64 baseline = -1;
    ProgramRun best;
    best.wall = -1;
    qint64 longestGap = 0;
    for (int i = 0; i < runs; ++i) {
        const qint64 plain = findAndOpen(root, opened);
        baseline = baseline < 0 ? plain : std::min(baseline, plain);
        const ProgramRun run = addThroughTheWindow(root, expected);
        best.wall = best.wall < 0 ? run.wall : std::min(best.wall, run.wall);
        longestGap = std::max(longestGap, run.longestGap);
    }
    if (opened != expected.size())
        qFatal("libsndfile opened %d files of %d", opened, int(expected.size()));
    if (boxShown)
        return 1;

    const double ratio = double(best.wall) / double(baseline);
    std::printf("Folder of %d recordings in %d folders, best of %d runs:\n", int(expected.size()), Artists * Discs,
                runs);
    std::printf("  find + sf_open/sf_close each file      %8.1f ms\n", ms(baseline));
    std::printf("  the program's window, folder added     %8.1f ms   (%.2f x)\n", ms(best.wall), ratio);
    std::printf("  longest the event loop did not turn    %8.1f ms\n", ms(longestGap));
    std::printf("%s\n", ratio <= 2.0 ? "Within 2 x: yes" : "Within 2 x: NO");
    DestroyWindows();
    return 0;
}
