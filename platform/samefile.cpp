/*
 * Compares paths by where they lead on disk, even when one of them does not exist yet.
 * ResolvedPath builds a canonical text form, with realPath following the links; SameFile compares
 * those forms first and asks for file identities only when they differ.
 */
#include "samefile.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdlib>
#include <sys/stat.h>

namespace platform {
namespace {

// The path with every symbolic link resolved, when all of it exists; else empty.
QString realPath(const QString &path)
{
    // With a null buffer realpath allocates the result, so it has to be freed, and only after
    // decoding.
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return QString();
    const QString out = QFile::decodeName(resolved);
    std::free(resolved);
    return out;
}

}  // namespace

QString ResolvedPath(const QString &path)
{
    // Left uncleaned, so that realpath applies ".." after following a link, not to the link's
    // name.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The longest leading part that exists, resolved; the rest kept as names.
    QStringList rest;
    QString base;
    for (;;) {
        base = realPath(QLatin1Char('/') + parts.join(QLatin1Char('/')));
        if (!base.isEmpty() || parts.isEmpty())
            break;
        // With /a/l linking to /b and no /b/new, "/a/l/new/../x" gives up x, ".." and new in turn,
        // and ends as /b/x.
        rest.prepend(parts.takeLast());
    }
    if (base.isEmpty())
        base = QStringLiteral("/");
    QStringList out = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : rest) {
        if (part == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
        } else if (part != QLatin1String(".")) {
            out << part;
        }
    }
    return QLatin1Char('/') + out.join(QLatin1Char('/'));
}

bool SameFile(const QString &a, const QString &b)
{
    if (ResolvedPath(a) == ResolvedPath(b))
        return true;
    struct stat first;
    struct stat second;
    // A path that stat cannot examine counts as a different file.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace platform
