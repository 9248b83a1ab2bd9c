#include "inputtags.h"

#include "audioreader.h"

#include <exception>

namespace naming {

NamingTags ReadNamingTags(const QString &inputPath)
{
    NamingTags tags;
    try {
        const audio::AudioReader reader = audio::AudioReader::open(inputPath, platform::Share::DenyNone);
        if (!reader.isOpen())
            return tags;
        const audio::AudioTags &read = reader.tags();
        tags.Title = read.Title;
        tags.Artist = read.Artist;
        tags.Album = read.Album;
        tags.Date = read.Date;
        tags.Genre = read.Genre;
        tags.TrackNumber = read.TrackNumber;
    } catch (const std::exception &) {
    }
    return tags;
}

}  // namespace naming
