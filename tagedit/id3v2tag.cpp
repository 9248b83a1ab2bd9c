#include "id3v2tag.h"

#include "genres.h"
#include "id3v2frames.h"
#include "taglibstream.h"

#include <QFile>

#include <taglib/commentsframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <cstring>
#include <functional>
#include <limits>

using platform::File;
using platform::FileError;

namespace tagedit {
namespace {

constexpr int HeaderSize = 10;

// True when `header` is a plausible ID3v2 header: "ID3", a version TagLib reads, and a
// size in synchsafe bytes.
bool validHeader(const char *header)
{
    if (std::memcmp(header, "ID3", 3) != 0)
        return false;
    const auto byte = [header](int i) { return uint8_t(header[i]); };
    if (byte(3) < 2 || byte(3) > 4 || byte(4) == 0xFF)
        return false;
    for (int i = 6; i < HeaderSize; ++i) {
        if (byte(i) >= 0x80)
            return false;
    }
    return true;
}

// Leaves the file at its start when it goes, where a fresh open leaves it: the ID3v1
// operations look for the marker of a file shorter than a tag there.
struct BackToStart {
    File &file;
    ~BackToStart()
    {
        try {
            file.seek(0);
        } catch (const FileError &) {
        }
    }
};

// Runs `use` on the ID3v2 tag that `file` begins with, and the number of bytes it takes;
// false (and `use` not run) when the file has none.
bool withTag(File &file, const std::function<void(TagLib::ID3v2::Tag &, int64_t)> &use)
{
    const BackToStart backToStart{file};
    char header[HeaderSize];
    file.seek(0);
    if (file.read(header, HeaderSize) != HeaderSize || !validHeader(header))
        return false;
    // TagLib reads through the caller's open file (under the caller's lock) and never
    // writes it; a read error is raised once TagLib has returned. A tag is read whole,
    // whatever its size.
    TagLibStream stream(file, QFile::encodeName(file.path()), std::numeric_limits<int64_t>::max());
    TagLib::MPEG::File mpeg(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    stream.raiseReadError();
    if (!mpeg.isValid() || !mpeg.hasID3v2Tag())
        return false;
    TagLib::ID3v2::Tag &tag = *mpeg.ID3v2Tag();
    const int64_t size = tag.header()->completeTagSize();
    if (size < HeaderSize || size > file.size())
        return false;
    use(tag, size);
    stream.raiseReadError();
    return true;
}

QString toQString(const TagLib::String &text)
{
    return QString::fromStdString(text.to8Bit(true));
}

// The comment the editor edits: the first COMM frame without description (other comment
// frames hold what programs store for themselves).
TagLib::ID3v2::CommentsFrame *plainComment(const TagLib::ID3v2::Tag &tag)
{
    for (TagLib::ID3v2::Frame *frame : tag.frameList("COMM")) {
        auto *comment = dynamic_cast<TagLib::ID3v2::CommentsFrame *>(frame);
        if (comment && comment->description().isEmpty())
            return comment;
    }
    return nullptr;
}

QString frameText(const TagLib::ID3v2::Tag &tag, const char *id)
{
    const TagLib::ID3v2::FrameList &frames = tag.frameList(id);
    return frames.isEmpty() ? QString() : toQString(frames.front()->toString());
}

// The first genre of the TCON frame (TagLib has already turned a 2.3 "(17)" into "17").
QString firstGenre(const TagLib::ID3v2::Tag &tag)
{
    const TagLib::ID3v2::FrameList &frames = tag.frameList("TCON");
    if (frames.isEmpty())
        return {};
    auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frames.front());
    if (!text)
        return {};
    for (const TagLib::String &genre : text->fieldList()) {
        if (!genre.isEmpty())
            return toQString(genre);
    }
    return {};
}

// The six fields in the order the editor shows them, which is also the order in which
// frames that fields add are written.
enum Field { Title, Artist, Album, Year, Comment, Genre, FieldCount };

// The frame that holds `field` in a tag of `major` version.
QByteArray fieldFrameId(int field, int major)
{
    static const char *const ids[FieldCount][3] = {
        {"TT2", "TIT2", "TIT2"}, {"TP1", "TPE1", "TPE1"}, {"TAL", "TALB", "TALB"},
        {"TYE", "TYER", "TDRC"}, {"COM", "COMM", "COMM"}, {"TCO", "TCON", "TCON"},
    };
    return QByteArray(ids[field][major - 2]);
}

QString fieldValue(const TagFields &fields, int field)
{
    switch (field) {
    case Title: return fields.title;
    case Artist: return fields.artist;
    case Album: return fields.album;
    case Year: return fields.year;
    case Comment: return fields.comment;
    default:
        return fields.genre >= 0 && fields.genre < GenreCount ? QLatin1String(GenreNames[size_t(fields.genre)])
                                                              : QString();
    }
}

// A frame of the old tag, with its bytes as they are.
struct OldFrame {
    id3v2::FrameHeader header;
    QByteArray bytes;                   // header and body
    std::optional<QByteArray> content;  // nothing when compressed or encrypted
};

// Whether the frame says it must not be changed (the read-only status flag).
bool readOnly(const id3v2::FrameHeader &frame, int major)
{
    return major == 3 ? frame.statusFlags & 0x20 : major == 4 ? frame.statusFlags & 0x10 : false;
}

// The encoding of a changed field's frame: that of the frame it replaces, whose content
// is `old` with its first text at `textAt` (a UTF-16 one keeps its byte order), where the
// text fits it and the version knows it; else ISO-8859-1 where the text fits, else UTF-16
// with a byte order mark (2.2, 2.3) or UTF-8 (2.4).
uint8_t chooseEncoding(const QString &text, int major, const std::optional<QByteArray> &old, qsizetype textAt,
                       bool &bigEndian)
{
    bigEndian = false;
    if (old && !old->isEmpty()) {
        const uint8_t encoding = uint8_t(old->at(0));
        if (encoding == id3v2::Latin1 && id3v2::fitsLatin1(text))
            return encoding;
        if (encoding == id3v2::Utf16) {
            id3v2::readText(*old, encoding, textAt, &bigEndian);
            return encoding;
        }
        if (major == 4 && (encoding == id3v2::Utf16Be || encoding == id3v2::Utf8))
            return encoding;
    }
    if (id3v2::fitsLatin1(text))
        return id3v2::Latin1;
    return major == 4 ? id3v2::Utf8 : id3v2::Utf16;
}

// Whether `content` is that of a comment frame without description.
bool plainCommentContent(const QByteArray &content)
{
    if (content.size() < 4 || uint8_t(content[0]) > id3v2::Utf8)
        return false;
    qsizetype at = 4;
    return id3v2::readText(content, uint8_t(content[0]), at).isEmpty();
}

// Whether `frame` is a REPLAYGAIN_ TXXX frame (TXX in 2.2).
bool replayGainFrame(const OldFrame &frame, int major)
{
    if (frame.header.id != (major == 2 ? "TXX" : "TXXX") || !frame.content || frame.content->isEmpty()
        || uint8_t(frame.content->at(0)) > id3v2::Utf8)
        return false;
    qsizetype at = 1;
    return id3v2::readText(*frame.content, uint8_t(frame.content->at(0)), at)
        .startsWith(QLatin1String("REPLAYGAIN_"), Qt::CaseInsensitive);
}

// The new tag, or why there is none. `bytes` is the whole old tag.
Id3v2Update rewriteFrames(const QByteArray &bytes, const id3v2::TagHeader &header, const QList<int> &changed,
                          const TagFields &now)
{
    Id3v2Update update;
    update.oldSize = header.tagSize();
    update.version = header.major;
    update.changed = true;
    const int major = header.major;
    const auto refuse = [&update](const QString &reason) {
        update.refusal = reason;
        return update;
    };
    if (header.unknownFlags())
        return refuse(QStringLiteral("The ID3v2.%1 tag has header flags that are not known (%2).")
                          .arg(major)
                          .arg(header.flags, 2, 16, QLatin1Char('0')));
    id3v2::BytesTagReader reader(bytes);
    const id3v2::FrameWalk walk = id3v2::walkFrames(reader, header);
    if (!walk.ok())
        return refuse(walk.error);
    // The extended header's checksum covers the frames, which change.
    if (header.extendedHeader()) {
        const bool crc = major == 3 ? uint8_t(bytes[14]) & 0x80 : walk.framesStart > 15 && (uint8_t(bytes[15]) & 0x20);
        if (crc)
            return refuse(QStringLiteral("The ID3v2 tag's extended header holds a checksum of its frames."));
    }
    const QByteArray padding = bytes.mid(qsizetype(walk.framesEnd), qsizetype(header.framesLimit() - walk.framesEnd));
    if (padding.count('\0') != padding.size())
        return refuse(QStringLiteral("The padding of the ID3v2 tag holds bytes other than zeros at byte %1.")
                          .arg(walk.framesEnd));
    if (header.hasFooter() && bytes.mid(qsizetype(header.framesLimit()), 3) != "3DI")
        return refuse(QStringLiteral("The ID3v2.4 tag has no footer where its header says."));

    QList<OldFrame> frames;
    for (const id3v2::FrameHeader &frame : walk.frames) {
        OldFrame old;
        old.header = frame;
        old.bytes = bytes.mid(qsizetype(frame.offset), qsizetype(frame.end() - frame.offset));
        old.content = id3v2::frameContent(old.bytes, frame, major);
        frames.append(old);
    }

    // The frames that hold each changed field; those that the change replaces or removes
    // must be readable and not marked read-only.
    QList<QList<int>> matches(FieldCount);
    for (const int field : changed) {
        const QByteArray id = fieldFrameId(field, major);
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const OldFrame &frame = frames[i];
            if (frame.header.id != id)
                continue;
            const QString where = QStringLiteral("%1 frame at byte %2").arg(QString::fromLatin1(id)).arg(frame.header.offset);
            if (!frame.content)
                return refuse(QStringLiteral("The %1 is compressed or encrypted.").arg(where));
            if (field == Comment && !plainCommentContent(*frame.content))
                continue;
            if (readOnly(frame.header, major))
                return refuse(QStringLiteral("The %1 is marked read-only.").arg(where));
            matches[field].append(int(i));
        }
    }

