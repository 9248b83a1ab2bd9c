#pragma once
// The ID3v2 tag at the start of an MP3 file, read and rendered through TagLib: the six
// values the editor shows, and the tag again with only the values the user changed.
// TagLib reads through the caller's open file and never writes to it: the caller puts
// the rendered bytes into the file (see tagfile.h).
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

// The tag rendered anew, to take the place of the first `oldSize` bytes of the file.
struct Id3v2Update {
    int64_t oldSize = 0;
    int version = 0;  // the major version it is rendered in: 3 or 4
    QByteArray tag;   // empty when no frame is left: the file then keeps no ID3v2 tag
};

// The ID3v2 tag that `file` (open for reading) begins with: nothing when the file does not
// begin with "ID3", when the header is not a valid one (a version from 2 to 4, a size of
// synchsafe bytes) or when the tag it announces runs past the end of the file. Read
// errors are raised as platform::FileError. Both functions leave the file's position at
// its start.
std::optional<Id3v2Info> readId3v2(platform::File &file);

// The tag that `file` begins with (as readId3v2 finds it), with every field that differs
// between `before` and `now` set from `now`: title TIT2, artist TPE1, album TALB, year
// (TDRC in 2.4, TYER in 2.3), comment (the COMM frame without description) and genre TCON
// (the name from GenreNames). An empty value, or no genre, removes that field's frame.
// Every other frame and every unchanged value is rendered as TagLib read it. The TXXX
// frames whose descriptions begin with "REPLAYGAIN_" come last, in their order, also after
// a frame that a field adds: there the program's ReplayGain writer sets them in place. The
// tag keeps its version; a 2.2 tag, which TagLib cannot write, becomes 2.3. Nothing when
// the file has no ID3v2 tag.
std::optional<Id3v2Update> updateId3v2(platform::File &file, const TagFields &before, const TagFields &now);

// The index in GenreNames that an ID3v2 genre stands for, -1 when none. A number is a
// code of the common ID3v1 list, which ours follows up to 83 and, without Fast Fusion
// (84), one code lower from 85 to 115; a name is looked up in GenreNames, ignoring case.
int genreIndexOf(const QString &genre);

// `text` cut to at most `width` UTF-16 units (as an edit of that maximum length counts
// them), never between the two halves of a surrogate pair.
QString cutToWidth(const QString &text, int width);

}  // namespace tagedit
