#pragma once
// The copy through which the tag editor replaces a file whose ID3v2 tag changes: the new
// file is written to ".<name>.tagsave" beside it and renamed over it
// (platform::FileReplacement), so that a failure or a kill at any point leaves the old file
// or the new one, never a mix.
#include "replacefile.h"

#include <QByteArray>
#include <QString>

namespace tagedit {

// Starts the replacement of the file that `path` names (the file a symbolic link leads
// to, so that the link stays): its copy is ".<name>.tagsave" in the same folder, created
// anew (one that an interrupted earlier save left there is removed first, never
// followed), with the original's permission bits, and its owner and group where this
// process may give them. Raises platform::FileError ("Cannot open file ..." when the file
// is not there, "Cannot create file ...").
platform::FileReplacement tagSaveCopy(const QString &path);

// The name of the copy for `targetName` in its folder: ".<name>.tagsave", the name cut
// (in bytes) so that the whole stays within the 255 bytes a file name may have.
QByteArray tagSaveCopyName(const QByteArray &targetName);

}  // namespace tagedit
