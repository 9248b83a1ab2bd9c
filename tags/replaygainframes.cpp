/*
 * Finds the trailing run of REPLAYGAIN_ frames in an ID3v2.3 tag and rewrites it without changing
 * the tag's size. WalkTag checks the tag header, visits the frames and returns a Walk with the
 * run's frames and the file offsets of run, room and tag end. Reading copies that into a layout;
 * writing renders its texts first, then walks, merges old and new frames in memory, checks the
 * space and writes once. Refusals travel as a status with a reason, file errors as FileError up to
 * the two public functions, which turn them into IoError.
 */
#include "replaygainframes.h"

#include "file.h"
#include "id3v2frames.h"

#include <algorithm>
#include <optional>

using platform::Access;
using platform::File;
using platform::FileError;
using platform::Share;

namespace {

// The tag header and a frame header are both 10 bytes long, so one constant serves for both.
constexpr int64_t HeaderSize = 10;
// The most body bytes of a REPLAYGAIN_ frame: its description and a number are a few
// dozen bytes, so that a larger frame is none that a ReplayGain tool wrote.
constexpr int64_t MaxReplayGainBody = 4096;
// The most bytes of the whole run of them.
constexpr int64_t MaxRunBytes = 64 * 1024;
// The largest body that a frame header's 32-bit size can give.
constexpr int64_t MaxFrameBody = 0xFFFFFFFFLL;
constexpr char Prefix[] = "REPLAYGAIN_";

// Whether `a` and `b` are the same text, ASCII letters compared in any case.
bool SameDescription(const QString &a, const QString &b)
{
    // Equal lengths also keep b.at(i) within range in the loop below.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        // Folds a to z alone ('a', 97, becomes 65), so accented letters must match exactly.
        const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
        if (upper(x) != upper(y))
            return false;
    }
    return true;
}

bool IsReplayGainDescription(const QString &description)
{
    // sizeof counts the closing zero of the array: 12 - 1 = 11 characters.
    const qsizetype n = qsizetype(sizeof Prefix - 1);
    return description.size() >= n && SameDescription(description.left(n), QLatin1String(Prefix));
}

// A REPLAYGAIN_ frame as the walk finds it.
struct Frame {
    // Counted from the start of the file, which is also the start of the tag.
    int64_t offset = 0;
    TxxxText text;     // its description and value
    QByteArray bytes;  // header and body
};

// The offsets and the run have meaning while status is Done; a refusal leaves them at zero or
// empty.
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

// Reads the tag header and walks the frame headers up to the room or the tag's end,
// reading only the bodies of TXXX frames (up to MaxReplayGainBody bytes). Raises
// FileError.
Walk WalkTag(File &file)
{
    const int64_t fileSize = file.size();
    char head[HeaderSize];
    file.seek(0);
    const bool full = file.read(head, HeaderSize) == HeaderSize;
    const std::optional<id3v2::TagHeader> header =
        full ? id3v2::parseTagHeader(QByteArrayView(head, HeaderSize)) : std::nullopt;
    if (!full || QByteArrayView(head, 3) != QByteArrayView("ID3"))
        return Refused(ReplayGainStatus::NoTag, QStringLiteral("The file does not begin with an ID3v2 tag."));
    // Taken from the raw bytes, so that the message can name the version even when there is no
    // parsed header.
    const uint8_t major = uint8_t(head[3]), revision = uint8_t(head[4]), flags = uint8_t(head[5]);
    if (!header || major != 3 || revision != 0)
        return Unsupported(QStringLiteral("The ID3v2 tag is version 2.%1.%2, not 2.3.0.").arg(major).arg(revision));
    if (flags != 0)
        return Unsupported(QStringLiteral("The ID3v2 tag has header flags set (%1).")
                               .arg(flags, 2, 16, QLatin1Char('0')));
    if (!header->synchsafeSize)
        return Unsupported(QStringLiteral("The ID3v2 tag's size is not a synchsafe number."));
    Walk walk;
    walk.tagEnd = header->tagSize();
    // Checked before the walk, so that no frame is looked for beyond the file's end.
    if (walk.tagEnd > fileSize)
        return Unsupported(QStringLiteral("The ID3v2 tag runs past the end of the file."));

    const QString shortFile = QStringLiteral("The file ends within its ID3v2 tag.");
    id3v2::FileTagReader tag(file, walk.tagEnd);
    int64_t runBytes = 0;
    // Returns the reason to refuse the tag, or an empty text to let the frame pass. It gathers the
    // run in walk.run as it goes.
    const auto visit = [&](const id3v2::FrameHeader &frame) -> QString {
        const int64_t at = frame.offset;
        const int64_t body = frame.bodySize;
        bool replayGain = false;
        if (frame.id == "TXXX" && body > 0) {
            // Compression, encryption and grouping put other bytes where the text would be.
            if (frame.formatFlags & 0xE0)
                return QStringLiteral("The TXXX frame at byte %1 is compressed, encrypted or grouped.").arg(at);
            // The first 4096 bytes are enough to recognise the description, so an oversized
            // REPLAYGAIN_ frame is refused while another large TXXX frame may pass.
            const QByteArray bytes = tag.read(at + HeaderSize, std::min(body, MaxReplayGainBody));
            if (bytes.isEmpty())
                return shortFile;
            qsizetype textAt = 1;
            const uint8_t encoding = uint8_t(bytes[0]);
            // An encoding byte above 3 gives an empty description, which cannot match the prefix.
            // readText moves textAt past the description, and the reading of the value below
            // relies on that.
            const QString description = encoding <= 3 ? id3v2::readText(bytes, encoding, textAt) : QString();
            replayGain = IsReplayGainDescription(description);
            if (replayGain) {
                if (body > MaxReplayGainBody)
                    return QStringLiteral("The %1 frame at byte %2 is larger than %3 bytes.")
                        .arg(description.left(64))
                        .arg(at)
                        .arg(MaxReplayGainBody);
                runBytes += HeaderSize + body;
                if (runBytes > MaxRunBytes)
                    return QStringLiteral("The REPLAYGAIN_ frames take more than %1 bytes.").arg(MaxRunBytes);
                Frame found;
                found.offset = at;
                found.text.Description = description;
                found.text.Value = id3v2::readText(bytes, encoding, textAt);
                // The body is complete here, because larger ones were refused above. Keeping the
                // header as read lets an unchanged frame go back with its own flags.
                found.bytes = tag.read(at, HeaderSize) + bytes;
                walk.run.append(found);
            }
        }
        // The run is rewritten as one block from its first frame to the room, so a foreign frame
        // after a REPLAYGAIN_ frame would be overwritten. Refusing it keeps the run contiguous.
        if (!replayGain && !walk.run.isEmpty())
            return QStringLiteral("The %1 frame at byte %2 is not among the last frames of the tag.")
                .arg(walk.run.front().text.Description.left(64))
                .arg(walk.run.front().offset);
        return {};
    };
    const id3v2::FrameWalk frames = id3v2::walkFrames(tag, *header, visit);
    if (!frames.ok())
        return Unsupported(frames.error);
    walk.roomStart = frames.framesEnd;
    // Without a run, new frames start where the room starts, directly after the last frame.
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
        // Searches backwards, so that the later of two equal descriptions is found first.
        for (qsizetype i = texts.size() - 1; i >= 0; --i) {
            if (SameDescription(texts[i].Description, description))
                return i;
        }
        return -1;
    };
    // Descriptions already dealt with, from the old run and the given texts alike; this is what
    // drops duplicates.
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
        // rendered runs parallel to texts, so an index into one fits the other.
        out += given >= 0 ? rendered[given] : frame.bytes;
    }
    for (const TxxxText &text : texts) {
        if (isDone(text.Description))
            continue;
        done.append(text.Description);
        // The text itself is in the list, so givenFor cannot return -1 here. With TRACK_GAIN given
        // twice, the first turn writes the second one's frame and the second turn is skipped.
        out += rendered[givenFor(text.Description)];
    }
    return out;
}

}  // namespace

