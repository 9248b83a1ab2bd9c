#pragma once
// The tag editor's operations: they move an ID3v1 tag between the editor's file, the
// buffer `TagBody` and the editor's fields, and keep the file's ID3v2 tag in step. Each
// opens and closes the file within its own call; failures are raised
// (platform::FileError, TagLoadError, TagSaveRefused) and shown by the caller.
//
// What Save and Remove do to each tag:
// - Save writes the ID3v1 tag from the fields (TagBody). When the file begins with an
//   ID3v2 tag, Save also sets in it the fields the user changed since the file was
//   loaded (or last saved), and only those: it rewrites the frames of those fields (and
//   adds one where the field had none) and keeps every other frame byte for byte in its
//   order, unknown, odd and malformed frames (and a picture's APIC frame) too, and what
//   follows the tag (a second ID3v2 tag too). The tag keeps its version (2.2, 2.3 or 2.4),
//   its unsynchronisation and its extended header; the frames are rendered as
//   updateId3v2 (id3v2tag.h) says. A tag that cannot be rewritten safely (a frame whose
//   size runs past the tag, a compressed or encrypted frame that the change would touch,
//   a 2.3 tag unsynchronised as a whole, ...) is refused with TagSaveRefused: nothing is
//   written, the ID3v1 tag neither. When no field changed, the ID3v2 tag is not touched.
//   A file without an ID3v2 tag gets none, and an ID3v2 tag left without any frame is
//   not written.
// - Remove cuts off the ID3v1 tag and removes the ID3v2 tag, with any picture in it, and
//   the ID3v2 tags that directly follow it; the audio between them is left byte for byte.
//
// Which writes are in place and which are copies:
// - A file without an ID3v2 tag, or a Save that changes no field of its ID3v2 tag, is
//   written in place, under an exclusive open: Save overwrites its old ID3v1 tag where it
//   is or appends one (a failed overwrite writes the old bytes back, a failed append is
//   cut off again), Remove cuts the last 128 bytes off.
// - Whatever changes an ID3v2 tag (a Save that changes a field of it, or Remove) writes
//   the whole new file to a hidden copy in the same folder (".<name>.tagsave",
//   tagSaveCopy in safereplace.h, on platform::FileReplacement), flushes it to disk and
//   renames it over the original; the new file keeps the original's permissions (and
//   owner and group where the user may give them), and a symbolic link to it stays a
//   link. Until the rename the original is untouched; a failure removes the copy, and a
//   copy left by a killed program is removed by the next Save or Remove of that file. A
//   save or remove that fails or is interrupted (disk full, the file removed, the program
//   killed) thus leaves the old file or the new one, never a mix, and loses no audio and
//   no old tag. Where the new ID3v2 frames fit in the old tag's frames and padding, the
//   tag keeps its size, so the audio keeps its offset; the file is still written whole
//   through the copy, so that a save is never half done.
#include "id3v1.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace tagedit {

// The one in-memory copy of a tag, shared by the operations and the editor window.
// All zeros at start.
extern TTagBody TagBody;

// The field values the file's tags gave when it was loaded, or were last saved to it: Save
// sets in the ID3v2 tag the fields that differ from these. Set by LoadTag (to what the
// fields show afterwards, also when it fails), WriteTag and RemoveTag.
extern TagFields LoadedFields;

// What the operations need from the editor window.
class TagEditorFields {
public:
    // The full path of the picked file (the file edit's text), read anew by every open.
    virtual QString tagFileName() const = 0;
    // True once the user has picked a file.
    virtual bool isFileLoaded() const = 0;
    virtual TagFields tagFields() const = 0;
    virtual void showTagFields(const TagFields &fields) = 0;

protected:
    ~TagEditorFields() = default;
};

// Raised by LoadTag when fewer than 125 bytes follow the marker.
class TagLoadError : public std::runtime_error {
public:
    TagLoadError() : std::runtime_error("Error loading ID3-Tag !") {}
};

// Raised by WriteTag when the file's ID3v2 tag would change but cannot be rewritten
// safely; the file has not been touched. what() is the reason, in words for a box.
class TagSaveRefused : public std::runtime_error {
public:
    explicit TagSaveRefused(const QString &reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromStdString(what()); }
};

// The loaded file ends in a tag. A file shorter than 128 bytes is read from its start.
bool TagExists(const TagEditorFields &editor);
// Fills TagBody and the fields from the file's ID3v1 tag. A file without one leaves
// TagBody zeros with no genre, and the fields show its ID3v2 tag (cut to the slots'
// widths) or nothing.
void LoadTag(TagEditorFields &editor);
// Cuts the ID3v1 tag off the file and removes its ID3v2 tag; clears TagBody when there
// was a tag. Nothing when there is neither. The file is held exclusively from the check
// to the cut.
void RemoveTag(const TagEditorFields &editor);
// Writes TagBody as the file's ID3v1 tag (over the old one, or appended), and sets the
// changed fields in its ID3v2 tag. Raises TagSaveRefused (the file untouched) when that
// tag cannot be rewritten safely.
void WriteTag(const TagEditorFields &editor);
// Fills TagBody from the fields, keeping an ID3v1.1 track number (see bodyFromFields).
void ControlsToTag(const TagEditorFields &editor);
// Shows TagBody in the fields.
void TagToControls(TagEditorFields &editor);

namespace testing {
// Tests only: runs inside RemoveTag after it found a tag and before it cuts (or writes the
// copy without the tags), while it holds the file.
extern std::function<void()> betweenRemoveCheckAndCut;
}

}  // namespace tagedit
