#pragma once
// Stands in for the tag editor window in the tests of the tag operations: a file name, the
// loaded flag and the six field values.
#include "tagfile.h"

#include <QString>

class FakeEditor : public tagedit::TagEditorFields {
public:
    QString path;
    bool loaded = true;
    tagedit::TagFields fields;
    int shown = 0;  // how often the fields were refilled

    QString tagFileName() const override { return path; }
    bool isFileLoaded() const override { return loaded; }
    tagedit::TagFields tagFields() const override { return fields; }
    void showTagFields(const tagedit::TagFields &f) override
    {
        fields = f;
        ++shown;
    }
};
