#pragma once
// The frames of an ID3v2 tag (versions 2.2, 2.3 and 2.4), walked header by header without
// reading their bodies, and the pieces that rewrite single frames of a tag in place of the
// old ones: the one walker under both the ReplayGain writer (replaygainframes.h) and the
// tag editor's ID3v2 side (tagedit/id3v2tag.h). Qt Core only.
//
// The layout as walked:
// - the tag header: "ID3", major version, revision, flags, the size of what follows it
//   (extended header, frames, padding) in four synchsafe bytes;
// - an extended header where the header's flag 0x40 says so (2.3 and 2.4): its size is
//   taken to pass over it;
// - the frames, each a header and a body: in 2.2 a three-letter ID and a 24-bit size, in 2.3
//   a four-letter ID, a 32-bit size and two flag bytes, in 2.4 the same with a synchsafe
//   size. An ID is of capital letters and digits;
// - the padding: the frames end at the first zero byte where an ID would begin, or at the
//   end of the size the header gives;
// - in 2.4, a 10-byte footer ("3DI", the header's other bytes) where the flag 0x10 says so.
//
// A walk stops with a reason, in words for a box or a log, at anything it cannot pass
// over safely: a frame header or body that runs past the tag's end, an ID that is none, a
// 2.4 size that is not synchsafe, a 2.2 or 2.3 tag unsynchronised as a whole (its frame
// headers are not as stored), a compressed 2.2 tag, an extended header larger than the tag.
#include "file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace id3v2 {

constexpr int64_t TagHeaderSize = 10;
constexpr int64_t FooterSize = 10;
// The largest size four synchsafe bytes hold.
constexpr int64_t MaxSynchsafe = (int64_t(1) << 28) - 1;

// The 10-byte header of a tag.
struct TagHeader {
    int major = 0;  // 2, 3 or 4
    int revision = 0;
    uint8_t flags = 0;
    bool synchsafeSize = true;  // the four size bytes are synchsafe (all below 0x80)
    int64_t bodySize = 0;       // the size they give: extended header, frames and padding

    bool unsynchronised() const { return flags & 0x80; }
    bool extendedHeader() const { return major >= 3 && (flags & 0x40); }
    bool hasFooter() const { return major == 4 && (flags & 0x10); }
    // The header flags that this version does not define.
    uint8_t unknownFlags() const { return flags & (major == 2 ? 0x3F : major == 3 ? 0x1F : 0x0F); }
    // Where the frames and the padding end.
    int64_t framesLimit() const { return TagHeaderSize + bodySize; }
    // The whole tag: header, extended header, frames, padding and footer.
    int64_t tagSize() const { return framesLimit() + (hasFooter() ? FooterSize : 0); }
};

// The header that `bytes` begin with: "ID3" and a major version from 2 to 4 (any revision
// but 0xFF). Nothing when they begin otherwise or are fewer than 10. The size is read from
// its low seven bits of each byte, and synchsafeSize tells whether that is all of them.
std::optional<TagHeader> parseTagHeader(QByteArrayView bytes);

// `value` (at most MaxSynchsafe) as four synchsafe bytes.
QByteArray synchsafe(uint32_t value);

// A frame as the walk finds it.
struct FrameHeader {
    QByteArray id;       // three (2.2) or four characters
    int64_t offset = 0;  // where its header begins, counted from the tag's start
    int headerSize = 0;  // 6 in 2.2, else 10
    int64_t bodySize = 0;
    uint8_t statusFlags = 0;  // the first flag byte (2.3, 2.4)
    uint8_t formatFlags = 0;  // the second flag byte (2.3, 2.4)

    int64_t end() const { return offset + headerSize + bodySize; }
};

// Whether the frame's body is compressed or encrypted (so that its content cannot be read
// or rewritten without undoing that).
bool compressedOrEncrypted(const FrameHeader &frame, int major);

// Where the walk reads the tag's bytes.
class TagReader {
public:
    // The `count` bytes at `offset` (counted from the tag's start); empty when the bytes
    // end before. May raise (the file reader raises platform::FileError).
    virtual QByteArray read(int64_t offset, int64_t count) = 0;

protected:
    ~TagReader() = default;
};

