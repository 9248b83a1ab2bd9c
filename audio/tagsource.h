#pragma once
// Where the tags of an opened input come from, apart from its samples: the sources are
// asked in turn, each adding what it finds.
#include "decoder.h"
#include "inputtags.h"

namespace audio {

// The input's tags: the texts that its decoder read from the container's metadata.
InputTags ReadTagsOf(const Decoder &decoder);

}  // namespace audio
