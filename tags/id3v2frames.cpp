/*
 * Takes an ID3v2 tag apart and puts it together again with other frames. parseTagHeader yields the
 * header that walkFrames needs, and the walk pulls its bytes through a TagReader, so a tag in
 * memory and one in a file take the same path. frameContent and readText decode single frames,
 * while encodeText, textTerminator and renderFrame build the parts of new ones. assembleTag joins
 * rendered frames to the old tag's head at the position the walk found, so the walk must have
 * passed the extended header first.
 */
#include "id3v2frames.h"

#include <algorithm>

namespace id3v2 {
namespace {

uint32_t be(QByteArrayView bytes)
{
    uint32_t value = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended over the value.
    for (const char c : bytes)
        value = value << 8 | uint8_t(c);
    return value;
}

// The value of four synchsafe bytes; nothing when one of them has its high bit set.
std::optional<uint32_t> fromSynchsafe(QByteArrayView bytes)
{
    uint32_t value = 0;
    for (const char c : bytes) {
        if (uint8_t(c) >= 0x80)
            return std::nullopt;
        value = value << 7 | uint8_t(c);
    }
    return value;
}

bool validId(QByteArrayView id)
{
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

QByteArray be32(uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(value >> (24 - 8 * i));
    return out;
}

}  // namespace

std::optional<TagHeader> parseTagHeader(QByteArrayView bytes)
{
    if (bytes.size() < TagHeaderSize || bytes.first(3) != QByteArrayView("ID3"))
        return std::nullopt;
    TagHeader header;
    header.major = uint8_t(bytes[3]);
    header.revision = uint8_t(bytes[4]);
    header.flags = uint8_t(bytes[5]);
    if (header.major < 2 || header.major > 4 || header.revision == 0xFF)
        return std::nullopt;
    for (int i = 6; i < TagHeaderSize; ++i) {
        // One high bit marks the whole size as not synchsafe, yet the masked value is still built:
        // 00 00 02 01 gives 2 * 128 + 1 = 257. Callers must look at synchsafeSize themselves, as
        // walkFrames does not.
        header.synchsafeSize = header.synchsafeSize && uint8_t(bytes[i]) < 0x80;
        header.bodySize = header.bodySize << 7 | (uint8_t(bytes[i]) & 0x7F);
    }
    return header;
}

QByteArray synchsafe(uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (21 - 7 * i)) & 0x7F);
    return out;
}

bool compressedOrEncrypted(const FrameHeader &frame, int major)
{
    if (major == 3)
        return frame.formatFlags & 0xC0;
    if (major == 4)
        return frame.formatFlags & 0x0C;
    return false;
}

QByteArray BytesTagReader::read(int64_t offset, int64_t count)
{
    if (offset < 0 || count < 0 || offset + count > bytes_.size())
        return {};
    return bytes_.mid(qsizetype(offset), qsizetype(count));
}

QByteArray FileTagReader::read(int64_t offset, int64_t count)
{
    if (offset < start_ || offset + count > start_ + window_.size()) {
        // The window is refilled from the wanted offset and does not reach past end_. A request
        // beyond end_ makes size smaller than count, even negative, and returns before the file is
        // touched.
        const int64_t size = std::min(std::max(count, Window), end_ - offset);
        if (size < count)
            return {};
        window_.resize(qsizetype(size));
        file_.seek(offset);
        // A short read shrinks the window to the bytes really there, so later calls cannot take
        // filler for file content.
        window_.resize(qsizetype(file_.read(window_.data(), size)));
        start_ = offset;
        if (window_.size() < count)
            return {};
    }
    return window_.mid(qsizetype(offset - start_), qsizetype(count));
}

