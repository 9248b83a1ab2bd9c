/*
 * Passes each dialog call to a handler that can be swapped at run time. The handlers live in
 * function-local statics, empty until a setter fills them, and a call without a handler ends as if
 * the user had cancelled. Each setter returns the former handler, so that a caller can put it
 * back.
 */
#include "dialogs.h"

namespace platform {
namespace {

OpenFileHandler &openHandler()
{
    static OpenFileHandler handler;
    return handler;
}

SaveFileHandler &saveHandler()
{
    static SaveFileHandler handler;
    return handler;
}

BrowseFolderHandler &browseHandler()
{
    static BrowseFolderHandler handler;
    return handler;
}

}  // namespace

OpenFileResult OpenFileDialog(QObject *owner, const OpenFileOptions &options)
{
    // Calls a copy, so that a handler replaced while its dialog is running stays alive until it
    // returns.
    OpenFileHandler handler = openHandler();
    if (!handler)
        return OpenFileResult{};
    return handler(owner, options);
}

QString SaveFileDialog(QObject *owner, const OpenFileOptions &options)
{
    SaveFileHandler handler = saveHandler();
    return handler ? handler(owner, options) : QString();
}

bool BrowseForFolder(QObject *owner, const QString &prompt, QString *folder)
{
    BrowseFolderHandler handler = browseHandler();
    if (!handler)
        return false;
    const QString chosen = handler(owner, prompt);
    if (chosen.isEmpty())
        return false;
    // A null pointer is accepted when only the answer is wanted.
    if (folder)
        *folder = withoutTrailingSlash(chosen);
    return true;
}

OpenFileHandler setOpenFileHandler(OpenFileHandler handler)
{
    OpenFileHandler old = openHandler();
    openHandler() = std::move(handler);
    return old;
}

SaveFileHandler setSaveFileHandler(SaveFileHandler handler)
{
    SaveFileHandler old = saveHandler();
    saveHandler() = std::move(handler);
    return old;
}

BrowseFolderHandler setBrowseFolderHandler(BrowseFolderHandler handler)
{
    BrowseFolderHandler old = browseHandler();
    browseHandler() = std::move(handler);
    return old;
}

QString withoutTrailingSlash(const QString &path)
{
    QString result = path;
    // Stopping at one character keeps the root: "/a//" gives "/a", and "//" gives "/".
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

}  // namespace platform
