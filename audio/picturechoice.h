#pragma once
// Which picture goes with an input, among the ones it holds and the picture files beside
// it. The first candidate in this order that exists and is a JPEG, PNG or GIF file by its
// own first bytes (pictureheader.h) is taken:
//   1. the pictures that the input holds (its tags' front covers first, then their other
//      pictures, in the order the tags hold them; then a Matroska attachment named
//      cover.*);
//   2. a picture file beside the input named cover, folder, front or album, in that
//      order, with the extension .jpg, .jpeg or .png (in that order; letter case
//      ignored: Folder.JPG counts).
// A candidate that is another kind of picture (a BMP, a WebP) or no picture at all (a
// text named cover.jpg) is left out without a word, and the next one is looked at: the
// input then still gets the picture that was meant to go with it, when there is one. A
// picture is carried as it is, byte for byte, never scaled or converted.
#include "inputtags.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace audio {

// The largest picture carried: a larger one is left out (a front cover is rarely over a
// few MiB; a FLAC picture block cannot exceed 16 MiB). Bounds what is read of a file
// beside the input, and what the reader keeps of a picture it holds.
constexpr int64_t MaxPictureBytes = int64_t(16) << 20;

// ID3v2's picture type of a front cover, which FLAC, Ogg and ASF pictures share.
constexpr int FrontCover = 3;

// A picture that the input holds.
struct HeldPicture {
    QByteArray Bytes;
    int Type = -1;  // by ID3v2's list of picture types; -1 where the container gives none
};

// The names of the files in `folder` that may be taken as its picture, in the order they
// are looked at; a name that only differs in letter case from another comes after it in
// the order of their bytes. A folder's listing is kept while the folder stays unchanged,
// for the other inputs in it; any number of threads may ask at once.
QStringList BesidePictureNames(const QString &folder);

// The picture of the input at `inputPath` from the pictures it holds, in the order the
// container gives them (front covers are moved ahead here), and otherwise from the
// files beside it (in the input's folder as the path names it, each opened by its name
// there, never through a symbolic link, at most MaxPictureBytes read). Empty when there is
// none; never throws.
TagPicture ChoosePicture(const std::vector<HeldPicture> &held, const QString &inputPath);

}  // namespace audio
