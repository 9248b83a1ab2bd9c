#pragma once
// Adding recordings (WAVE, AIFF, FLAC, Ogg, ...) to the input list, the same way for the
// add dialog, a drop on the list and the files named on the command line. A folder
// among them adds every recording under it, in path order.
#include "folderscan.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace inputlist {

// Appends one accepted path to the end of the list, with the folder it was added from
// (absolute, without a trailing "/"), or an empty folder for a file added on its own, and
// what its check read of it (its kind and length).
using AppendFile =
    std::function<void(const QString &path, const QString &folder, const entrylist::EntryFacts &facts)>;

// What the user sees while a folder is added, and how the adding is stopped.
class AddingView {
public:
    virtual ~AddingView() = default;
    // A folder's scan starts; `stop` ends the adding (the files listed so far stay). It
    // is valid until EndAdding.
    virtual void BeginAdding(const QString &folder, const std::function<void()> &stop) = 0;
    // The scan has run AddingShowDelayMs: the view shows itself, modal.
    virtual void ShowAdding() = 0;
    // How many of the folder's files are listed so far; while shown.
    virtual void SetAddedCount(int count) = 0;
    // The scan ended or was stopped.
    virtual void EndAdding() = 0;
};

// How long a folder's scan runs before its view is shown: a small folder is added
// without a window flashing up. Until then the windows paint, and user input waits.
constexpr int AddingShowDelayMs = 300;

// The most refused names that a folder's box lists; the rest are counted.
constexpr int RefusedNamesShown = 20;

// One selection, as the add dialog returns it, or a drop. Each item in order:
// - a file is checked against the limits of the encoder library held now (a refused one
//   gets its warning box, owned by `owner`, captioned with its name) and appended when
//   accepted;
// - a folder adds every file under it that the checks take (folderscan::Walk), through
//   a thread of its own while the event loop runs, in batches; its refused files are
//   named in one warning box, captioned with the folder's name, once it is done. Its MP3
//   and MP2 files are passed over or checked as `mp3` says (the setting
//   AddMp3InFolders); a file added on its own is checked whatever its name.
// Then `lastOpenDir` becomes the directory that holds the first item, with its "/". A
// file or folder that cannot be opened raises platform::FileError: the items after it
// are not added, and `lastOpenDir` keeps its value. Returns false when the user stopped
// the adding of a folder (its files listed so far stay; the items after it are not
// added).
bool AddFiles(QObject *owner, const QStringList &items, const AppendFile &append, QString &lastOpenDir,
              AddingView *view = nullptr, folderscan::Mp3InFolders mp3 = folderscan::Mp3InFolders::PassOver);

// Each item added as a selection of its own, in order: one that cannot be opened shows
// its error in the top-level error box, and the next is still added; a stop ends it.
void AddEachFile(QObject *owner, const QStringList &items, const AppendFile &append, QString &lastOpenDir,
                 AddingView *view = nullptr, folderscan::Mp3InFolders mp3 = folderscan::Mp3InFolders::PassOver);

}  // namespace inputlist