QByteArray RenderTxxxFrame(const TxxxText &text)
{
    const auto latin1 = [](const QString &s) {
        // A zero is refused because it marks the end of the description within the body.
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() != 0 && c.unicode() <= 0xFF; });
    };
    if (text.Description.isEmpty() || !latin1(text.Description) || !latin1(text.Value))
        return {};
    const QByteArray body = '\0' + text.Description.toLatin1() + '\0' + text.Value.toLatin1();
    // Must come before the cast to 32 bits, which would cut off a larger size.
    if (body.size() > MaxFrameBody)
        return {};
    const uint32_t size = uint32_t(body.size());
    QByteArray frame("TXXX", 4);
    // ID3v2.3 uses all 8 bits of the size bytes, unlike the synchsafe tag size.
    // "REPLAYGAIN_TRACK_GAIN" with "-6.52 dB" gives 1 + 21 + 1 + 8 = 31, written 00 00 00 1F.
    frame.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    frame.append('\0').append('\0');
    return frame + body;
}

ReplayGainWriteResult WriteReplayGainFrames(const QString &path, const QList<TxxxText> &texts)
{
    // Rendered before the file is opened, so a bad text is refused without touching it. One entry
    // goes in per text, in the same order, as MergedRun needs.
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
        // An exact fit is allowed: the tag's end then stops the walk and no zero byte is needed.
        if (newEnd > walk.tagEnd)
            return Result(ReplayGainStatus::NoRoom,
                          QStringLiteral("The frames take %1 bytes; the ID3v2 tag has room for %2.")
                              .arg(merged.size())
                              .arg(walk.tagEnd - walk.runStart));
        // Beyond the old frames only room is written over, and room follows the new ones,
        // so that a walk ends after them.
        const int64_t roomEnd = std::min(newEnd + 1, walk.tagEnd);
        // With the run at 1000, room from 1100 and 150 merged bytes, newEnd is 1150 and the 51
        // bytes from 1100 to 1150 must be zeros. With 60 merged bytes the new frames end inside
        // the old run and there is nothing to check.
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
        // In the case of 60 merged bytes, 40 zeros fill 1060 to 1099; otherwise a later walk would
        // meet remains of old frames there.
        if (walk.roomStart > newEnd)
            bytes.append(QByteArray(qsizetype(walk.roomStart - newEnd), '\0'));  // no old bytes stay behind
        file.writeAt(walk.runStart, bytes.constData(), bytes.size());
        file.flush();
        file.close();
    } catch (const FileError &error) {
        return Result(ReplayGainStatus::IoError, error.text());
    }
    // A default result has the status Done and no reason, which is what written() tests.
    return {};
}

ReplayGainTagLayout ReadReplayGainFrames(const QString &path)
{
    ReplayGainTagLayout layout;
    try {
        File file = File::open(path, Access::Read, Share::DenyWrite);
        const Walk walk = WalkTag(file);
        file.close();
        // Status and reason are copied before the test, so a refusal is reported with the offsets
        // still 0 and the run empty.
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
