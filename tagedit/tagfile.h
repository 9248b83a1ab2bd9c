#pragma once
// The tag editor's operations: they move an ID3v1 tag between the editor's file, the
// buffer `TagBody` and the editor's fields. Each opens and closes the file within its
// own call; failures are raised (platform::FileError, TagLoadError) and shown by the
// caller.
#include "id3v1.h"

#include <functional>
#include <stdexcept>

namespace tagedit {

// The one in-memory copy of a tag, shared by the operations and the editor window.
// All zeros at start.
extern TTagBody TagBody;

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
// Fills TagBody and the fields from the file (zeros and no genre when it has no tag).
void LoadTag(TagEditorFields &editor);
// Cuts the tag off the file and clears TagBody; nothing when there is no tag. The file
// is held exclusively from the check to the cut.
void RemoveTag(const TagEditorFields &editor);
// Writes TagBody as the file's tag: over the old tag in place, or appended.
void WriteTag(const TagEditorFields &editor);
// Fills TagBody from the fields, keeping an ID3v1.1 track number (see bodyFromFields).
void ControlsToTag(const TagEditorFields &editor);
// Shows TagBody in the fields.
void TagToControls(TagEditorFields &editor);

namespace testing {
// Tests only: runs inside RemoveTag after it found the tag and before it cuts, while it
// holds the file.
extern std::function<void()> betweenRemoveCheckAndCut;
}

}  // namespace tagedit
