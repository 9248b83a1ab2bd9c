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
// base media family, of QuickTime and of the 3GPP and 3GPP2 files of telephones, as the
// major brand or among the first compatible ones.
bool Mp4Brand(const QByteArray &bytes)
{
    static const char *const brands[] = {"M4A ", "M4B ", "M4P ", "M4V ", "mp41", "mp42", "isom", "iso2",
                                         "iso4", "iso5", "iso6", "avc1", "qt  ", "MSNV", "dash", "3gp4",
                                         "3gp5", "3gp6", "3gp7", "3gr6", "3gs6", "3ge6", "3ge7", "3gg6",
                                         "3g2a", "3g2b", "3g2c"};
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


quint8 Byte(const QByteArray &bytes, int at)
{
    return quint8(bytes[at]);
}

// The length in bytes of the MPEG audio frame whose header starts at `at`, with the
// header's version, layer and rate in `kind`; 0 when no valid header starts there (sync,
// a known version, layer, bit rate and rate, no reserved emphasis). Free-format frames
// (bit rate index 0) have no length in their header and are not taken.
int MpegFrameLength(const QByteArray &bytes, int at, int &kind)
{
    static const short Kbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers II, III
    };
    static const int Rates[3] = {44100, 48000, 32000};
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const quint8 b1 = Byte(bytes, at + 1), b2 = Byte(bytes, at + 2), b3 = Byte(bytes, at + 3);
    const int version = (b1 >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layer = 4 - ((b1 >> 1) & 3);  // 1, 2, 3 (4: reserved)
    const int bitrateIndex = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;
    if (Byte(bytes, at) != 0xFF || (b1 & 0xE0) != 0xE0 || version == 1 || layer == 4 || bitrateIndex == 0
        || bitrateIndex == 15 || rateIndex == 3 || (b3 & 3) == 2)
        return 0;
    const bool mpeg1 = version == 3;
    const int rate = Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = 1000 * Kbps[mpeg1 ? layer - 1 : layer == 1 ? 3 : 4][bitrateIndex];
    const int padding = (b2 >> 1) & 1;
    kind = (b1 & 0x1E) << 8 | rateIndex;
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    return (layer == 3 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

// The length of the ADTS frame whose header starts at `at` (sync, layer 0, a known rate,
// a length that holds the header); 0 when none starts there.
int AdtsFrameLength(const QByteArray &bytes, int at, int &kind)
{
    if (at < 0 || at + 7 > bytes.size())
        return 0;
    const quint8 b1 = Byte(bytes, at + 1), b2 = Byte(bytes, at + 2);
    const int rateIndex = (b2 >> 2) & 0xF;
    const int length = (Byte(bytes, at + 3) & 3) << 11 | Byte(bytes, at + 4) << 3 | Byte(bytes, at + 5) >> 5;
    const int header = (b1 & 1) ? 7 : 9;  // 9 with its CRC
    if (Byte(bytes, at) != 0xFF || (b1 & 0xF6) != 0xF0 || rateIndex > 12 || length < header)
        return 0;
    kind = b2 & 0xFC;  // profile and rate
    return length;
}

// Whether frames of one kind, as `frameLength` reads them, start at `at` and follow one
// another `count` times (counting the first), all of the same version, layer and rate.
bool FramesFollow(const QByteArray &bytes, int at, int count, int (*frameLength)(const QByteArray &, int, int &))
{
    int first = -1;
    for (int i = 0; i < count; ++i) {
        int kind = 0;
        const int length = frameLength(bytes, at, kind);
        if (length == 0 || (first >= 0 && kind != first))
            return false;
        first = kind;
        at += length;
    }
    return true;
}

// The length of the ID3v2 tag at the start (header, body and footer); 0 when there is
// none: "ID3", a major version below 0xFF, and a size of four 7-bit bytes.
int Id3v2Length(const QByteArray &bytes)
{
    if (!At(bytes, 0, "ID3") || bytes.size() < 10 || Byte(bytes, 3) == 0xFF || Byte(bytes, 4) == 0xFF)
        return 0;
    int size = 0;
    for (int i = 6; i < 10; ++i) {
        if (Byte(bytes, i) & 0x80)
            return 0;
        size = size << 7 | Byte(bytes, i);
    }
    return 10 + size + ((Byte(bytes, 5) & 0x10) ? 10 : 0);
}

// What follows an ID3v2 tag of `tagLength` bytes (after any zero padding, and after
// further ID3v2 tags, which taggers leave back to back): one valid MPEG audio or ADTS
// frame header, or a TrueAudio header. A tag that goes on past the bytes looked at (a
// tag with a large picture) is taken for MPEG audio, the tag's usual home.
Container AfterId3v2(const QByteArray &bytes, int tagLength)
{
    int at = tagLength;
    for (;;) {
        while (at < bytes.size() && bytes[at] == '\0')
            ++at;
        const int next = at < bytes.size() ? Id3v2Length(bytes.mid(at, 10)) : 0;
        if (next == 0)
            break;
        at += next;
    }
    if (at >= bytes.size())
        return Container::MpegAudio;
    int kind = 0;
    if (MpegFrameLength(bytes, at, kind) > 0)
        return Container::MpegAudio;
    if (AdtsFrameLength(bytes, at, kind) > 0)
        return Container::Adts;
    if (At(bytes, at, "TTA1"))
        return Container::TrueAudio;
    return Container::None;
}

// An AC-3 or E-AC-3 sync frame at the start (0B 77, a bit stream id that names one of
// the two, a known rate), followed by another sync word where the frame's length says
// when that lies within the bytes looked at.
Container DolbyFrames(const QByteArray &bytes)
{
    if (bytes.size() < 6 || Byte(bytes, 0) != 0x0B || Byte(bytes, 1) != 0x77)
        return Container::None;
    const int bsid = Byte(bytes, 5) >> 3;
    int length = 0;
    Container kind = Container::None;
    if (bsid <= 10) {
        // AC-3: the frame's size from its rate and frame size code, in 16-bit words.
        static const short Kbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
        const int rateCode = Byte(bytes, 4) >> 6;
        const int sizeCode = Byte(bytes, 4) & 0x3F;
        if (rateCode == 3 || sizeCode >= 38)
            return Container::None;
        const int kbps = Kbps[sizeCode / 2];
        const int words = rateCode == 0 ? 2 * kbps
                          : rateCode == 1 ? kbps * 96000 / 44100 + (sizeCode & 1)
                                          : 3 * kbps;
        length = 2 * words;
        kind = Container::Ac3;
    } else if (bsid <= 16) {
        // E-AC-3: the frame's size in 16-bit words, less one, in the header.
        if ((Byte(bytes, 4) >> 6) == 3 && ((Byte(bytes, 4) >> 4) & 3) == 3)
            return Container::None;  // a reduced rate code of 3 is reserved
        length = 2 * (((Byte(bytes, 2) & 7) << 8 | Byte(bytes, 3)) + 1);
        kind = Container::Eac3;
    } else {
        return Container::None;
    }
    if (length + 2 <= bytes.size() && !(Byte(bytes, length) == 0x0B && Byte(bytes, length + 1) == 0x77))
        return Container::None;
    return kind;
}

// The document type of an EBML header (element 42 82), looked for in the header's first
// bytes: Matroska or WebM, nothing else.
Container EbmlDocType(const QByteArray &bytes)
{
    const QByteArray header = bytes.left(64);
    const int at = header.indexOf(QByteArray("\x42\x82", 2));
    if (at < 0 || at + 3 > header.size())
        return Container::None;
    const int length = Byte(header, at + 2) & 0x7F;  // a one-byte size: 0x80 | length
    const QByteArray type = header.mid(at + 3, length);
    if (type == "matroska")
        return Container::Matroska;
    if (type == "webm")
        return Container::WebM;
    return Container::None;
}

const char AsfHeaderGuid[16] = {'\x30', '\x26', '\xb2', '\x75', '\x8e', '\x66', '\xcf', '\x11',
                                '\xa6', '\xd9', '\x00', '\xaa', '\x00', '\x62', '\xce', '\x6c'};

}  // namespace

Container SniffContainer(const QByteArray &firstBytes)
{
    const QByteArray bytes = firstBytes.left(SniffSize);
    // The containers that libsndfile reads, and MP4, are judged from the first 64 bytes.
    const QByteArray head = bytes.left(64);
    if (At(head, 0, "RIFF") && At(head, 8, "WAVE"))
        return Container::Wave;
    if ((At(head, 0, "RF64") || At(head, 0, "BW64")) && At(head, 8, "WAVE"))
        return Container::Rf64;
    if (At(head, 0, Wave64Riff, 16) && At(head, 24, Wave64Wave, 16))
        return Container::Wave64;
    if (At(head, 0, "FORM") && At(head, 8, "AIFF"))
        return Container::Aiff;
    if (At(head, 0, "FORM") && At(head, 8, "AIFC"))
        return Container::Aifc;
    if (At(head, 0, "fLaC"))
        return Container::Flac;
    if (At(head, 0, "OggS"))
        return OggCodec(head);
    if (At(head, 0, "caff"))
        return CafCodec(head);
    if (Mp4Brand(head))
        return Container::Mp4;
    if (At(bytes, 0, "RIFF") && At(bytes, 8, "AVI "))
        return Container::Avi;
    if (At(bytes, 0, "wvpk"))
        return Container::WavPack;
    if (At(bytes, 0, "TTA1"))
        return Container::TrueAudio;
    if (At(bytes, 0, AsfHeaderGuid, 16))
        return Container::Asf;
    if (At(bytes, 0, "\x1a\x45\xdf\xa3"))
        return EbmlDocType(bytes);
    if (const int tag = Id3v2Length(bytes))
        return AfterId3v2(bytes, tag);
    if (FramesFollow(bytes, 0, 3, MpegFrameLength))
        return Container::MpegAudio;
    if (FramesFollow(bytes, 0, 3, AdtsFrameLength))
        return Container::Adts;
    return DolbyFrames(bytes);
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
    case Container::MpegAudio:
        return QStringLiteral("MPEG audio");
    case Container::Adts:
        return QStringLiteral("ADTS");
    case Container::WavPack:
        return QStringLiteral("WavPack");
    case Container::TrueAudio:
        return QStringLiteral("TrueAudio");
    case Container::Asf:
        return QStringLiteral("ASF");
    case Container::Matroska:
        return QStringLiteral("Matroska");
    case Container::WebM:
        return QStringLiteral("WebM");
    case Container::Avi:
        return QStringLiteral("AVI");
    case Container::Ac3:
        return QStringLiteral("AC-3");
    case Container::Eac3:
        return QStringLiteral("E-AC-3");
    }
    return QString();
}

}  // namespace audio
