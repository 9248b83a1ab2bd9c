/*
 * Tests the tag texts for presence; a picture never counts.
 */
#include "inputtags.h"

bool InputTags::hasTexts() const
{
    return !(Title.isEmpty() && Artist.isEmpty() && Album.isEmpty() && Date.isEmpty() && Comment.isEmpty()
             && Genre.isEmpty() && TrackNumber.isEmpty());
}
