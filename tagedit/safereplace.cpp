#include "safereplace.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

using platform::FileError;
using platform::FileReplacement;

namespace tagedit {

namespace {

constexpr int NameMax = 255;

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The folder part of a native path ("." for a bare name) and the name after the last "/".
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace

QByteArray tagSaveCopyName(const QByteArray &targetName)
{
    const QByteArray suffix = ".tagsave";
    return '.' + targetName.left(NameMax - 1 - suffix.size()) + suffix;
}

FileReplacement tagSaveCopy(const QString &path)
{
    // A symbolic link is followed to the file it names: the copy goes beside that file
    // and replaces it, and the link keeps pointing to it.
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved)) {
        const int err = errno;
        throw FileError(path, QStringLiteral("Cannot open file"), reason(err));
    }
    const QByteArray target = resolved;
    const QString targetPath = QFile::decodeName(target);
    struct stat original;
    if (::stat(target.constData(), &original) != 0) {
        const int err = errno;
        throw FileError(targetPath, QStringLiteral("Cannot open file"), reason(err));
    }
    FileReplacement::Options options;
    // The caller holds the original exclusively, so no other save of this file is writing
    // that copy now: what is there was left by an interrupted save.
    options.copyPath = QFile::decodeName(folderOf(target) + '/' + tagSaveCopyName(nameOf(target)));
    options.mode = original.st_mode & 07777;
    options.owner = FileReplacement::Owner{original.st_uid, original.st_gid};
    options.modeRefusedIsCreateError = true;
    options.renameErrorNamesCopy = true;
    return FileReplacement(targetPath, std::move(options));
}

}  // namespace tagedit
