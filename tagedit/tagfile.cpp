#include "tagfile.h"

#include "file.h"

using platform::Access;
using platform::File;
using platform::FileError;
using platform::Share;

namespace tagedit {

TTagBody TagBody{};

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
        throw FileError(file.path(), QStringLiteral("Cannot set the position %1 in file \"%2\".")
                                         .arg(position).arg(file.path()));
    }
}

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
    TagBody.fill(0);
    TagToControls(editor);
    if (!editor.isFileLoaded())
        return;
    if (!TagExists(editor)) {
        TagBody[GenreOffset] = NoGenre;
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
            tagged = TagExists(editor);
        } catch (const FileError &) {
        }
        if (!tagged)
            return;
        throw;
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
}

void WriteTag(const TagEditorFields &editor)
{
    if (!editor.isFileLoaded())
        return;
    // The marker is checked under the same exclusive open that writes, so the 128 bytes
    // overwritten are the tag that was found.
    File file = File::open(editor.tagFileName(), Access::ReadWrite, Share::Exclusive);
    const int64_t size = file.size();
    const QByteArray tag = renderTag(TagBody);
    if (endsInTag(file)) {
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
