#pragma once
// Where the tags of an opened input come from, apart from its samples: the sources are
// asked in turn, each adding what it finds.
//
// The texts. First the ones that the decoder's own library read from the container's
// metadata (libsndfile's strings, FFmpeg's metadata of the container and the stream):
// what they give stands as it is. Then TagLib (taglibtags.h), for the containers it knows:
// each text that is still absent takes TagLib's, when TagLib has one (a WAVE file's track
// in IPRT, a FLAC DESCRIPTION as the comment); a text that is present is never replaced
// nor merged with another. Containers that TagLib does not know (Matroska, WebM, AVI,
// ADTS, AC-3, RF64, Wave64, CAF, ...) have the decoder's texts alone.
//
// The picture: the first of the input's own pictures (TagLib's, then a Matroska
// attachment named cover.* that FFmpeg read) or of the picture files beside it that is
// a JPEG, PNG or GIF file (picturechoice.h).
#include "containergate.h"
#include "decoder.h"
#include "file.h"
#include "inputtags.h"

namespace audio {

enum class TagParts {
    Texts,            // the seven texts; the picture left empty
    TextsAndPicture,  // the texts and the picture
};

// The tags of the input in `file`, which holds a container of `kind` that `decoder` has
// opened. Reads the file from its start and leaves it at any position (the caller puts it
// back where its decoder needs it); never throws.
InputTags ReadTagsOf(platform::File &file, Container kind, const Decoder &decoder, TagParts parts);

}  // namespace audio
