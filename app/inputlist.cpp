#include "inputlist.h"

#include "checkinputfile.h"
#include "errorbox.h"
#include "file.h"
#include "folderscan.h"
#include "messagebox.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace inputlist {
namespace {

// How often the found files are taken from the scan and listed.
constexpr int PollMs = 20;

// Checks one file against the encoder library's limits; a refused one with a warning
// gets its box, owned by `owner` and captioned with the file's name, after the file was
// closed. An accepted one gives its row's facts.
std::optional<entrylist::EntryFacts> accepted(QObject *owner, const QString &path, const EncoderLimits &limits)
{
    const InputFileCheck check = CheckInputFile(path, limits);
    if (!check.WarningText.isEmpty())
        platform::MessageBox(owner, check.WarningText, QFileInfo(path).fileName(), platform::MsgIcon::Warning,
                             platform::MsgButtons::Ok);
    if (!check.Accepted())
        return std::nullopt;
    return entrylist::FactsOf(check.Info);
}

// The directory part of a path with its trailing "/".
QString directoryWithSlash(const QString &path)
{
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    return path.left(slash + 1);
}

// A folder's path without its trailing "/" (the root keeps its one).
QString withoutTrailingSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// The box that names a folder's refused files, each with its reason.
void showRefused(QObject *owner, const QString &folder, const QStringList &refused)
{
    QStringList lines;
    lines << (refused.size() == 1 ? QStringLiteral("1 file in this folder was not added:")
                                  : QStringLiteral("%1 files in this folder were not added:").arg(refused.size()));
    lines << refused.mid(0, RefusedNamesShown);
    if (refused.size() > RefusedNamesShown)
        lines << QStringLiteral("and %1 more").arg(refused.size() - RefusedNamesShown);
    const QString name = QFileInfo(folder).fileName();
    platform::MessageBox(owner, lines.join(QLatin1Char('\r')), name.isEmpty() ? folder : name,
                         platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

// Lists the files under `folder` that the checks take while the event loop runs; false
// when the user stopped it.
bool addFolder(QObject *owner, const QString &folder, const AppendFile &append, const EncoderLimits &limits,
               folderscan::Mp3InFolders mp3, AddingView *view)
{
    if (const std::optional<folderscan::Refusal> refused = folderscan::CheckFolder(folder))
        throw platform::FileError(folder, refused->failure, refused->reason);

    // How the nested event loop ends.
    enum { Ended = 1, Show = 2, Stopped = 3 };
    folderscan::FolderScan scan(folder, limits, mp3);
    QEventLoop loop;
    bool stopped = false;
    bool shown = false;
    int added = 0;
    QStringList refused;
    std::vector<folderscan::Found> found;
    QElapsedTimer clock;
    clock.start();

    const std::function<void()> stop = [&] {
        stopped = true;
        scan.stop();
        loop.exit(Stopped);
    };
    QTimer poll;
    poll.setInterval(PollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const bool ended = scan.take(found);
        for (const folderscan::Found &file : found) {
            if (stopped)
                break;
            if (file.accepted()) {
                append(file.path, folder, file.facts);
                ++added;
            } else {
                refused << file.name + QStringLiteral(": ") + file.refused->text();
            }
        }
        found.clear();
        if (stopped)
            return;
        if (ended)
            loop.exit(Ended);
        else if (shown)
            view->SetAddedCount(added);
        else if (view && clock.elapsed() >= AddingShowDelayMs)
            loop.exit(Show);
    });

    if (view)
        view->BeginAdding(folder, stop);
    poll.start();
    int how = loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (how == Show) {
        shown = true;
        view->ShowAdding();
        view->SetAddedCount(added);
        how = loop.exec();
    }
    // Anything else ended the loop from outside (the application quits): a stop.
    if (how != Ended)
        stopped = true;
    poll.stop();
    scan.stop();
    if (view)
        view->EndAdding();
    if (!refused.isEmpty())
        showRefused(owner, folder, refused);
    return !stopped;
}

}  // namespace

bool AddFiles(QObject *owner, const QStringList &items, const AppendFile &append, QString &lastOpenDir,
              AddingView *view, folderscan::Mp3InFolders mp3)
{
    if (items.isEmpty())
        return true;
    const EncoderLimits limits = LimitsOfLoadedLibrary();
    bool completed = true;
    for (const QString &item : items) {
        if (QFileInfo(item).isDir()) {
            if (!addFolder(owner, withoutTrailingSlash(item), append, limits, mp3, view)) {
                completed = false;
                break;
            }
        } else if (const std::optional<entrylist::EntryFacts> facts = accepted(owner, item, limits)) {
            append(item, QString(), *facts);
        }
    }
    // Reached only when nothing failed to open: an open error leaves before this. A
    // folder's own folder is the one that holds it.
    lastOpenDir = directoryWithSlash(withoutTrailingSlash(items.first()));
    return completed;
}

void AddEachFile(QObject *owner, const QStringList &items, const AppendFile &append, QString &lastOpenDir,
                 AddingView *view, folderscan::Mp3InFolders mp3)
{
    for (const QString &item : items) {
        bool goOn = true;
        platform::runGuarded(owner, [&] { goOn = AddFiles(owner, {item}, append, lastOpenDir, view, mp3); });
        if (!goOn)
            break;
    }
}

}  // namespace inputlist
