/*
 * Turns the 128 bytes of an ID3v1 tag into the editor's values and back. Loading runs parseTag,
 * then fieldsFromBody; saving runs bodyFromFields, then renderTag. The body between them lacks the
 * marker, so slot offsets count from the title's first byte.
 */
#include "id3v1.h"

#include "ansi.h"

#include <algorithm>

namespace tagedit {

bool TagFields::operator==(const TagFields &other) const
{
    return title == other.title && artist == other.artist && album == other.album
        && year == other.year && comment == other.comment && genre == other.genre;
}

QString readSlot(const TTagBody &body, Slot slot)
{
    const auto begin = body.begin() + slot.offset;
    const auto end = std::find(begin, begin + slot.width, uint8_t(0));
    return fromAnsi(QByteArray(reinterpret_cast<const char *>(&*begin), int(end - begin)));
}

void writeSlot(TTagBody &body, Slot slot, const QString &text)
{
    // Cut after the conversion, since the width counts bytes; with one byte per character the cut
    // splits none.
    const QByteArray bytes = toAnsi(text).left(slot.width);
    const auto begin = body.begin() + slot.offset;
    std::fill(begin, begin + slot.width, uint8_t(0));
    std::copy(bytes.begin(), bytes.end(), begin);
}

bool startsWithMarker(QByteArrayView bytes)
{
    return bytes.size() >= 3 && bytes.first(3) == QByteArrayView(TagMarker, 3);
}

bool parseTag(QByteArrayView tag, TTagBody *body)
{
    // The exact size matters to the copy below: 128 less 3 marker bytes fills the 125-byte body
    // and no more.
    if (tag.size() != TagSize || !startsWithMarker(tag))
        return false;
    std::copy(tag.begin() + 3, tag.end(), body->begin());
    return true;
}

QByteArray renderTag(const TTagBody &body)
{
    QByteArray tag(TagMarker, 3);
    tag.append(reinterpret_cast<const char *>(body.data()), BodySize);
    return tag;
}

TagFields fieldsFromBody(const TTagBody &body)
{
    TagFields fields;
    fields.title = readSlot(body, TitleSlot);
    fields.artist = readSlot(body, ArtistSlot);
    fields.album = readSlot(body, AlbumSlot);
    fields.year = readSlot(body, YearSlot);
    fields.comment = readSlot(body, CommentSlot);
    const int code = body[GenreOffset];
    // A code such as 200 loads as -1, which bodyFromFields stores as 255.
    fields.genre = code < GenreCount ? code : -1;
    return fields;
}

TTagBody bodyFromFields(const TagFields &fields, const TTagBody &previous)
{
    TTagBody body{};
    writeSlot(body, TitleSlot, fields.title);
    writeSlot(body, ArtistSlot, fields.artist);
    writeSlot(body, AlbumSlot, fields.album);
    writeSlot(body, YearSlot, fields.year);
    writeSlot(body, CommentSlot, fields.comment);
    body[GenreOffset] = fields.genre >= 0 && fields.genre < GenreCount ? uint8_t(fields.genre) : NoGenre;

    const bool hadTrack = previous[TrackZeroOffset] == 0 && previous[TrackOffset] != 0;
    // Tested on the new body, once the comment is written: one of 28 characters leaves both bytes
    // zero and track 7 stays, while one of 29 takes byte 28 and the track goes.
    if (hadTrack && body[TrackZeroOffset] == 0 && body[TrackOffset] == 0)
        body[TrackOffset] = previous[TrackOffset];
    return body;
}

}  // namespace tagedit
