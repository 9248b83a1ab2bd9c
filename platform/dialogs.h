#pragma once
// The open-file and save-file dialogs and the folder browser, as replaceable functions so that tests
// can script what the user picks. The window-system versions live in platform_ui.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct OpenFileOptions {
    QString title;              // empty: the dialog's default title
    QString filter;             // "description|pattern;pattern|description|pattern"
    int filterIndex = 1;        // 1-based, as the filter lists them
    QString defaultExtension;   // added to a typed name without extension
    QString fileName;           // initial file name, such as "*.wav"
    QString initialDir;
    bool multiSelect = false;
    bool fileMustExist = true;
    bool pathMustExist = true;
};

struct OpenFileResult {
    bool accepted = false;
    QStringList files;          // full paths, in the dialog's order
    int filterIndex = 1;        // the filter chosen last, 1-based
};

using OpenFileHandler = std::function<OpenFileResult(QObject *owner, const OpenFileOptions &)>;
// Returns the chosen folder, or an empty string when cancelled.
using BrowseFolderHandler = std::function<QString(QObject *owner, const QString &prompt)>;
// Returns the path to save to, or an empty string when cancelled. Of the options it takes
// the title, the filter, the default extension, the file name and the folder.
using SaveFileHandler = std::function<QString(QObject *owner, const OpenFileOptions &)>;

OpenFileResult OpenFileDialog(QObject *owner, const OpenFileOptions &options);
// The folder browser: rooted at "/"; the result has no trailing "/" unless it is "/".
bool BrowseForFolder(QObject *owner, const QString &prompt, QString *folder);

// The save-file dialog: asks before a file that exists is written over.
QString SaveFileDialog(QObject *owner, const OpenFileOptions &options);

OpenFileHandler setOpenFileHandler(OpenFileHandler handler);
SaveFileHandler setSaveFileHandler(SaveFileHandler handler);
BrowseFolderHandler setBrowseFolderHandler(BrowseFolderHandler handler);

// Strips a trailing "/" unless the path is the root.
QString withoutTrailingSlash(const QString &path);

}  // namespace platform