// On a stop, framesEnd stays 0 and the frames found so far stay in the list, so check ok() before
// taking the result as complete.
FrameWalk walkFrames(TagReader &reader, const TagHeader &header,
                     const std::function<QString(const FrameHeader &)> &visit)
{
    FrameWalk walk;
    const auto stop = [&walk](const QString &reason) {
        walk.error = reason;
        return walk;
    };
    const QString version = QStringLiteral("ID3v2.%1").arg(header.major);
    // In 2.4 unsynchronisation is applied frame by frame and the frame headers stay readable, so
    // only older versions are turned away here.
    if (header.major < 4 && header.unsynchronised())
        return stop(QStringLiteral("The %1 tag is unsynchronised as a whole.").arg(version));
    if (header.major == 2 && (header.flags & 0x40))
        return stop(QStringLiteral("The ID3v2.2 tag is compressed."));
    const int64_t limit = header.framesLimit();
    const QString shortFile = QStringLiteral("The file ends within its ID3v2 tag.");
    walk.framesStart = TagHeaderSize;
    if (header.extendedHeader()) {
        const QByteArray size = reader.read(TagHeaderSize, 4);
        if (size.isEmpty())
            return stop(shortFile);
        int64_t extended = 0;
        if (header.major == 3) {
            // A 2.3 size leaves out its own four bytes, a 2.4 size includes them: a stored 6 means
            // 10 bytes in 2.3, so the frames start at byte 20.
            extended = 4 + int64_t(be(size));
        } else {
            const std::optional<uint32_t> value = fromSynchsafe(size);
            if (!value)
                return stop(QStringLiteral("The size of the extended header is not a synchsafe number."));
            extended = *value;
        }
        if (extended < 6 || TagHeaderSize + extended > limit)
            return stop(QStringLiteral("The extended header runs past the tag's end."));
        walk.framesStart = TagHeaderSize + extended;
    }
    const int headerSize = header.major == 2 ? 6 : 10;
    const int idSize = header.major == 2 ? 3 : 4;
    int64_t at = walk.framesStart;
    while (at < limit) {
        const int64_t left = limit - at;
        // Near the end fewer bytes than a header may remain. Reading just those lets a short run
        // of padding, say 3 zero bytes, end the walk normally, while an ID there is an error.
        const QByteArray bytes = reader.read(at, std::min<int64_t>(headerSize, left));
        if (bytes.isEmpty())
            return stop(shortFile);
        if (bytes[0] == '\0')
            break;  // the padding
        if (left < headerSize)
            return stop(QStringLiteral("A frame header at byte %1 runs past the tag's end.").arg(at));
        FrameHeader frame;
        frame.id = bytes.left(idSize);
        frame.offset = at;
        frame.headerSize = headerSize;
        if (!validId(frame.id))
            return stop(QStringLiteral("The frame at byte %1 has no valid ID.").arg(at));
        const QString id = QString::fromLatin1(frame.id);
        if (header.major == 2) {
            frame.bodySize = be(QByteArrayView(bytes).sliced(3, 3));
        } else if (header.major == 3) {
            frame.bodySize = be(QByteArrayView(bytes).sliced(4, 4));
        } else {
            const std::optional<uint32_t> size = fromSynchsafe(QByteArrayView(bytes).sliced(4, 4));
            if (!size)
                return stop(QStringLiteral("The frame %1 at byte %2 has a size that is not a synchsafe number.")
                                .arg(id)
                                .arg(at));
            frame.bodySize = *size;
        }
        if (header.major > 2) {
            frame.statusFlags = uint8_t(bytes[8]);
            frame.formatFlags = uint8_t(bytes[9]);
        }
        if (frame.bodySize > left - headerSize)
            return stop(QStringLiteral("The frame %1 at byte %2 runs past the tag's end.").arg(id).arg(at));
        walk.frames.append(frame);
        if (visit) {
            const QString reason = visit(frame);
            if (!reason.isEmpty())
                return stop(reason);
        }
        at = frame.end();
    }
    walk.framesEnd = at;
    return walk;
}

// The flag bits sit differently in 2.3 and 2.4, hence the version. In 2.4, flags 0x41 mean a group
// byte and a four-byte data length: 1 + 4 = 5 bytes to skip.
int64_t contentOffset(const FrameHeader &frame, int major)
{
    const uint8_t f = frame.formatFlags;
    if (major == 3)
        return (f & 0x80 ? 4 : 0) + (f & 0x40 ? 1 : 0) + (f & 0x20 ? 1 : 0);
    if (major == 4)
        return (f & 0x40 ? 1 : 0) + (f & 0x04 ? 1 : 0) + (f & 0x01 ? 4 : 0);
    return 0;
}

std::optional<QByteArray> frameContent(const QByteArray &frameBytes, const FrameHeader &frame, int major)
{
    if (compressedOrEncrypted(frame, major))
        return std::nullopt;
    const int64_t skip = contentOffset(frame, major);
    // Keeps the length below from going negative. With 5 bytes to skip and a bodySize of 20, the
    // content is the 15 bytes from byte 15 of the frame.
    if (skip > frame.bodySize || frameBytes.size() < frame.headerSize + frame.bodySize)
        return std::nullopt;
    const QByteArray content = frameBytes.mid(qsizetype(frame.headerSize + skip), qsizetype(frame.bodySize - skip));
    return major == 4 && (frame.formatFlags & 0x02) ? resynchronise(content) : content;
}

