#pragma once
// Adding recordings (WAVE, AIFF, FLAC, Ogg, ...) to the input list, the same way for the
// add dialog, a drop on the list and the files named on the command line.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace inputlist {

// Appends one accepted path to the end of the list.
using AppendFile = std::function<void(const QString &path)>;

// One selection, as the add dialog returns it: each file is checked in order against the
// limits of the encoder library held now (a refused one gets its warning box, owned by
// `owner`) and the accepted ones are appended; then `lastOpenDir` becomes the first
// file's directory with its "/". A file that cannot be opened raises
// platform::FileError: the files after it are neither checked nor added, and
// `lastOpenDir` keeps its value.
void AddFiles(QObject *owner, const QStringList &files, const AppendFile &append, QString &lastOpenDir);

// Each file added as a selection of its own, in order: a file that cannot be opened
// shows its error in the top-level error box, and the next file is still added.
void AddEachFile(QObject *owner, const QStringList &files, const AppendFile &append, QString &lastOpenDir);

}  // namespace inputlist
