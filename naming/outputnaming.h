#pragma once
// Output names from a pattern: the path of an input's MP3 file below the folder it is
// written to, made from a pattern of fields and the input's tags. Only text is worked
// here: nothing is read from or made on the disk.
//
// The fields (their names in any letter case):
//   {name}    the input's file name without its extension
//   {folder}  the input's folder below the folder it was added from ("Live/1999" for
//             /music/Live/1999/a.wav added with /music); empty for a file added on its
//             own or not inside that folder. Its "/" make folders.
//   {artist}  the Artist tag, else "Unknown artist"
//   {album}   the Album tag, else "Unknown album"
//   {title}   the Title tag, else {name}
//   {track}   the TrackNumber tag in two digits ("3", "3/12" and "03" give "03"; "123"
//             stays "123"); a track that does not start with a number as it is; "00"
//             without one
//   {year}    the first four digits of the Date tag when it starts with them, else the
//             Date as it is; "0000" without one
//   {genre}   the Genre tag, else "Unknown genre"
// A tag that holds only blanks counts as missing. Text in braces that names no field is
// kept as it is.
//
// A "/" in the pattern makes a folder; a "/" inside a field's text (but {folder}'s) is a
// character of that text. Each folder and the file name are then made fit for common
// file systems:
//   - the characters / \ : * ? " < > | and control characters become "_";
//   - leading blanks and trailing blanks and dots are dropped, so that "." and ".."
//     come out empty;
//   - a name that would begin with "." (hidden) begins with "_" instead;
//   - a folder that comes out empty is left out (so a leading "/" or a ".." neither
//     climbs out of the folder written to nor starts at the root);
//   - a file name that comes out empty is the input's name made fit the same way, and
//     "Untitled" when that is empty too;
//   - a name longer than MaxNameBytes in UTF-8 is cut at the end of a character (a letter
//     with its accents is kept whole or dropped whole), the file name before its ".mp3".
// The file name always ends in ".mp3", which a pattern that ends in ".mp3" itself does
// not double.
//
// The empty pattern gives the input's own name with its extension replaced by ".mp3"
// (InputStem), taken as it is: none of the rules above apply to it.
#include "inputtags.h"

#include <QString>

namespace naming {

// The longest name of a file or folder, in bytes of UTF-8 (the limit of the file systems
// of Linux).
constexpr int MaxNameBytes = 255;

// The input's file name without its extension: the text after the path's last "/" up to
// its last "." ("/wav/live.set.wav" gives "live.set", "/my.dir/song" "song", "/wav/.wav"
// "").
QString InputStem(const QString &inputPath);

// The output's path below the folder the MP3 file is written to, its parts separated by
// "/": for `pattern`, the input `inputPath` (absolute), `addedFrom` (the absolute folder
// it was added from, empty for a file added on its own) and the input's tags (the
// comment and the picture are no field).
QString OutputRelativePath(const QString &pattern, const QString &inputPath, const QString &addedFrom,
                           const InputTags &tags);

// Whether the pattern has a field taken from the tags, so that the input's tags need to
// be read for it.
bool PatternReadsTags(const QString &pattern);

}  // namespace naming
