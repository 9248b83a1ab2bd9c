#pragma once
// The check made when a file is added to the input list.
#include <QObject>
#include <QString>

// Reads the first 36 bytes of the file (others may read it meanwhile, not write) and
// runs the acceptance tests. A header shorter than 36 bytes answers false silently; a
// failed identifier, format or rate test shows a warning box owned by `owner`, captioned
// with the file's name, and answers false. A file that cannot be opened raises
// platform::FileError.
bool CheckWaveFile(QObject *owner, const QString &path);