    // The new frame of each changed field with a value.
    QList<QByteArray> rendered(FieldCount);
    for (const int field : changed) {
        const QString text = fieldValue(now, field);
        if (text.isEmpty())
            continue;
        const std::optional<QByteArray> old =
            matches[field].isEmpty() ? std::nullopt : frames[matches[field].front()].content;
        const bool comment = field == Comment;
        bool bigEndian = false;
        const uint8_t encoding = chooseEncoding(text, major, old, comment ? 4 : 1, bigEndian);
        QByteArray body(1, char(encoding));
        if (comment) {
            body += old && old->size() >= 4 ? old->mid(1, 3) : QByteArray("eng");
            body += id3v2::encodeText(QString(), encoding, bigEndian) + id3v2::textTerminator(encoding);
        }
        body += id3v2::encodeText(text, encoding, bigEndian);
        rendered[field] = id3v2::renderFrame(major, fieldFrameId(field, major), body, header.unsynchronised());
        if (rendered[field].isEmpty())
            return refuse(QStringLiteral("The text is too long for a frame."));
    }

    // The REPLAYGAIN_ frames at the end stay there: a frame that a field adds goes before them.
    qsizetype runStart = frames.size();
    while (runStart > 0 && replayGainFrame(frames[runStart - 1], major))
        --runStart;
    QByteArray added;
    for (const int field : changed) {
        if (matches[field].isEmpty())
            added += rendered[field];
    }
    QByteArray out;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (i == runStart)
            out += added;
        bool kept = true;
        for (const int field : changed) {
            if (matches[field].contains(int(i))) {
                // The first frame of the field takes the new text; the others go, so that
                // the field reads back as typed.
                if (matches[field].front() == i)
                    out += rendered[field];
                kept = false;
            }
        }
        if (kept)
            out += frames[i].bytes;
    }
    if (runStart == frames.size())
        out += added;
    if (out.isEmpty())
        return update;  // no frame left: the tag goes
    QString error;
    const std::optional<QByteArray> tag = id3v2::assembleTag(bytes, header, walk, out, error);
    if (!tag)
        return refuse(error);
    update.tag = *tag;
    return update;
}

}  // namespace

