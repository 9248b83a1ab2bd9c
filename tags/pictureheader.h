#pragma once
// What a picture file is and how many pixels it has, read from its first bytes and its
// header alone: nothing is decoded. The bytes come from outside (a tag, a file beside the
// input), so the reader never looks past them and takes no size it finds for granted.
#include <QByteArray>
#include <QString>
#include <cstdint>

// The kinds of picture carried onto an MP3 file; any other is not carried.
enum class PictureFormat {
    None,  // not a JPEG, PNG or GIF file (a BMP, a WebP, a text, too few bytes)
    Jpeg,  // starts FF D8 FF
    Png,   // starts with the PNG signature 89 "PNG" 0D 0A 1A 0A
    Gif,   // starts "GIF87a" or "GIF89a"
};

struct PictureHeader {
    PictureFormat Format = PictureFormat::None;
    // The pixel size: a JPEG's first frame header (SOF), a PNG's IHDR chunk, a GIF's
    // logical screen. Both 0 when the header is not within the bytes or not whole.
    uint32_t Width = 0;
    uint32_t Height = 0;

    bool hasSize() const { return Width > 0 && Height > 0; }
};

// The kind of `bytes`, judged by their first bytes only (a name or a MIME type that a tag
// gives plays no part), and its pixel size when the header gives one.
PictureHeader ReadPictureHeader(const QByteArray &bytes);

// "image/jpeg", "image/png", "image/gif"; empty for None.
QString PictureMimeType(PictureFormat format);
// "JPEG", "PNG", "GIF"; empty for None.
QString PictureFormatName(PictureFormat format);
