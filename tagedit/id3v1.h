#pragma once
// The ID3v1 tag as bytes: the 128-byte record at the end of an MP3 file, its text slots,
// and the conversion between the 125-byte body and the editor's field values. Knows no
// files.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

namespace tagedit {

constexpr int TagSize = 128;   // marker and body, the last bytes of a tagged file
constexpr int BodySize = 125;  // the tag without its marker
inline constexpr char TagMarker[3] = {'T', 'A', 'G'};  // compared byte for byte

// A text slot of the body. A text that fills its slot has no terminator; a shorter one
// is followed by zeros up to the slot's end.
struct Slot {
    int offset;
    int width;
};
inline constexpr Slot TitleSlot{0, 30};
inline constexpr Slot ArtistSlot{30, 30};
inline constexpr Slot AlbumSlot{60, 30};
inline constexpr Slot YearSlot{90, 4};
inline constexpr Slot CommentSlot{94, 30};

constexpr int GenreOffset = 124;
constexpr uint8_t NoGenre = 255;
constexpr int GenreCount = 115;  // codes 0 to 114 have a name; 115 to 254 show none

// ID3v1.1 keeps a track number in the comment slot: byte 28 zero, byte 29 the track.
constexpr int TrackZeroOffset = CommentSlot.offset + 28;
constexpr int TrackOffset = CommentSlot.offset + 29;

using TTagBody = std::array<uint8_t, BodySize>;

// The editor's six values. Texts longer than their slot are cut at the slot's width
// (in Windows-1252 bytes); genre is the index into GenreNames, -1 for none.
struct TagFields {
    QString title;
    QString artist;
    QString album;
    QString year;
    QString comment;
    int genre = -1;

    bool operator==(const TagFields &other) const;
};

// The slot's bytes up to its first zero (or all of them), as text.
QString readSlot(const TTagBody &body, Slot slot);
// Writes the text's bytes into the slot, zero-filling the rest; no byte outside it.
void writeSlot(TTagBody &body, Slot slot, const QString &text);

// True when `bytes` begins with the three marker bytes.
bool startsWithMarker(QByteArrayView bytes);
// Reads a 128-byte tag; false (body untouched) unless it is 128 bytes with the marker.
bool parseTag(QByteArrayView tag, TTagBody *body);
// The 128 bytes of the tag: marker, then the body.
QByteArray renderTag(const TTagBody &body);

// The fields that show `body`: codes above the list show no genre.
TagFields fieldsFromBody(const TTagBody &body);
// The body that stores `fields`; no genre stores 255. When `previous` (the tag the
// fields were loaded from) holds an ID3v1.1 track number and the new comment leaves
// bytes 28 and 29 free, the track number is kept: the editor has no field for it.
TTagBody bodyFromFields(const TagFields &fields, const TTagBody &previous);

}  // namespace tagedit
