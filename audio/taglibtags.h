#pragma once
// The tag source on TagLib: the texts and pictures of the tags that a container holds,
// for every container that TagLib knows (WAVE, AIFF, AIFF-C, FLAC, Ogg Vorbis, Ogg Opus,
// MP4, MPEG audio, ASF, WavPack and TrueAudio). TagLib reads the file that the audio
// reader holds open, after the gate named its container and its decoder opened it,
// through TagLibStream (tags/taglibstream.h): it is handed no path, opens nothing and writes
// nothing.
#include "containergate.h"
#include "file.h"
#include "inputtags.h"
#include "picturechoice.h"

#include <vector>

namespace audio {

// What TagLib found in the input's tags.
struct TagLibFinds {
    // The seven texts, the picture left empty. Each is the first value that is not empty
    // of its field, under TagLib's common names: TITLE, ARTIST, ALBUM, DATE, COMMENT (else
    // DESCRIPTION), GENRE, TRACKNUMBER; a WAVE file's INFO list also by its own items
    // (INAM, IART, IPRD, ICRD, ICMT, IGNR, IPRT, else ITRK), before its ID3 chunk.
    InputTags Texts;
    // The pictures of the tags in the order they hold them, each of at most
    // MaxPictureBytes (a larger one is left out): ID3v2 APIC frames (MP3, TrueAudio, the
    // ID3 chunk of WAVE and AIFF), FLAC picture blocks, Ogg METADATA_BLOCK_PICTURE
    // comments, MP4 covr items, ASF WM/Picture attributes, the APEv2 item "Cover Art
    // (Front)" of WavPack. Filled only when asked for.
    std::vector<HeldPicture> Pictures;
};

// Whether TagLib reads the tags of the container `kind`.
bool TagLibReads(Container kind);

// Reads the tags of `file`, which holds a container of `kind`, from its start. Nothing
// when TagLib does not read that container, cannot make sense of the file, or a read
// fails. Leaves the file at any position; never throws.
TagLibFinds ReadTagLibTags(platform::File &file, Container kind, bool withPictures);

}  // namespace audio
