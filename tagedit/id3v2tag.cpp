#include "id3v2tag.h"

#include "genres.h"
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
#include <vector>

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

// Runs `use` on the ID3v2 tag that `file` begins with, and the number of bytes it takes;
// false (and `use` not run) when the file has none.
bool withTag(File &file, const std::function<void(TagLib::ID3v2::Tag &, int64_t)> &use)
{
    // The file is left at its start, where a fresh open leaves it: the ID3v1 operations
    // look for the marker of a file shorter than a tag there.
    struct BackToStart {
        File &file;
        ~BackToStart()
        {
            try {
                file.seek(0);
            } catch (const FileError &) {
            }
        }
    } backToStart{file};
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

TagLib::String toTagLib(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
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

// Sets the text of the first frame `id`, adding one when there is none; an empty text
// removes the frames `id`. A new frame starts as Latin-1, which TagLib widens on
// rendering when the text needs it (UTF-16 in 2.3, UTF-8 in 2.4).
void setTextFrame(TagLib::ID3v2::Tag &tag, const char *id, const QString &text)
{
    if (text.isEmpty()) {
        tag.removeFrames(id);
        return;
    }
    const TagLib::ID3v2::FrameList &frames = tag.frameList(id);
    if (!frames.isEmpty()) {
        frames.front()->setText(toTagLib(text));
        return;
    }
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
    frame->setText(toTagLib(text));
    tag.addFrame(frame);
}

void setComment(TagLib::ID3v2::Tag &tag, const QString &text)
{
    TagLib::ID3v2::CommentsFrame *comment = plainComment(tag);
    if (text.isEmpty()) {
        if (comment)
            tag.removeFrame(comment);
        return;
    }
    if (!comment) {
        comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
        comment->setLanguage("eng");
        tag.addFrame(comment);
    }
    comment->setText(toTagLib(text));
}

// TagLib keeps the year of a 2.3 tag (TYER, with TDAT and TIME) as a 2.4 TDRC while the
// tag is in memory, and writes a TDRC of fewer than four characters back as nothing. A
// 2.3 tag therefore gets its TYER frame as such, which TagLib writes as it is.
void setYear(TagLib::ID3v2::Tag &tag, const QString &year, int version)
{
    if (version == 4) {
        setTextFrame(tag, "TDRC", year);
        return;
    }
    tag.removeFrames("TDRC");
    setTextFrame(tag, "TYER", year);
}

// Puts the TXXX frames whose descriptions begin with "REPLAYGAIN_" (in any letter case)
// after every other frame, in their order: a frame that a field adds would otherwise come
// after them, and the program's ReplayGain writer (tags/replaygainframes.h) sets them only
// as the last frames of the tag.
void keepReplayGainLast(TagLib::ID3v2::Tag &tag)
{
    std::vector<TagLib::ID3v2::Frame *> replayGain;
    for (TagLib::ID3v2::Frame *frame : tag.frameList("TXXX")) {
        const auto *text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
        if (text && text->description().upper().startsWith("REPLAYGAIN_"))
            replayGain.push_back(frame);
    }
    for (TagLib::ID3v2::Frame *frame : replayGain) {
        tag.removeFrame(frame, false);
        tag.addFrame(frame);
    }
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
    Id3v2Update update;
    const bool found = withTag(file, [&](TagLib::ID3v2::Tag &tag, int64_t size) {
        update.oldSize = size;
        update.version = tag.header()->majorVersion() == 4 ? 4 : 3;
        if (now.title != before.title)
            setTextFrame(tag, "TIT2", now.title);
        if (now.artist != before.artist)
            setTextFrame(tag, "TPE1", now.artist);
        if (now.album != before.album)
            setTextFrame(tag, "TALB", now.album);
        if (now.year != before.year)
            setYear(tag, now.year, update.version);
        if (now.comment != before.comment)
            setComment(tag, now.comment);
        if (now.genre != before.genre) {
            const bool named = now.genre >= 0 && now.genre < GenreCount;
            setTextFrame(tag, "TCON", named ? QLatin1String(GenreNames[size_t(now.genre)]) : QString());
        }
        if (tag.frameList().isEmpty())
            return;
        keepReplayGainLast(tag);
        const TagLib::ByteVector bytes = tag.render(update.version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3);
        update.tag = QByteArray(bytes.data(), int(bytes.size()));
    });
    if (!found)
        return std::nullopt;
    return update;
}

}  // namespace tagedit
