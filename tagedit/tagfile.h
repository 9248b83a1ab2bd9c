#pragma once
// The tag editor's operations: they move an ID3v1 tag between the editor's file, the
// buffer `TagBody` and the editor's fields, and keep the file's ID3v2 tag in step. Each
// opens and closes the file within its own call; failures are raised
// (platform::FileError, TagLoadError) and shown by the caller.
//
// What Save and Remove do to each tag:
// - Save writes the ID3v1 tag from the fields (TagBody). When the file begins with an
//   ID3v2 tag, Save also sets in it the fields the user changed since the file was
//   loaded (or last saved), and only those; its other frames (a picture's APIC frame too)
//   and unchanged texts stay as they are, and it keeps its version (2.3 or 2.4; a 2.2
//   tag, which TagLib cannot write, becomes 2.3). A file without an ID3v2 tag gets none,
//   and an ID3v2 tag left without any frame is not written.
// - Remove cuts off the ID3v1 tag and removes the ID3v2 tag, with any picture in it; the
//   audio between them is left byte for byte.
//
// Which writes are in place and which are copies:
// - A file without an ID3v2 tag is written in place, under an exclusive open: Save
//   overwrites its old ID3v1 tag where it is or appends one (a failed overwrite writes the
//   old bytes back, a failed append is cut off again), Remove cuts the last 128 bytes off.
// - Whatever touches an ID3v2 tag (Save or Remove on a file that begins with one) writes
//   the whole new file to a hidden copy in the same folder (".<name>.tagsave",
//   tagSaveCopy in safereplace.h, on platform::FileReplacement), flushes it to disk and
//   renames it over the original; the new file keeps the original's permissions (and
//   owner and group where the user may give them), and a symbolic link to it stays a
//   link. Until the rename the original is untouched; a failure removes the copy, and a
//   copy left by a killed program is removed by the next Save or Remove of that file. A
//   save or remove that fails or is interrupted (disk full, the file removed, the program
//   killed) thus leaves the old file or the new one, never a mix, and loses no audio and
//   no old tag.
#include "id3v1.h"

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
// changed fields in its ID3v2 tag.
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
