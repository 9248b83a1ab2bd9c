/*
 * Works out an input's output place, judges what an existing file there means for the job, makes
 * the folders it needs and normalises paths for comparison. Only the folder making changes the
 * disk.
 */
#include "planning.h"

#include "audioreader.h"
#include "file.h"
#include "outputnaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace run {

naming::OutputPlace OutputPlaceOf(const naming::PlaceSettings &settings, const QString &inputPath,
                                  const QString &addedFrom)
{
    const InputTags tags = naming::PatternReadsTags(settings.Pattern) ? audio::ReadInputTags(inputPath) : InputTags();
    return naming::PlaceOutput(settings, inputPath, addedFrom, tags);
}

bool OutputExists(const QString &output)
{
    // QFileInfo follows symbolic links, so a link whose target is gone counts as no file.
    const QFileInfo info(output);
    return info.exists() && !info.isDir();
}

ExistVerdict DecideExisting(const QString &output, int32_t existAction)
{
    if (!OutputExists(output))
        return ExistVerdict::Encode;
    switch (existAction) {
    case 0:
        return ExistVerdict::Encode;
    case 1:
        return ExistVerdict::Skip;
    case 2:
        return ExistVerdict::Ask;
    default:
        return ExistVerdict::Leave;
    }
}

}  // namespace run

void MakeOutputFolders(const naming::OutputPlace &place)
{
    for (const QString &folder : naming::FoldersBelowOutputFolder(place)) {
        // mkdir makes a single level, so each parent must come earlier in the list; the umask
        // narrows the 0777.
        if (!QFileInfo(folder).isDir() && ::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            // Saved at once, because the folder check below may overwrite errno.
            const int error = errno;
            if (error != EEXIST || !QFileInfo(folder).isDir()) {  // else made by another meanwhile
                throw platform::FileError(folder, QStringLiteral("Cannot create folder"),
                                          QString::fromLocal8Bit(std::strerror(error)));
            }
        }
    }
}

QString OutputKey(const QString &outputPath)
{
    // Works on the text alone and leaves symbolic links unresolved: "/out/a/../b.mp3" and
    // "/out//b.mp3" both give "/out/b.mp3".
    return QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
}

bool EncodesWithoutAsking(const QString &output, int32_t existAction)
{
    // Action 0 answers without touching the disk.
    return existAction == 0 || !run::OutputExists(output);
}
