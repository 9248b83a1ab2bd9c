#pragma once
// The ID3v2 tag at the start of an MP3 file: the six values the editor shows, read through
// TagLib, and the tag again with the frames of only the values the user changed rewritten,
// frame by frame on the walker of tags/id3v2frames.h. Neither writes to the file: the
// caller puts the new bytes into it (see tagfile.h).
#include "id3v1.h"
#include "file.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace tagedit {

// A file's ID3v2 tag as the editor sees it.
struct Id3v2Info {
    int version = 0;   // major version as found: 2, 3 or 4
    int64_t size = 0;  // the bytes it takes at the start of the file: header, frames,
                       // padding and footer
    TagFields fields;  // its six values, cut to the widths of the ID3v1 slots
};

// The tag with the changed fields set, to take the place of the first `oldSize` bytes of
// the file.
struct Id3v2Update {
    int64_t oldSize = 0;
    int version = 0;       // the major version, kept: 2, 3 or 4
    bool changed = false;  // a field differs: the tag is to be rewritten (or refused)
    // Why the tag cannot be rewritten safely, in words for a box; empty when it can. The
    // file is then to stay as it is.
    QString refusal;
    QByteArray tag;  // the new tag; empty when no frame is left: the file then keeps no
                     // ID3v2 tag (what followed it, a second tag too, stays)
};

// The ID3v2 tag that `file` (open for reading) begins with: nothing when the file does not
// begin with "ID3", when the header is not a valid one (a version from 2 to 4, a size of
// synchsafe bytes) or when the tag it announces runs past the end of the file. Read
// errors are raised as platform::FileError. Both functions leave the file's position at
// its start.
std::optional<Id3v2Info> readId3v2(platform::File &file);

// The tag that `file` begins with (a valid header, as readId3v2 asks, and within the
// file), with every field that differs between `before` and `now` set from `now`. Nothing
// when the file has no ID3v2 tag; `changed` false (and nothing read past the header) when
// no field differs.
//
// Only the frames of the changed fields are rewritten; every other frame stays byte for
// byte in its order (unknown and malformed ones too), and so do the header (but for its
// size), the extended header (a 2.3 one gets its padding size set anew) and a 2.4 footer
// (likewise). The tag keeps its version; in 2.2 its three-letter frames are written.
// - The frames: title TIT2 (2.2: TT2), artist TPE1 (TP1), album TALB (TAL), year TDRC in
//   2.4, TYER in 2.3, TYE in 2.2, comment the COMM (COM) frame without description, genre
//   TCON (TCO) with the name from GenreNames.
// - Where several frames hold a field (two TIT2, two COMM without description), the first
//   takes the new text and the others go, so that the field reads back as typed; an empty
//   value, or no genre, removes them all. A field without a frame gets one, after the
//   other frames but before the TXXX frames whose descriptions begin with "REPLAYGAIN_" (in
//   any letter case) where they are the last frames: there the program's ReplayGain writer
//   (tags/replaygainframes.h) sets them in place.
// - A frame is written as text without terminator, in the encoding of the frame it
//   replaces (UTF-16 in its byte order) where the text fits it and the version knows it,
//   else in ISO-8859-1 where the text fits, else UTF-16 with a byte order mark (2.2, 2.3)
//   or UTF-8 (2.4). A comment keeps its language; a new one is "eng".
// - A 2.4 tag unsynchronised (its header says so) gets its new frames unsynchronised, with
//   the frame flag that says so; a 2.2 or 2.3 tag unsynchronised as a whole is refused.
// - The new frames take the place of the old ones and of the padding: where they fit, the
//   tag keeps its size (and the audio its place); else the tag grows to hold them exactly.
//
// A tag whose frames cannot be rewritten safely is refused (`refusal` says why, nothing
// is to be written): header flags the version does not define, a 2.2 or 2.3 tag
// unsynchronised or compressed as a whole, an extended header with a checksum, a frame
// that the walk cannot pass (a size past the tag's end, an ID that is none), padding that
// holds other bytes than zeros, a missing footer, a frame that the change would replace or
// remove that is compressed, encrypted or marked read-only (a compressed COMM counts, as
// it might be the comment). Read errors are raised as platform::FileError. The file is
// left at its start.
std::optional<Id3v2Update> updateId3v2(platform::File &file, const TagFields &before, const TagFields &now);

// The index in GenreNames that an ID3v2 genre stands for, -1 when none. A number is a
// code of the common ID3v1 list, which ours follows up to 83 and, without Fast Fusion
// (84), one code lower from 85 to 115; a name is looked up in GenreNames, ignoring case.
int genreIndexOf(const QString &genre);

// `text` cut to at most `width` UTF-16 units (as an edit of that maximum length counts
// them), never between the two halves of a surrogate pair.
QString cutToWidth(const QString &text, int width);

}  // namespace tagedit
