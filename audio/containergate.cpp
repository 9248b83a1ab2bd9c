#include "containergate.h"

#include <algorithm>

namespace audio {

namespace {

// The Wave64 GUIDs as stored: the RIFF chunk's at 0, the WAVE form's at 24.
const char Wave64Riff[16] = {'r', 'i', 'f', 'f', '\x2e', '\x91', '\xcf', '\x11',
                             '\xa5', '\xd6', '\x28', '\xdb', '\x04', '\xc1', '\x00', '\x00'};
const char Wave64Wave[16] = {'w', 'a', 'v', 'e', '\xf3', '\xac', '\xd3', '\x11',
                             '\x8c', '\xd1', '\x00', '\xc0', '\x4f', '\x8e', '\xdb', '\x8a'};

bool At(const QByteArray &bytes, int offset, const char *text, int length)
{
    return bytes.size() >= offset + length && bytes.mid(offset, length) == QByteArray(text, length);
}

bool At(const QByteArray &bytes, int offset, const char *text)
{
    return At(bytes, offset, text, int(qstrlen(text)));
}

// The first packet of an Ogg stream: the first page's header is 27 bytes, then one byte
// for each segment of the page; the packet follows the segment table. Only the
// beginning-of-stream page of version 0 counts.
Container OggCodec(const QByteArray &bytes)
{
    constexpr int PageHeader = 27;
    if (bytes.size() < PageHeader || bytes[4] != '\0' || !(bytes[5] & 0x02))
        return Container::None;
    const int packet = PageHeader + quint8(bytes[26]);
    if (At(bytes, packet, "\x01vorbis"))
        return Container::OggVorbis;
    if (At(bytes, packet, "OpusHead"))
        return Container::OggOpus;
    return Container::None;
}

// A CAF file starts with its description chunk: the 8-byte file header, "desc" and its
// 8-byte size, the sample rate (8 bytes), then the format's ID at offset 28. Only plain,
// A-law and µ-law samples are let through: libsndfile's other CAF decoders (ALAC) run
// into undefined behaviour on damaged input while the file is being opened.
Container CafCodec(const QByteArray &bytes)
{
    if (!At(bytes, 8, "desc"))
        return Container::None;
    for (const char *format : {"lpcm", "alaw", "ulaw"})
        if (At(bytes, 28, format))
            return Container::Caf;
    return Container::None;
}

// An ISO base media file starts with its "ftyp" box: size, "ftyp", the major brand, a
// minor version, then compatible brands. Taken: the brands of MP4 and MPEG-4 audio
// (M4A, M4B and the protected M4P, which the decoder refuses as protected), of the ISO
// base media family and of QuickTime, as the major brand or among the first compatible
// ones.
bool Mp4Brand(const QByteArray &bytes)
{
    static const char *const brands[] = {"M4A ", "M4B ", "M4P ", "M4V ", "mp41", "mp42", "isom", "iso2",
                                         "iso4", "iso5", "iso6", "avc1", "qt  ", "MSNV", "dash", "3gp5"};
    if (!At(bytes, 4, "ftyp"))
        return false;
    const quint32 size = quint32(quint8(bytes[0])) << 24 | quint32(quint8(bytes[1])) << 16
                         | quint32(quint8(bytes[2])) << 8 | quint32(quint8(bytes[3]));
    if (size < 16 || size > 4096)
        return false;
    const int end = int(std::min<quint32>(size, quint32(bytes.size())));
    for (int at = 8; at + 4 <= end; at += at == 8 ? 8 : 4)  // the minor version is no brand
        for (const char *brand : brands)
            if (At(bytes, at, brand))
                return true;
    return false;
}

}  // namespace

Container SniffContainer(const QByteArray &firstBytes)
{
    const QByteArray bytes = firstBytes.left(SniffSize);
    if (At(bytes, 0, "RIFF") && At(bytes, 8, "WAVE"))
        return Container::Wave;
    if ((At(bytes, 0, "RF64") || At(bytes, 0, "BW64")) && At(bytes, 8, "WAVE"))
        return Container::Rf64;
    if (At(bytes, 0, Wave64Riff, 16) && At(bytes, 24, Wave64Wave, 16))
        return Container::Wave64;
    if (At(bytes, 0, "FORM") && At(bytes, 8, "AIFF"))
        return Container::Aiff;
    if (At(bytes, 0, "FORM") && At(bytes, 8, "AIFC"))
        return Container::Aifc;
    if (At(bytes, 0, "fLaC"))
        return Container::Flac;
    if (At(bytes, 0, "OggS"))
        return OggCodec(bytes);
    if (At(bytes, 0, "caff"))
        return CafCodec(bytes);
    if (Mp4Brand(bytes))
        return Container::Mp4;
    return Container::None;
}

QString ContainerName(Container container)
{
    switch (container) {
    case Container::None:
        break;
    case Container::Wave:
        return QStringLiteral("WAVE");
    case Container::Rf64:
        return QStringLiteral("RF64");
    case Container::Wave64:
        return QStringLiteral("Wave64");
    case Container::Aiff:
        return QStringLiteral("AIFF");
    case Container::Aifc:
        return QStringLiteral("AIFF-C");
    case Container::Flac:
        return QStringLiteral("FLAC");
    case Container::OggVorbis:
    case Container::OggOpus:
        return QStringLiteral("Ogg");
    case Container::Caf:
        return QStringLiteral("CAF");
    case Container::Mp4:
        return QStringLiteral("MP4");
    }
    return QString();
}

}  // namespace audio
