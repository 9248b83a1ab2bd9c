#include "tagsource.h"

namespace audio {

InputTags ReadTagsOf(const Decoder &decoder)
{
    InputTags tags;
    decoder.readTagTexts(tags);
    return tags;
}

}  // namespace audio
