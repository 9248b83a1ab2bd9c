#pragma once
// Where the MP3 file of an input goes: its output folder (the output directory of the
// settings, or the input's own folder) and its path below that folder from the file name
// pattern (outputnaming.h). Text only: nothing is read from or made on the disk; the
// batch run makes the folders and reads the tags when the pattern needs them.
#include "inputtags.h"

#include <QString>
#include <QStringList>

namespace naming {

// The settings that place an output.
struct PlaceSettings {
    QString OutputDir;         // the output directory, with or without its closing "/"
    bool BesideInput = false;  // each MP3 in its input's own folder instead
    QString Pattern;           // the file name pattern; empty keeps the input's name
};

struct OutputPlace {
    QString Folder;  // the output folder, ending in "/"
    QString Path;    // the output folder followed by the path that the pattern gives
};

// The path below the output folder for the input at `inputPath` (absolute), added from
// `addedFrom` (empty for a file added on its own), with its tags. Beside the input
// {folder} is empty: the file is in the input's folder already.
QString RelativeOutputPath(const PlaceSettings &settings, const QString &inputPath, const QString &addedFrom,
                           const InputTags &tags);

// The output folder and the whole path of the input's MP3 file.
OutputPlace PlaceOutput(const PlaceSettings &settings, const QString &inputPath, const QString &addedFrom,
                        const InputTags &tags);

// The folders between the place's output folder and its file, from the top down, each
// as a whole path without a closing "/": "/out/a/b/x.mp3" below "/out/" gives "/out/a"
// and "/out/a/b". The output folder itself is never among them.
QStringList FoldersBelowOutputFolder(const OutputPlace &place);

}  // namespace naming
