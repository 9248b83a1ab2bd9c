#pragma once
// Which decoder reads each container that the gate knows: one row per container. A new
// decoder is a file of its own and rows here.
#include "decoder.h"

#include <memory>

namespace audio {

// A new decoder for a file of `kind`; none for a container no row names.
std::unique_ptr<Decoder> MakeDecoder(Container kind);

}  // namespace audio
