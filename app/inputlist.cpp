#include "inputlist.h"

#include "checkwavefile.h"
#include "errorbox.h"
#include "messagebox.h"

#include <QFileInfo>

namespace inputlist {
namespace {

// Checks one file against the encoder library's limits; a refused one with a warning
// gets its box, owned by `owner` and captioned with the file's name, after the file was
// closed.
bool accepted(QObject *owner, const QString &path, const EncoderLimits &limits)
{
    const WaveFileCheck check = CheckWaveFile(path, limits);
    if (!check.WarningText.isEmpty())
        platform::MessageBox(owner, check.WarningText, QFileInfo(path).fileName(), platform::MsgIcon::Warning,
                             platform::MsgButtons::Ok);
    return check.Accepted();
}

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
    const EncoderLimits limits = LimitsOfLoadedLibrary();
    for (const QString &file : files) {
        if (accepted(owner, file, limits))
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
