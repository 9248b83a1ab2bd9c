/*
 * Asks the audio reader for the input's tags; a refused file and a thrown std::exception both end
 * in an empty NamingTags.
 */
#include "inputtags.h"

#include <exception>

namespace naming {

NamingTags ReadNamingTags(const QString &inputPath)
{
    try {
        const audio::AudioReader reader = audio::AudioReader::open(inputPath, platform::Share::DenyNone);
        if (reader.isOpen())
            return reader.tags();
    } catch (const std::exception &) {
    }
    return NamingTags();
}

}  // namespace naming
