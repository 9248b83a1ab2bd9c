#pragma once
// The files under a folder that the input list takes: the tree walked in name order,
// each file checked as the add dialog checks it, on a thread of its own so that the
// window stays responsive while thousands of files are opened.
#include "entrytexts.h"
#include "inputfit.h"

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace folderscan {

// Names in the order people expect: runs of digits compare by their value ("2 - x"
// before "10 - y"), other text without regard to case; names that still tie compare by
// their characters, so that distinct names never compare equal.
int CompareNames(const QString &a, const QString &b);

// Names whose extension marks a file that is never a recording the program reads
// (pictures, play lists, cue sheets, logs, texts): a folder scan passes them by without
// opening them and without naming them as refused.
bool IsKnownNonAudio(const QString &name);

// Names of MPEG audio files: the extension ".mp3" or ".mp2", letter case ignored.
bool IsMp3Name(const QString &name);

// What a scan does with the files that IsMp3Name names.
enum class Mp3InFolders {
    // Passed by as IsKnownNonAudio names are: a folder that holds the program's own MP3
    // files besides their recordings is not encoded a second time by accident.
    PassOver,
    // Checked like every other file, and taken when the check takes them.
    Check,
};

// Why a file or folder met by a scan is not taken. The scan raises nothing: what it
// cannot open and what the check refuses both come back as a refusal.
struct Refusal {
    QString failure;  // what could not be done ("Cannot open folder", "Cannot open file");
                      // empty when the check refused the file
    QString reason;   // why: the system's reason, or the check's warning text
    // As a folder's box shows it after the name: "<failure>. <reason>", or the reason
    // alone.
    QString text() const;
};

// Whether `folder` can be listed: none when it can, else "Cannot open folder" with the
// system's reason.
std::optional<Refusal> CheckFolder(const QString &folder);

// One file or folder met by a scan.
struct Found {
    QString path;      // absolute: the scanned folder, "/", the relative name
    QString name;      // relative to the scanned folder; a folder's ends in "/"
    std::optional<Refusal> refused;  // none when it is taken
    entrylist::EntryFacts facts;     // of a file taken: what its check read, as its row shows it
    bool accepted() const { return !refused; }
};

// Walks `folder` (absolute, without a trailing "/") depth first. The entries of each
// folder go in CompareNames order, a subfolder's files where its name falls among them,
// so that the whole is in path order and a folder's files stay together. Names starting
// with "." are passed by; a symbolic link to a folder is not followed (no loops), one to
// a file is taken; what is neither a regular file nor a folder (pipes, devices, broken
// links) is passed by, and so are IsKnownNonAudio names and, as `mp3` says, IsMp3Name
// names. Every other file is checked
// with CheckInputFile against `limits`: an accepted one is reported; a refused one with
// its warning text as the reason, or with its open error's action and reason (the name
// gives the file); a file refused silently (shorter than a header) is not reported. A
// folder that cannot be listed is reported as refused. Stops before the next entry once
// `stop` is set.
void Walk(const QString &folder, const EncoderLimits &limits, Mp3InFolders mp3, const std::atomic<bool> &stop,
          const std::function<void(Found &&)> &report);

// A Walk on a thread of its own, started by the constructor. What it reports piles up
// until the owner takes it; destroying the scan stops it and waits for its thread.
class FolderScan {
public:
    FolderScan(const QString &folder, const EncoderLimits &limits, Mp3InFolders mp3);
    ~FolderScan();
    FolderScan(const FolderScan &) = delete;
    FolderScan &operator=(const FolderScan &) = delete;

    // Asks the walk to end before its next entry; any thread.
    void stop();
    // Appends what was found since the last call to `out`, in order; true once the walk
    // has ended and nothing is left to take.
    bool take(std::vector<Found> &out);

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Found> found_;  // guarded by mutex_
    bool ended_ = false;        // guarded by mutex_
    std::thread thread_;
};

}  // namespace folderscan
