/*
 * Joins the output folder and the relative path from OutputRelativePath. PlaceOutput makes a
 * non-empty folder end in "/", and FoldersBelowOutputFolder relies on this when it takes the
 * folder off the path and splits the rest.
 */
#include "outputplace.h"

#include "outputnaming.h"

#include <QFileInfo>

namespace naming {

QString RelativeOutputPath(const PlaceSettings &settings, const QString &inputPath, const QString &addedFrom,
                           const InputTags &tags)
{
    return OutputRelativePath(settings.Pattern, inputPath, settings.BesideInput ? QString() : addedFrom, tags);
}

OutputPlace PlaceOutput(const PlaceSettings &settings, const QString &inputPath, const QString &addedFrom,
                        const InputTags &tags)
{
    OutputPlace place;
    place.Folder = settings.BesideInput ? QFileInfo(inputPath).absolutePath() : settings.OutputDir;
    // An empty output directory stays empty: adding "/" would turn a relative path into one at the
    // root.
    if (!place.Folder.isEmpty() && !place.Folder.endsWith(QLatin1Char('/')))
        place.Folder += QLatin1Char('/');
    place.Path = place.Folder + RelativeOutputPath(settings, inputPath, addedFrom, tags);
    return place;
}

QStringList FoldersBelowOutputFolder(const OutputPlace &place)
{
    QStringList folders;
    if (!place.Path.startsWith(place.Folder))
        return folders;
    QStringList below = place.Path.mid(place.Folder.size()).split(QLatin1Char('/'));
    below.removeLast();  // the file's name
    QString folder = place.Folder;
    for (const QString &part : below) {
        // The part is stored before its "/" is added: "/out/a" goes into the list, then "/out/a/"
        // takes the next part.
        folder += part;
        folders += folder;
        folder += QLatin1Char('/');
    }
    return folders;
}

}  // namespace naming
