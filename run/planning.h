#pragma once
// The planning of a job: where its MP3 file goes and under which name, whether it may be
// written, and what the file-exists setting says of it. Pure of windows; the one that
// reads the input's tags (OutputPlaceOf with a pattern of tag fields) is called off the
// window's thread by the run (namer.h).
#include "outputplace.h"

#include <QString>
#include <cstdint>

namespace run {

// Where the MP3 file of `inputPath` goes with `settings`, for `addedFrom`, the folder it
// was added from. Reads the input's tags when the pattern has a field of them: may take
// as long as decoding the file, so never on the window's thread in a run.
naming::OutputPlace OutputPlaceOf(const naming::PlaceSettings &settings, const QString &inputPath,
                                  const QString &addedFrom);

// An output path that exists as a file (not a folder).
bool OutputExists(const QString &output);

// What the file-exists setting `existAction` says of `output`: encoded when the output
// does not exist; otherwise 0 encode, 1 skip, 2 ask, any other value leave it alone.
enum class ExistVerdict { Encode, Skip, Ask, Leave };
ExistVerdict DecideExisting(const QString &output, int32_t existAction);

}  // namespace run

// Makes the folders of the place's path below its output folder that are missing, from
// the top down; the output folder itself is never made. Raises platform::FileError
// ("Cannot create folder ...", naming the folder and the reason) when one cannot be made:
// a file stands in its place, or the output folder is gone.
void MakeOutputFolders(const naming::OutputPlace &place);
// The form in which two output paths are compared: absolute, with "." and ".." and
// doubled "/" resolved; letter case counts, as it does in the file system here.
QString OutputKey(const QString &outputPath);
// True when the file-exists setting encodes `output` without asking anything.
bool EncodesWithoutAsking(const QString &output, int32_t existAction);
