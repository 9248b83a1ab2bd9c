#include "pictureheader.h"

namespace {

// The bytes of a picture, read at offsets that are checked against its end.
class Bytes {
public:
    explicit Bytes(const QByteArray &bytes) : bytes_(bytes) {}

    int64_t size() const { return bytes_.size(); }
    bool has(int64_t offset, int64_t count) const { return offset >= 0 && count >= 0 && offset + count <= size(); }
    uint8_t at(int64_t offset) const { return uint8_t(bytes_[qsizetype(offset)]); }
    uint32_t be16(int64_t offset) const { return uint32_t(at(offset)) << 8 | at(offset + 1); }
    uint32_t le16(int64_t offset) const { return uint32_t(at(offset + 1)) << 8 | at(offset); }
    uint32_t be32(int64_t offset) const { return be16(offset) << 16 | be16(offset + 2); }
    bool startsWith(const char *prefix, int64_t count) const
    {
        return has(0, count) && bytes_.startsWith(QByteArray::fromRawData(prefix, qsizetype(count)));
    }

private:
    const QByteArray &bytes_;
};

// A JPEG's start-of-frame markers, which carry the frame's size: C0 to CF, but for C4
// (Huffman tables), C8 (reserved) and CC (arithmetic coding conditions).
bool StartOfFrame(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks a JPEG's marker segments from the one after the start of image up to the first
// frame header: precision (1 byte), height and width (2 bytes each, big-endian). The walk
// stops without a size at the start of the scan or the end of the image (a frame header
// comes before both), at bytes that are not a marker, or at a segment that does not fit.
void JpegSize(const Bytes &b, PictureHeader &header)
{
    int64_t at = 2;
    while (b.has(at, 1)) {
        if (b.at(at) != 0xFF)
            return;
        while (b.has(at, 1) && b.at(at) == 0xFF)  // fill bytes before a marker
            ++at;
        if (!b.has(at, 1))
            return;
        const uint8_t marker = b.at(at++);
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a segment
        if (marker == 0x00 || marker == 0xD9 || marker == 0xDA)
            return;
        if (!b.has(at, 2))
            return;
        const int64_t length = b.be16(at);  // counts itself
        if (length < 2)
            return;
        if (StartOfFrame(marker)) {
            if (length < 7 || !b.has(at, 7))
                return;
            header.Height = b.be16(at + 3);
            header.Width = b.be16(at + 5);
            return;
        }
        at += length;
    }
}

}  // namespace

PictureHeader ReadPictureHeader(const QByteArray &bytes)
{
    const Bytes b(bytes);
    PictureHeader header;
    if (b.startsWith("\xFF\xD8\xFF", 3)) {
        header.Format = PictureFormat::Jpeg;
        JpegSize(b, header);
    } else if (b.startsWith("\x89PNG\r\n\x1A\n", 8)) {
        header.Format = PictureFormat::Png;
        // The first chunk is the image header: length 13, "IHDR", width and height
        // (big-endian, 1 to 2^31 - 1).
        if (b.has(8, 16) && b.be32(8) == 13 && bytes.mid(12, 4) == "IHDR") {
            const uint32_t width = b.be32(16);
            const uint32_t height = b.be32(20);
            if (width <= 0x7FFFFFFFu && height <= 0x7FFFFFFFu) {
                header.Width = width;
                header.Height = height;
            }
        }
    } else if (b.startsWith("GIF87a", 6) || b.startsWith("GIF89a", 6)) {
        header.Format = PictureFormat::Gif;
        // The logical screen descriptor follows the signature: width and height,
        // little-endian.
        if (b.has(6, 4)) {
            header.Width = b.le16(6);
            header.Height = b.le16(8);
        }
    }
    if (!header.hasSize())
        header.Width = header.Height = 0;
    return header;
}

QString PictureMimeType(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg: return QStringLiteral("image/jpeg");
    case PictureFormat::Png: return QStringLiteral("image/png");
    case PictureFormat::Gif: return QStringLiteral("image/gif");
    case PictureFormat::None: break;
    }
    return QString();
}

QString PictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg: return QStringLiteral("JPEG");
    case PictureFormat::Png: return QStringLiteral("PNG");
    case PictureFormat::Gif: return QStringLiteral("GIF");
    case PictureFormat::None: break;
    }
    return QString();
}
