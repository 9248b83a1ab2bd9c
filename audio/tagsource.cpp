/*
 * Merges the decoder's own texts with what TagLib finds, text by text, then, only when asked,
 * lines up TagLib's pictures and the cover attachments and lets ChoosePicture settle on one.
 */
#include "tagsource.h"

#include "picturechoice.h"
#include "taglibtags.h"

namespace audio {

namespace {

// Each text that `tags` lacks, from `more`.
void FillAbsent(InputTags &tags, const InputTags &more)
{
    // A text added to InputTags is filled from TagLib only once its member pointer is listed here.
    for (auto field : {&InputTags::Title, &InputTags::Artist, &InputTags::Album, &InputTags::Date,
                       &InputTags::Comment, &InputTags::Genre, &InputTags::TrackNumber})
        if ((tags.*field).isEmpty())
            tags.*field = more.*field;
}

// Whether an attached file's name is cover.* (any letter case, any extension).
bool NamedCover(const QString &name)
{
    return name.startsWith(QStringLiteral("cover."), Qt::CaseInsensitive);
}

}  // namespace

InputTags ReadTagsOf(platform::File &file, Container kind, const Decoder &decoder, TagParts parts)
{
    const bool withPicture = parts == TagParts::TextsAndPicture;
    InputTags tags;
    decoder.readTagTexts(tags);
    TagLibFinds finds = ReadTagLibTags(file, kind, withPicture);
    FillAbsent(tags, finds.Texts);
    if (!withPicture)
        return tags;

    std::vector<HeldPicture> held = std::move(finds.Pictures);
    // Attachments are queued behind TagLib's pictures, with -1 as they come without a picture
    // type.
    for (AttachedFile &attached : decoder.attachedFiles(MaxPictureBytes))
        if (NamedCover(attached.Name))
            held.push_back(HeldPicture{std::move(attached.Bytes), -1});
    tags.Picture = ChoosePicture(held, file.path());
    return tags;
}

}  // namespace audio
