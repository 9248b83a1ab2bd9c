/*
 * Binds the tag editor's suffix and error wording to the platform's replacement routines. The
 * suffix stands in both functions; change both together.
 */
#include "safereplace.h"

#include <utility>

namespace tagedit {

QByteArray tagSaveCopyName(const QByteArray &targetName)
{
    return platform::CopyNameBeside(targetName, ".tagsave");
}

platform::FileReplacement tagSaveCopy(const QString &path)
{
    platform::FileReplacement::Options wording;
    wording.modeRefusedIsCreateError = true;
    wording.renameErrorNamesCopy = true;
    return platform::ReplacementBeside(path, ".tagsave", std::move(wording));
}

}  // namespace tagedit