// The tag in memory.
class BytesTagReader final : public TagReader {
public:
    explicit BytesTagReader(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QByteArray read(int64_t offset, int64_t count) override;

private:
    QByteArray bytes_;
};

// The tag at the start of an open file, read through a window of at most 64 KiB up to
// `end`: a walk over many small frames takes few reads, and of a large picture no more
// than the window that begins at its header is read.
class FileTagReader final : public TagReader {
public:
    FileTagReader(platform::File &file, int64_t end) : file_(file), end_(end) {}
    QByteArray read(int64_t offset, int64_t count) override;

private:
    static constexpr int64_t Window = 64 * 1024;
    platform::File &file_;
    int64_t end_;
    int64_t start_ = 0;
    QByteArray window_;
};

// The frames of a tag.
struct FrameWalk {
    QString error;            // why the walk stopped; empty when it reached the padding or the end
    int64_t framesStart = 0;  // after the header and the extended header
    int64_t framesEnd = 0;    // where the frames end and the padding begins
    QList<FrameHeader> frames;

    bool ok() const { return error.isEmpty(); }
};

// Walks the frames of the tag whose header is `header`, reading through `reader`. The
// header's size must lie within the bytes that `reader` has (the caller checks it against
// the file). `visit`, when given, sees each frame as it is found (after its header is
// checked and before the next one is read) and stops the walk by returning a reason.
FrameWalk walkFrames(TagReader &reader, const TagHeader &header,
                     const std::function<QString(const FrameHeader &)> &visit = {});

// The bytes that precede a frame's content in its body: a group byte, an encryption
// method, a 2.4 data length indicator, a 2.3 decompressed size, as its flags announce.
int64_t contentOffset(const FrameHeader &frame, int major);

// The content of a frame that `frameBytes` holds whole (header and body): the body
// without what contentOffset counts, and with a 2.4 frame's unsynchronisation undone.
// Nothing when it is compressed or encrypted, or shorter than its flags announce.
std::optional<QByteArray> frameContent(const QByteArray &frameBytes, const FrameHeader &frame, int major);

// Text encodings, as the encoding byte gives them.
enum TextEncoding : uint8_t { Latin1 = 0, Utf16 = 1, Utf16Be = 2, Utf8 = 3 };

// One text of a frame's content from `at` up to its terminator (one zero byte, two at an
// even distance in UTF-16) or the end of `content`; `at` moves past the terminator. UTF-16
// with a byte order mark (encoding 1; little-endian without one) or big-endian (2). Where a
// byte order mark is found in encoding 1, `bigEndian` (when given) tells its order.
QString readText(QByteArrayView content, uint8_t encoding, qsizetype &at, bool *bigEndian = nullptr);

// `text` in `encoding`, with a byte order mark in encoding 1 (big-endian when
// `bigEndian`), without a terminator. Characters outside Latin-1 in encoding 0 are the
// caller's to avoid (see fitsLatin1).
QByteArray encodeText(const QString &text, uint8_t encoding, bool bigEndian = false);
// The terminator of a text in `encoding`: one zero byte, or two in UTF-16.
QByteArray textTerminator(uint8_t encoding);
// Whether `text` can be written in ISO-8859-1 (no zero character either).
bool fitsLatin1(const QString &text);

// The unsynchronisation scheme: a zero byte after every 0xFF that is followed by a byte
// of 0xE0 or more, or a zero, or nothing.
QByteArray unsynchronise(QByteArrayView bytes);
// Undoes it: the zero byte after every 0xFF is dropped.
QByteArray resynchronise(QByteArrayView bytes);

// A whole frame of `major`: header and `body`. A 2.4 frame with `unsynchronised` has its
// body unsynchronised and the flag 0x02 of its second flag byte set (as a 2.4 tag whose
// header says so wants every frame). Empty when the body is larger than the version can
// size.
QByteArray renderFrame(int major, const QByteArray &id, const QByteArray &body, bool unsynchronised = false);

// The tag `oldTag` (its bytes from the header to the footer) with `frames` in place of
// its frames: the same header and extended header (a 2.3 extended header with its padding
// size set anew), then `frames`, then padding, then in 2.4 the footer. When `frames` fit
// where the old frames and padding were, the tag keeps its size (the padding takes up the
// rest); else it grows to hold them exactly, without padding. `error` is set (and nothing
// returned) when the tag would be larger than four synchsafe bytes can size.
std::optional<QByteArray> assembleTag(const QByteArray &oldTag, const TagHeader &header, const FrameWalk &walk,
                                      const QByteArray &frames, QString &error);

}  // namespace id3v2
