#include "replaygainframes.h"

#include "file.h"

#include <algorithm>

using platform::Access;
using platform::File;
using platform::FileError;
using platform::Share;

namespace {

constexpr int64_t HeaderSize = 10;
// The most body bytes of a REPLAYGAIN_ frame: its description and a number are a few
// dozen bytes, so that a larger frame is none that a ReplayGain tool wrote.
constexpr int64_t MaxReplayGainBody = 4096;
// The most bytes of the whole run of them.
constexpr int64_t MaxRunBytes = 64 * 1024;
// The largest body that a frame header's 32-bit size can give.
constexpr int64_t MaxFrameBody = 0xFFFFFFFFLL;
constexpr char Prefix[] = "REPLAYGAIN_";

uint32_t Be32(const char *bytes)
{
    const auto b = [bytes](int i) { return uint32_t(uint8_t(bytes[i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Whether `a` and `b` are the same text, ASCII letters compared in any case.
bool SameDescription(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
        if (upper(x) != upper(y))
            return false;
    }
    return true;
}

bool IsReplayGainDescription(const QString &description)
{
    const qsizetype n = qsizetype(sizeof Prefix - 1);
    return description.size() >= n && SameDescription(description.left(n), QLatin1String(Prefix));
}

bool ValidFrameId(const char *id)
{
    for (int i = 0; i < 4; ++i) {
        const char c = id[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// One text of a TXXX body, from `at` up to its terminator (one zero byte, or two at an
// even distance in UTF-16) or the end of `body`; `at` moves past the terminator.
QString ReadText(const QByteArray &body, uint8_t encoding, qsizetype &at)
{
    if (encoding == 0 || encoding == 3) {
        qsizetype end = body.indexOf('\0', at);
        if (end < 0)
            end = body.size();
        const QByteArray bytes = body.mid(at, end - at);
        at = std::min(end + 1, body.size());
        return encoding == 0 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    }
    // UTF-16: with a byte order mark (1; little-endian without one), or big-endian (2).
    bool bigEndian = encoding == 2;
    if (encoding == 1 && at + 1 < body.size()) {
        const uint8_t b0 = uint8_t(body[at]), b1 = uint8_t(body[at + 1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            bigEndian = b0 == 0xFE;
            at += 2;
        }
    }
    QString text;
    while (at + 1 < body.size()) {
        const uint8_t b0 = uint8_t(body[at]), b1 = uint8_t(body[at + 1]);
        at += 2;
        const char16_t unit = bigEndian ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0);
        if (unit == 0)
            return text;
        text.append(QChar(unit));
    }
    at = body.size();
    return text;
}

// A REPLAYGAIN_ frame as the walk finds it.
struct Frame {
    int64_t offset = 0;
    TxxxText text;     // its description and value
    QByteArray bytes;  // header and body
};

struct Walk {
    ReplayGainStatus status = ReplayGainStatus::Done;
    QString reason;
    int64_t tagEnd = 0;
    int64_t roomStart = 0;
    QList<Frame> run;  // the trailing run of REPLAYGAIN_ frames
    int64_t runStart = 0;
};

Walk Refused(ReplayGainStatus status, const QString &reason)
{
    Walk walk;
    walk.status = status;
    walk.reason = reason;
    return walk;
}

Walk Unsupported(const QString &reason)
{
    return Refused(ReplayGainStatus::UnsupportedTag, reason);
}

// The bytes of the tag read through a window of at most 64 KiB, so that a walk over many
// small frames takes few reads, and of a large picture no more than the window that
// begins at its header is read.
class TagBytes {
public:
    TagBytes(File &file, int64_t end) : file_(file), end_(end) {}

    // The `count` bytes at `offset` (within the tag); empty when the file ends before.
    QByteArray at(int64_t offset, int64_t count)
    {
        if (offset < start_ || offset + count > start_ + window_.size()) {
            const int64_t size = std::min(std::max(count, Window), end_ - offset);
            window_.resize(qsizetype(size));
            file_.seek(offset);
            window_.resize(qsizetype(file_.read(window_.data(), size)));
            start_ = offset;
            if (window_.size() < count)
                return {};
        }
        return window_.mid(qsizetype(offset - start_), qsizetype(count));
    }

private:
    static constexpr int64_t Window = 64 * 1024;
    File &file_;
    int64_t end_;
    int64_t start_ = 0;
    QByteArray window_;
};

// Reads the tag header and walks the frame headers up to the room or the tag's end,
// reading only the bodies of TXXX frames (up to MaxReplayGainBody bytes). Raises
// FileError.
Walk WalkTag(File &file)
{
    const int64_t fileSize = file.size();
    char header[HeaderSize];
    file.seek(0);
    if (file.read(header, HeaderSize) != HeaderSize || QByteArrayView(header, 3) != QByteArrayView("ID3"))
        return Refused(ReplayGainStatus::NoTag, QStringLiteral("The file does not begin with an ID3v2 tag."));
    const uint8_t major = uint8_t(header[3]), revision = uint8_t(header[4]), flags = uint8_t(header[5]);
    if (major != 3 || revision != 0)
        return Unsupported(QStringLiteral("The ID3v2 tag is version 2.%1.%2, not 2.3.0.").arg(major).arg(revision));
    if (flags != 0)
        return Unsupported(QStringLiteral("The ID3v2 tag has header flags set (%1).")
                               .arg(flags, 2, 16, QLatin1Char('0')));
    int64_t size = 0;
    for (int i = 6; i < HeaderSize; ++i) {
        if (uint8_t(header[i]) >= 0x80)
            return Unsupported(QStringLiteral("The ID3v2 tag's size is not a synchsafe number."));
        size = size << 7 | uint8_t(header[i]);
    }
    Walk walk;
    walk.tagEnd = HeaderSize + size;
    if (walk.tagEnd > fileSize)
        return Unsupported(QStringLiteral("The ID3v2 tag runs past the end of the file."));

    const QString shortFile = QStringLiteral("The file ends within its ID3v2 tag.");
    TagBytes tag(file, walk.tagEnd);
    int64_t runBytes = 0;
    int64_t at = HeaderSize;
    while (at < walk.tagEnd) {
        const int64_t left = walk.tagEnd - at;
        const QByteArray frameHeader = tag.at(at, std::min(HeaderSize, left));
        if (frameHeader.isEmpty())
            return Unsupported(shortFile);
        if (frameHeader[0] == '\0')
            break;  // the room
        if (left < HeaderSize)
            return Unsupported(QStringLiteral("A frame header at byte %1 runs past the tag's end.").arg(at));
        const QString id = QString::fromLatin1(frameHeader.left(4));
        if (!ValidFrameId(frameHeader.constData()))
            return Unsupported(QStringLiteral("The frame at byte %1 has no valid ID.").arg(at));
        const int64_t body = Be32(frameHeader.constData() + 4);
        if (body > left - HeaderSize)
            return Unsupported(QStringLiteral("The frame %1 at byte %2 runs past the tag's end.").arg(id).arg(at));
        bool replayGain = false;
        if (id == QLatin1String("TXXX") && body > 0) {
            // Compression, encryption and grouping put other bytes where the text would be.
            if (uint8_t(frameHeader[9]) & 0xE0)
                return Unsupported(
                    QStringLiteral("The TXXX frame at byte %1 is compressed, encrypted or grouped.").arg(at));
            const QByteArray bytes = tag.at(at + HeaderSize, std::min(body, MaxReplayGainBody));
            if (bytes.isEmpty())
                return Unsupported(shortFile);
            qsizetype textAt = 1;
            const uint8_t encoding = uint8_t(bytes[0]);
            const QString description = encoding <= 3 ? ReadText(bytes, encoding, textAt) : QString();
            replayGain = IsReplayGainDescription(description);
            if (replayGain) {
                if (body > MaxReplayGainBody)
                    return Unsupported(QStringLiteral("The %1 frame at byte %2 is larger than %3 bytes.")
                                           .arg(description.left(64))
                                           .arg(at)
                                           .arg(MaxReplayGainBody));
                runBytes += HeaderSize + body;
                if (runBytes > MaxRunBytes)
                    return Unsupported(
                        QStringLiteral("The REPLAYGAIN_ frames take more than %1 bytes.").arg(MaxRunBytes));
                Frame frame;
                frame.offset = at;
                frame.text.Description = description;
                frame.text.Value = ReadText(bytes, encoding, textAt);
                frame.bytes = frameHeader + bytes;
                walk.run.append(frame);
            }
        }
        if (!replayGain && !walk.run.isEmpty())
            return Unsupported(QStringLiteral("The %1 frame at byte %2 is not among the last frames of the tag.")
                                   .arg(walk.run.front().text.Description.left(64))
                                   .arg(walk.run.front().offset));
        at += HeaderSize + body;
    }
    walk.roomStart = at;
    walk.runStart = walk.run.isEmpty() ? walk.roomStart : walk.run.front().offset;
    return walk;
}

ReplayGainWriteResult Result(ReplayGainStatus status, const QString &reason)
{
    ReplayGainWriteResult result;
    result.Status = status;
    result.Reason = reason;
    return result;
}

// The run's frames with `texts` set in them, as WriteReplayGainFrames describes.
QByteArray MergedRun(const QList<Frame> &run, const QList<TxxxText> &texts, const QList<QByteArray> &rendered)
{
    // The last text given for each description.
    const auto givenFor = [&texts](const QString &description) -> qsizetype {
        for (qsizetype i = texts.size() - 1; i >= 0; --i) {
            if (SameDescription(texts[i].Description, description))
                return i;
        }
        return -1;
    };
    QList<QString> done;
    const auto isDone = [&done](const QString &description) {
        return std::any_of(done.begin(), done.end(),
                           [&description](const QString &d) { return SameDescription(d, description); });
    };
    QByteArray out;
    for (const Frame &frame : run) {
        if (isDone(frame.text.Description))
            continue;
        done.append(frame.text.Description);
        const qsizetype given = givenFor(frame.text.Description);
        out += given >= 0 ? rendered[given] : frame.bytes;
    }
    for (const TxxxText &text : texts) {
        if (isDone(text.Description))
            continue;
        done.append(text.Description);
        out += rendered[givenFor(text.Description)];
    }
    return out;
}

}  // namespace

QByteArray RenderTxxxFrame(const TxxxText &text)
{
    const auto latin1 = [](const QString &s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() != 0 && c.unicode() <= 0xFF; });
    };
    if (text.Description.isEmpty() || !latin1(text.Description) || !latin1(text.Value))
        return {};
    const QByteArray body = '\0' + text.Description.toLatin1() + '\0' + text.Value.toLatin1();
    if (body.size() > MaxFrameBody)
        return {};
    const uint32_t size = uint32_t(body.size());
    QByteArray frame("TXXX", 4);
    frame.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    frame.append('\0').append('\0');
    return frame + body;
}

ReplayGainWriteResult WriteReplayGainFrames(const QString &path, const QList<TxxxText> &texts)
{
    QList<QByteArray> rendered;
    for (const TxxxText &text : texts) {
        if (!IsReplayGainDescription(text.Description))
            return Result(ReplayGainStatus::BadText,
                          QStringLiteral("The description \"%1\" does not begin with %2.")
                              .arg(text.Description.left(64), QLatin1String(Prefix)));
        rendered.append(RenderTxxxFrame(text));
        if (rendered.back().isEmpty())
            return Result(ReplayGainStatus::BadText,
                          QStringLiteral("The text of %1 cannot be written as ISO-8859-1.").arg(text.Description.left(64)));
    }
    try {
        File file = File::open(path, Access::ReadWrite, Share::Exclusive);
        const Walk walk = WalkTag(file);
        if (walk.status != ReplayGainStatus::Done)
            return Result(walk.status, walk.reason);
        const QByteArray merged = MergedRun(walk.run, texts, rendered);
        const int64_t newEnd = walk.runStart + merged.size();
        if (newEnd > walk.tagEnd)
            return Result(ReplayGainStatus::NoRoom,
                          QStringLiteral("The frames take %1 bytes; the ID3v2 tag has room for %2.")
                              .arg(merged.size())
                              .arg(walk.tagEnd - walk.runStart));
        // Beyond the old frames only room is written over, and room follows the new ones,
        // so that a walk ends after them.
        const int64_t roomEnd = std::min(newEnd + 1, walk.tagEnd);
        if (roomEnd > walk.roomStart) {
            QByteArray room(qsizetype(roomEnd - walk.roomStart), '\0');
            file.seek(walk.roomStart);
            if (file.read(room.data(), room.size()) != room.size())
                return Result(ReplayGainStatus::UnsupportedTag,
                              QStringLiteral("The ID3v2 tag could not be read to its end."));
            if (room.count('\0') != room.size())
                return Result(ReplayGainStatus::UnsupportedTag,
                              QStringLiteral("The room of the ID3v2 tag holds bytes other than zeros."));
        }
        QByteArray bytes = merged;
        if (walk.roomStart > newEnd)
            bytes.append(QByteArray(qsizetype(walk.roomStart - newEnd), '\0'));  // no old bytes stay behind
        file.writeAt(walk.runStart, bytes.constData(), bytes.size());
        file.flush();
        file.close();
    } catch (const FileError &error) {
        return Result(ReplayGainStatus::IoError, error.text());
    }
    return {};
}

ReplayGainTagLayout ReadReplayGainFrames(const QString &path)
{
    ReplayGainTagLayout layout;
    try {
        File file = File::open(path, Access::Read, Share::DenyWrite);
        const Walk walk = WalkTag(file);
        file.close();
        layout.Status = walk.status;
        layout.Reason = walk.reason;
        if (walk.status != ReplayGainStatus::Done)
            return layout;
        layout.TagEnd = walk.tagEnd;
        layout.RunStart = walk.runStart;
        layout.RoomStart = walk.roomStart;
        for (const Frame &frame : walk.run)
            layout.Run.append(frame.text);
    } catch (const FileError &error) {
        layout.Status = ReplayGainStatus::IoError;
        layout.Reason = error.text();
    }
    return layout;
}
