#include "tagfile.h"

#include "file.h"
#include "id3v2frames.h"
#include "id3v2tag.h"
#include "safereplace.h"

using platform::Access;
using platform::File;
using platform::FileError;
using platform::Share;

namespace tagedit {

TTagBody TagBody{};
TagFields LoadedFields;

namespace testing {
std::function<void()> betweenRemoveCheckAndCut;
}

namespace {

// Positions `file` 128 bytes before its end. A shorter file stays where it is (at its
// start when freshly opened).
void toTagStart(File &file)
{
    const int64_t start = file.size() - TagSize;
    if (start >= 0)
        file.seek(start);
}

// Positions `file` 128 bytes before its end and reads the marker there; a shorter file
// has the marker looked for at the current position.
bool endsInTag(File &file)
{
    toTagStart(file);
    char marker[3];
    return file.read(marker, 3) == 3 && startsWithMarker(QByteArrayView(marker, 3));
}

// Moves to `position`; when that fails (a negative position: a file shorter than a tag
// that begins with the marker), the error names the position.
void seekTo(File &file, int64_t position)
{
    try {
        file.seek(position);
    } catch (const FileError &) {
        throw FileError(file.path(), QStringLiteral("Cannot set the position %1 in file").arg(position),
                        QString());
    }
}

// Where the audio of a file that begins with an ID3v2 tag of `id3v2Size` bytes ends: before
// its ID3v1 tag, or at its end.
int64_t audioEnd(File &file, int64_t id3v2Size)
{
    const int64_t size = file.size();
    return size - TagSize >= id3v2Size && endsInTag(file) ? size - TagSize : size;
}

// Where the ID3v2 tags that follow one another from `end` (where the first one ends)
// end: each a valid header whose tag lies within the file. `end` itself when none follows.
int64_t followingTagsEnd(File &file, int64_t end)
{
    for (;;) {
        char head[id3v2::TagHeaderSize];
        file.seek(end);
        if (file.read(head, sizeof head) != int64_t(sizeof head))
            break;
        const std::optional<id3v2::TagHeader> header = id3v2::parseTagHeader(QByteArrayView(head, sizeof head));
        if (!header || !header->synchsafeSize || header->tagSize() > file.size() - end)
            break;
        end += header->tagSize();
    }
    file.seek(0);
    return end;
}

// Sets LoadedFields to what the fields show when it goes, also when a load fails.
class RememberShownFields {
public:
    explicit RememberShownFields(const TagEditorFields &editor) : editor_(editor) {}
    ~RememberShownFields() { LoadedFields = editor_.tagFields(); }

private:
    const TagEditorFields &editor_;
};

}  // namespace

bool TagExists(const TagEditorFields &editor)
{
    if (!editor.isFileLoaded())
        return false;
    File file = File::open(editor.tagFileName(), Access::Read, Share::DenyWrite);
    const bool found = endsInTag(file);
    file.close();
    return found;
}

void LoadTag(TagEditorFields &editor)
{
    const RememberShownFields remember(editor);
    TagBody.fill(0);
    TagToControls(editor);
    if (!editor.isFileLoaded())
        return;
    if (!TagExists(editor)) {
        TagBody[GenreOffset] = NoGenre;
        File file = File::open(editor.tagFileName(), Access::Read, Share::DenyWrite);
        const std::optional<Id3v2Info> id3v2 = readId3v2(file);
        file.close();
        if (id3v2)
            editor.showTagFields(id3v2->fields);
        else
            TagToControls(editor);
        return;
    }
    File file = File::open(editor.tagFileName(), Access::Read, Share::DenyWrite);
    toTagStart(file);  // a short file is read from its start
    char marker[3];
    file.read(marker, 3);
    TTagBody body;
    if (file.read(body.data(), BodySize) < BodySize)
        throw TagLoadError();
    file.close();
    TagBody = body;
    TagToControls(editor);
}

void RemoveTag(const TagEditorFields &editor)
{
    if (!editor.isFileLoaded())
        return;
    // The marker is checked under the same exclusive open that cuts, so the 128 bytes
    // cut off are the tag that was found, never audio left after another program took
    // the tag away.
    File file;
    try {
        file = File::open(editor.tagFileName(), Access::ReadWrite, Share::Exclusive);
    } catch (const FileError &) {
        // A file that cannot be written (read-only, or held by a reader) but has no tag
        // needs no cut, and removing nothing is no failure.
        bool tagged = true;
        try {
            File reader = File::open(editor.tagFileName(), Access::Read, Share::DenyWrite);
            tagged = endsInTag(reader) || readId3v2(reader).has_value();
            reader.close();
        } catch (const FileError &) {
        }
        if (!tagged)
            return;
        throw;
    }
    if (const std::optional<Id3v2Info> id3v2 = readId3v2(file)) {
        // Both tags go in one new file: the audio between them, copied beside the file
        // and renamed over it. A second ID3v2 tag right after the first goes too.
        const int64_t tagsEnd = followingTagsEnd(file, id3v2->size);
        TagBody.fill(0);
        if (testing::betweenRemoveCheckAndCut)
            testing::betweenRemoveCheckAndCut();
        platform::FileReplacement copy = tagSaveCopy(editor.tagFileName());
        copy.copyFrom(file, tagsEnd, audioEnd(file, tagsEnd));
        copy.commit();
        file.close();
        LoadedFields = TagFields{};
        return;
    }
    if (!endsInTag(file)) {
        file.close();
        return;
    }
    TagBody.fill(0);
    if (testing::betweenRemoveCheckAndCut)
        testing::betweenRemoveCheckAndCut();
    const int64_t end = file.size() - TagSize;
    seekTo(file, end);
    file.truncate(end);
    file.close();
    LoadedFields = TagFields{};
}

void WriteTag(const TagEditorFields &editor)
{
    if (!editor.isFileLoaded())
        return;
    // The marker is checked under the same exclusive open that writes, so the 128 bytes
    // overwritten are the tag that was found.
    File file = File::open(editor.tagFileName(), Access::ReadWrite, Share::Exclusive);
    const TagFields shown = editor.tagFields();
    const QByteArray tag = renderTag(TagBody);
    const std::optional<Id3v2Update> id3v2 = updateId3v2(file, LoadedFields, shown);
    if (id3v2 && !id3v2->refusal.isEmpty())
        throw TagSaveRefused(id3v2->refusal);
    if (id3v2 && id3v2->changed) {
        // The new file, from the new ID3v2 tag to the new ID3v1 tag, is written beside the
        // old one and renamed over it; whatever follows the old tag (a second tag, the
        // audio) is copied as it is.
        platform::FileReplacement copy = tagSaveCopy(editor.tagFileName());
        copy.write(id3v2->tag);
        copy.copyFrom(file, id3v2->oldSize, audioEnd(file, id3v2->oldSize));
        copy.write(tag);
        copy.commit();
        file.close();
        LoadedFields = shown;
        return;
    }
    // The ID3v2 tag, when there is one, stays as it is: only the ID3v1 tag is written, in
    // place, and never over the ID3v2 tag of a file too short to hold both.
    const int64_t size = file.size();
    if (endsInTag(file) && (!id3v2 || size - TagSize >= id3v2->oldSize)) {
        // Overwrite the old tag in place rather than cutting it off and appending: a
        // failed write leaves the file its size, its audio and (as far as it can be
        // written back) its old tag.
        const int64_t start = size - TagSize;
        seekTo(file, start);
        QByteArray old(TagSize, '\0');
        file.read(old.data(), TagSize);
        file.seek(start);
        try {
            file.write(tag.constData(), tag.size());
        } catch (const FileError &) {
            try {
                file.seek(start);
                file.write(old.constData(), old.size());
            } catch (const FileError &) {
            }
            throw;
        }
    } else {
        seekTo(file, size);
        try {
            file.write(tag.constData(), tag.size());
        } catch (const FileError &) {
            try {
                file.truncate(size);  // no half tag left behind
            } catch (const FileError &) {
            }
            throw;
        }
    }
    file.close();
    LoadedFields = shown;
}

void ControlsToTag(const TagEditorFields &editor)
{
    TagBody = bodyFromFields(editor.tagFields(), TagBody);
}

void TagToControls(TagEditorFields &editor)
{
    editor.showTagFields(fieldsFromBody(TagBody));
}

}  // namespace tagedit
