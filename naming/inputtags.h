#pragma once
// The tags of an input file that the output name's fields take, read through the audio
// reader.
#include "outputnaming.h"

namespace naming {

// The input's tags as the audio reader reads them; none when the file cannot be opened
// or is not a recording it takes (the encoder reports that file itself). Reads without
// keeping others from the file, and never throws.
NamingTags ReadNamingTags(const QString &inputPath);

}  // namespace naming