QString readText(QByteArrayView content, uint8_t encoding, qsizetype &at, bool *bigEndian)
{
    at = std::min(at, content.size());
    if (encoding != Utf16 && encoding != Utf16Be) {
        qsizetype end = content.indexOf('\0', at);
        if (end < 0)
            end = content.size();
        const QByteArrayView bytes = content.sliced(at, end - at);
        at = std::min(end + 1, content.size());
        return encoding == Utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }
    bool big = encoding == Utf16Be;
    if (encoding == Utf16 && at + 1 < content.size()) {
        const uint8_t b0 = uint8_t(content[at]), b1 = uint8_t(content[at + 1]);
        // The mark is looked for on every call, so each text in a frame may bring its own. FF FE
        // 41 00 00 00 gives "A" and moves `at` from 0 to 6.
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            big = b0 == 0xFE;
            if (bigEndian)
                *bigEndian = big;
            at += 2;
        }
    }
    QString text;
    // Stepping by two keeps the zero bytes of neighbouring units apart: 41 00 00 01 is two
    // little-endian characters, not one and a terminator.
    while (at + 1 < content.size()) {
        const uint8_t b0 = uint8_t(content[at]), b1 = uint8_t(content[at + 1]);
        at += 2;
        const char16_t unit = big ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0);
        if (unit == 0)
            return text;
        text.append(QChar(unit));
    }
    at = content.size();
    return text;
}

QByteArray encodeText(const QString &text, uint8_t encoding, bool bigEndian)
{
    switch (encoding) {
    case Latin1: return text.toLatin1();
    case Utf8: return text.toUtf8();
    default: break;
    }
    const bool big = encoding == Utf16Be || bigEndian;
    QByteArray out;
    if (encoding == Utf16)
        out = big ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (big)
            out.append(char(unit >> 8)).append(char(unit & 0xFF));
        else
            out.append(char(unit & 0xFF)).append(char(unit >> 8));
    }
    return out;
}

QByteArray textTerminator(uint8_t encoding)
{
    return QByteArray(encoding == Utf16 || encoding == Utf16Be ? 2 : 1, '\0');
}

// Zero is turned down because readText would take it for the terminator and lose the rest.
bool fitsLatin1(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() != 0 && c.unicode() <= 0xFF; });
}

QByteArray unsynchronise(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes[i]);
        // A 0xFF before a zero needs the extra byte too, or undoing the scheme would drop a real
        // zero: FF 00 is stored as FF 00 00.
        if (uint8_t(bytes[i]) == 0xFF && (i + 1 == bytes.size() || uint8_t(bytes[i + 1]) >= 0xE0 || bytes[i + 1] == '\0'))
            out.append('\0');
    }
    return out;
}

QByteArray resynchronise(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes[i]);
        // Skips just one zero, so FF 00 00 comes back as FF 00.
        if (uint8_t(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0')
            ++i;
    }
    return out;
}

QByteArray renderFrame(int major, const QByteArray &id, const QByteArray &body, bool unsynchronised)
{
    if (major == 2) {
        if (body.size() > 0xFFFFFF)
            return {};
        const QByteArray size = be32(uint32_t(body.size())).right(3);
        return id.left(3) + size + body;
    }
    if (major == 3) {
        if (int64_t(body.size()) > int64_t(0xFFFFFFFF))
            return {};
        return id.left(4) + be32(uint32_t(body.size())) + QByteArray(2, '\0') + body;
    }
    // A body that the scheme leaves unchanged is stored without the flag. Otherwise the size
    // counts the inserted zeros too, so the limit is checked on the stored bytes.
    const bool unsync = unsynchronised && unsynchronise(body) != body;
    const QByteArray stored = unsync ? unsynchronise(body) : body;
    if (stored.size() > MaxSynchsafe)
        return {};
    QByteArray flags(2, '\0');
    if (unsync)
        flags[1] = char(0x02);
    return id.left(4) + synchsafe(uint32_t(stored.size())) + flags + stored;
}

std::optional<QByteArray> assembleTag(const QByteArray &oldTag, const TagHeader &header, const FrameWalk &walk,
                                      const QByteArray &frames, QString &error)
{
    const int64_t room = header.framesLimit() - walk.framesStart;
    // With framesStart 10 and a bodySize of 1000 the room is 1000: 600 bytes of frames keep the
    // limit at 1010 and get 400 of padding, while 1200 move it to 1210 with none.
    const int64_t framesLimit = frames.size() <= room ? header.framesLimit() : walk.framesStart + frames.size();
    const int64_t bodySize = framesLimit - TagHeaderSize;
    if (bodySize > MaxSynchsafe) {
        error = QStringLiteral("The ID3v2 tag would be larger than its header can size.");
        return std::nullopt;
    }
    QByteArray head = oldTag.left(qsizetype(walk.framesStart));
    head.replace(6, 4, synchsafe(uint32_t(bodySize)));
    const int64_t padding = framesLimit - walk.framesStart - frames.size();
    // A 2.3 extended header gives the padding's size after its size and its flags.
    if (header.major == 3 && header.extendedHeader() && walk.framesStart >= TagHeaderSize + 10)
        head.replace(16, 4, be32(uint32_t(padding)));
    QByteArray tag = head + frames + QByteArray(qsizetype(padding), '\0');
    // The footer repeats version, flags and size from head, so it must be built after the new size
    // was put there.
    if (header.hasFooter())
        tag += QByteArray("3DI", 3) + head.mid(3, 7);
    return tag;
}

}  // namespace id3v2