int genreIndexOf(const QString &genre)
{
    const QString name = genre.trimmed();
    bool numeric = false;
    const int code = name.toInt(&numeric);
    if (numeric) {
        if (code >= 0 && code <= 83)
            return code;
        if (code >= 85 && code <= GenreCount)
            return code - 1;
        return -1;
    }
    for (int i = 0; i < GenreCount; ++i) {
        if (name.compare(QLatin1String(GenreNames[size_t(i)]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString cutToWidth(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    int end = width;
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

std::optional<Id3v2Info> readId3v2(File &file)
{
    Id3v2Info info;
    const bool found = withTag(file, [&info](TagLib::ID3v2::Tag &tag, int64_t size) {
        info.version = int(tag.header()->majorVersion());
        info.size = size;
        info.fields.title = cutToWidth(frameText(tag, "TIT2"), TitleSlot.width);
        info.fields.artist = cutToWidth(frameText(tag, "TPE1"), ArtistSlot.width);
        info.fields.album = cutToWidth(frameText(tag, "TALB"), AlbumSlot.width);
        info.fields.year = cutToWidth(frameText(tag, "TDRC"), YearSlot.width);
        const TagLib::ID3v2::CommentsFrame *comment = plainComment(tag);
        info.fields.comment = comment ? cutToWidth(toQString(comment->text()), CommentSlot.width) : QString();
        info.fields.genre = genreIndexOf(firstGenre(tag));
    });
    if (!found)
        return std::nullopt;
    return info;
}

std::optional<Id3v2Update> updateId3v2(File &file, const TagFields &before, const TagFields &now)
{
    const BackToStart backToStart{file};
    char head[HeaderSize];
    file.seek(0);
    if (file.read(head, HeaderSize) != HeaderSize || !validHeader(head))
        return std::nullopt;
    const std::optional<id3v2::TagHeader> header = id3v2::parseTagHeader(QByteArrayView(head, HeaderSize));
    if (!header || header->tagSize() > file.size())
        return std::nullopt;
    QList<int> changed;
    for (int field = 0; field < FieldCount; ++field) {
        if (fieldValue(now, field) != fieldValue(before, field))
            changed.append(field);
    }
    if (changed.isEmpty()) {
        Id3v2Update update;
        update.oldSize = header->tagSize();
        update.version = header->major;
        return update;
    }
    QByteArray bytes(qsizetype(header->tagSize()), '\0');
    file.seek(0);
    if (file.read(bytes.data(), bytes.size()) != bytes.size())
        throw FileError(file.path(), QStringLiteral("Error reading file"), QStringLiteral("The file ends within its ID3v2 tag."));
    return rewriteFrames(bytes, *header, changed, now);
}

}  // namespace tagedit
