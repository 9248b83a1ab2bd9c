#include "inputlist.h"

#include "checkwavefile.h"
#include "errorbox.h"

namespace inputlist {
namespace {

// The directory part of a path with its trailing "/".
QString directoryWithSlash(const QString &path)
{
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    return path.left(slash + 1);
}

}  // namespace

void AddFiles(QObject *owner, const QStringList &files, const AppendFile &append, QString &lastOpenDir)
{
    if (files.isEmpty())
        return;
    for (const QString &file : files) {
        if (CheckWaveFile(owner, file))
            append(file);
    }
    // Reached only when no file failed to open: an open error leaves before this.
    lastOpenDir = directoryWithSlash(files.first());
}

void AddEachFile(QObject *owner, const QStringList &files, const AppendFile &append, QString &lastOpenDir)
{
    for (const QString &file : files)
        platform::runGuarded(owner, [&] { AddFiles(owner, {file}, append, lastOpenDir); });
}

}  // namespace inputlist
