// Benchmark: a list of 50,000 entries in the program's own main window, opened wide so
// that every column shows: the time to list them (appended in batches as a folder's scan
// hands them over, each batch shown before the next), the longest frame while the list
// is scrolled from top to bottom a page at a time, and the memory each entry takes (the
// growth of the process's peak resident size over the entries). Then every entry's state
// is set ten times over, as a run's refresh sets them, and the time that takes with its
// repaints. Beside it, the same entries in a plain QListWidget with an item per path, as
// the list was held before (`--way listwidget`). bench/biglist.sh runs both on Xvfb with
// the xcb platform, each in a process of its own.
//
//   bench_biglist [--entries N] [--way model|listwidget]
#include "UHaupt.h"
#include "entrylist.h"
#include "filelistview.h"
#include "messagebox.h"
#include "windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Batch = 500;  // entries handed over at once, about what a scan gives per turn

// The process's resident size and its peak so far, in bytes.
struct Memory {
    qint64 rss = 0;
    qint64 peak = 0;
};
Memory memory()
{
    Memory m;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == "VmRSS:")
            m.rss = parts[1].toLongLong() * 1024;
        else if (parts.size() >= 2 && parts[0] == "VmHWM:")
            m.peak = parts[1].toLongLong() * 1024;
    }
    return m;
}

// A path as a collection's would read: artist, album, numbered track.
QString pathOf(int i)
{
    return QStringLiteral("/home/ann/Music/Artist %1/Album %2 (Remastered)/%3 - A Track With A Longer Title.%4")
        .arg(i / 500 + 1)
        .arg(i / 50 % 10 + 1)
        .arg(i % 50 + 1, 2, 10, QLatin1Char('0'))
        .arg(i % 3 == 0 ? "flac" : i % 3 == 1 ? "m4a" : "wav");
}

entrylist::EntryFacts factsOf(int i)
{
    // Made afresh for each entry, as each file's check makes them.
    static const char *const kinds[] = {"FLAC 16-bit 44.1 kHz stereo", "AAC 256 kbit/s", "WAVE 24-bit 96 kHz stereo"};
    return {QString::fromLatin1(kinds[i % 3]), int64_t(44100) * (120 + i % 400), 44100};
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Scrolls `view` from top to bottom a page at a time, painting each page; answers the
// longest page in nanoseconds and the pages.
qint64 scrollThrough(QAbstractItemView *view, int &pages)
{
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    qint64 longest = 0;
    pages = 0;
    QElapsedTimer frame;
    while (bar->value() < bar->maximum()) {
        frame.start();
        bar->setValue(bar->value() + bar->pageStep());
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        longest = std::max(longest, frame.nsecsElapsed());
        ++pages;
    }
    return longest;
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int entries = 50000;
    QString way = QStringLiteral("model");
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--entries"))
            entries = std::max(Batch, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--way"))
            way = args.at(i + 1);
    }
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    platform::setMessageBoxHandler([](QObject *, const QString &text, const QString &title, platform::MsgIcon,
                                      platform::MsgButtons) {
        std::fprintf(stderr, "box \"%s\": %s\n", qPrintable(title), qPrintable(text));
        return platform::MsgAnswer::Ok;
    });

    CreateWindows();
    Haupt->resize(900, 600);
    Haupt->show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents();

    // The peer: the list as it was, a QListWidget with an item per path, in the same place.
    QListWidget *peer = nullptr;
    if (way == QLatin1String("listwidget")) {
        peer = new QListWidget(Haupt->BoxFiles->parentWidget());
        peer->setGeometry(Haupt->BoxFiles->geometry());
        peer->setUniformItemSizes(true);
        peer->setTextElideMode(Qt::ElideLeft);
        peer->show();
        Haupt->BoxFiles->hide();
        QCoreApplication::processEvents();
    } else if (way != QLatin1String("model")) {
        std::fprintf(stderr, "--way model or listwidget\n");
        return 2;
    }
    QAbstractItemView *view = peer ? static_cast<QAbstractItemView *>(peer) : Haupt->BoxFiles;

    const Memory before = memory();
    QElapsedTimer timer;
    timer.start();
    for (int first = 0; first < entries; first += Batch) {
        const int end = std::min(entries, first + Batch);
        for (int i = first; i < end; ++i) {
            if (peer)
                peer->addItem(pathOf(i));
            else
                Haupt->Entries->Append(pathOf(i), QStringLiteral("/home/ann/Music"), factsOf(i));
        }
        view->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    const qint64 listed = timer.nsecsElapsed();
    const Memory after = memory();
    const int count = peer ? peer->count() : Haupt->FileCount();
    if (count != entries)
        qFatal("listed %d of %d", count, entries);

    int pages = 0;
    const qint64 longestPage = scrollThrough(view, pages);

    std::printf("%d entries, %s:\n", entries, peer ? "QListWidget, an item per path (the list before)" : "the entry model and its view");
    std::printf("  listed in batches of %d, each shown       %8.1f ms\n", Batch, ms(listed));
    std::printf("  longest page of %d while scrolling        %8.2f ms\n", pages, ms(longestPage));
    std::printf("  peak resident size grew by                %8.1f MB   (%.0f bytes per entry)\n",
                double(after.peak - before.peak) / 1048576.0, double(after.peak - before.peak) / entries);
    std::printf("  resident size grew by                     %8.1f MB   (%.0f bytes per entry)\n",
                double(after.rss - before.rss) / 1048576.0, double(after.rss - before.rss) / entries);

    if (!peer) {
        // A run's states: ten rounds over every entry (waiting, encoding at 10 % steps, done),
        // shown at the refresh pace.
        const QList<entrylist::EntryId> ids = [&] {
            QList<entrylist::EntryId> all;
            for (int row = 0; row < entries; ++row)
                all << Haupt->Entries->IdAt(row);
            return all;
        }();
        timer.start();
        int refreshes = 0;
        QElapsedTimer sinceRefresh;
        sinceRefresh.start();
        for (int round = 0; round < 10; ++round) {
            for (int row = 0; row < entries; ++row) {
                const entrylist::EntryState state = round == 0 ? entrylist::EntryState::Waiting()
                                                    : round == 9 ? entrylist::EntryState::Done(4200000 + row)
                                                                 : entrylist::EntryState::Encoding(round * 10);
                Haupt->Entries->SetState(ids[row], state);
                if (sinceRefresh.hasExpired(entrylist::EntryListModel::StateRefreshMs)) {
                    QCoreApplication::processEvents();
                    ++refreshes;
                    sinceRefresh.start();
                }
            }
        }
        Haupt->Entries->FlushStates();
        QCoreApplication::processEvents();
        const qint64 states = timer.nsecsElapsed();
        std::printf("  %d state changes with %d refreshes       %8.1f ms   (%.2f us each)\n", entries * 10, refreshes,
                    ms(states), double(states) / 1e3 / (entries * 10.0));
    }
    DestroyWindows();
    return 0;
}
