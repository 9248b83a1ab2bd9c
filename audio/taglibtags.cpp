/*
 * Gathers the texts and pictures of a container's tags by letting TagLib parse a file that is
 * already open. ReadTagLibTags rewinds the file and wraps it in a TagLibStream; Read picks the
 * TagLib class for the container and hands its tags to Finder or to the text helpers, which write
 * into one TagLibFinds. A text that is set is not replaced, so the order in which the tags are
 * visited decides which value wins. The result is all or nothing: after a failed read or an
 * exception it is empty.
 */
#include "taglibtags.h"

#include "taglibstream.h"

#include <taglib/aifffile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace audio {

namespace {

// A text as the program carries it: up to its first zero character, as the decoders'
// strings end there.
QString Text(const TagLib::String &text)
{
    QString out = QString::fromStdString(text.to8Bit(true));
    // For example "Rock", a zero and "Pop" give index 4 and leave "Rock"; a leading zero leaves an
    // empty text, which counts as absent.
    if (const qsizetype zero = out.indexOf(QChar(0)); zero >= 0)
        out.truncate(zero);
    return out;
}

// Sets a field only while it is empty, so the order of calls for a field is its order of
// preference. An empty text leaves the field open for the next source, so callers need not test
// what they found.
void Fill(QString &field, const QString &text)
{
    if (field.isEmpty())
        field = text;
}

// The common names of TagLib's property map.
void FromProperties(const TagLib::PropertyMap &map, InputTags &texts)
{
    // One key may hold several values; empty ones are passed over, so "" followed by "Live" gives
    // "Live". An absent key gives an empty text.
    const auto first = [&map](const char *key) {
        const auto it = map.find(key);
        if (it != map.end())
            for (const TagLib::String &value : it->second)
                if (const QString text = Text(value); !text.isEmpty())
                    return text;
        return QString();
    };
    Fill(texts.Title, first("TITLE"));
    Fill(texts.Artist, first("ARTIST"));
    Fill(texts.Album, first("ALBUM"));
    Fill(texts.Date, first("DATE"));
    Fill(texts.Comment, first("COMMENT"));
    Fill(texts.Comment, first("DESCRIPTION"));
    Fill(texts.Genre, first("GENRE"));
    Fill(texts.TrackNumber, first("TRACKNUMBER"));
}

// A WAVE file's INFO list by its items; the track as ffmpeg writes it (IPRT) and as
// others do (ITRK).
void FromInfo(const TagLib::RIFF::Info::Tag &info, InputTags &texts)
{
    const auto item = [&info](const char *id) { return Text(info.fieldText(id)); };
    Fill(texts.Title, item("INAM"));
    Fill(texts.Artist, item("IART"));
    Fill(texts.Album, item("IPRD"));
    Fill(texts.Date, item("ICRD"));
    Fill(texts.Comment, item("ICMT"));
    Fill(texts.Genre, item("IGNR"));
    Fill(texts.TrackNumber, item("IPRT"));
    Fill(texts.TrackNumber, item("ITRK"));
}

// Writes what the tags hold into a TagLibFinds that it only refers to, so that object must outlive
// it. The tag methods take the texts first, then pass the pictures to add in the tag's order. They
// return at once on a null tag, so callers may pass a lookup's result unchecked.
class Finder {
public:
    Finder(TagLibFinds &finds, bool withPictures) : finds_(finds), withPictures_(withPictures) {}

    // The QByteArray is a deep copy, so a picture outlives the TagLib object it came from. An
    // empty picture or one above MaxPictureBytes is dropped silently; one of exactly that size is
    // kept.
    void add(const TagLib::ByteVector &bytes, int type)
    {
        if (withPictures_ && bytes.size() > 0 && int64_t(bytes.size()) <= MaxPictureBytes)
            finds_.Pictures.push_back(HeldPicture{QByteArray(bytes.data(), qsizetype(bytes.size())), type});
    }

    void id3v2(const TagLib::ID3v2::Tag *tag)
    {
        if (!tag)
            return;
        FromProperties(tag->properties(), finds_.Texts);
        // The list holds base-class pointers: the cast reaches the picture's accessors and passes
        // over a frame that TagLib kept as another class.
        for (const TagLib::ID3v2::Frame *frame : tag->frameList("APIC"))
            if (const auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame))
                add(picture->picture(), int(picture->type()));
    }

    void xiph(TagLib::Ogg::XiphComment *comment)
    {
        if (!comment)
            return;
        FromProperties(comment->properties(), finds_.Texts);
        for (const TagLib::FLAC::Picture *picture : comment->pictureList())
            add(picture->data(), int(picture->type()));
    }

    void mp4(const TagLib::MP4::Tag *tag)
    {
        if (!tag)
            return;
        FromProperties(tag->properties(), finds_.Texts);
        // Cover art here states no picture type, so -1 is passed in its place.
        if (tag->contains("covr"))
            for (const TagLib::MP4::CoverArt &art : tag->item("covr").toCoverArtList())
                add(art.data(), -1);
    }

    void asf(const TagLib::ASF::Tag *tag)
    {
        if (!tag)
            return;
        FromProperties(tag->properties(), finds_.Texts);
        for (const TagLib::ASF::Attribute &attribute : tag->attribute("WM/Picture")) {
            const TagLib::ASF::Picture picture = attribute.toPicture();
            if (picture.isValid())
                add(picture.picture(), int(picture.type()));
        }
    }

    // The front cover of an APEv2 tag: a binary item, its file name and a zero byte
    // before the picture's bytes.
    void ape(const TagLib::APE::Tag *tag)
    {
        if (!tag)
            return;
        FromProperties(tag->properties(), finds_.Texts);
        for (const auto &[key, item] : tag->itemListMap())
            if (key.upper() == "COVER ART (FRONT)" && item.type() == TagLib::APE::Item::Binary) {
                const TagLib::ByteVector value = item.binaryData();
                // With "a.jpg" in front, the zero is at 5 and the picture starts at 6. A value
                // without a zero gives -1 and is skipped; one that ends at its zero gives an empty
                // picture, which add drops.
                const int zero = value.find(TagLib::ByteVector(1, '\0'));
                if (zero >= 0)
                    add(value.mid(static_cast<unsigned int>(zero) + 1), FrontCover);
            }
    }

private:
    TagLibFinds &finds_;
    bool withPictures_;
};

// Tags belong to the TagLib file object of their case and end with it, so what is needed is copied
// out before the return. The caller passes as `texts` the same object that `find` fills, so both
// ways of writing share one order of preference. The false given to each constructor keeps TagLib
// from reading the audio properties.
void Read(TagLibStream &stream, Container kind, Finder &find, InputTags &texts)
{
    using namespace TagLib;
    switch (kind) {
    case Container::Wave: {
        RIFF::WAV::File file(&stream, false);
        if (file.isValid()) {
            if (file.hasInfoTag())
                FromInfo(*file.InfoTag(), texts);
            if (file.hasID3v2Tag())
                find.id3v2(file.ID3v2Tag());
        }
        return;
    }
    case Container::Aiff:
    case Container::Aifc: {
        RIFF::AIFF::File file(&stream, false);
        if (file.isValid() && file.hasID3v2Tag())
            find.id3v2(file.tag());
        return;
    }
    case Container::Flac: {
        FLAC::File file(&stream, ID3v2::FrameFactory::instance(), false);
        if (file.isValid()) {
            // Picture blocks are added before the pictures inside the Xiph comment, and that order
            // is kept in the finds.
            for (const FLAC::Picture *picture : file.pictureList())
                find.add(picture->data(), int(picture->type()));
            find.xiph(file.xiphComment());
            FromProperties(file.properties(), texts);  // ID3v2 and ID3v1 after it
        }
        return;
    }
    case Container::OggVorbis: {
        Ogg::Vorbis::File file(&stream, false);
        if (file.isValid())
            find.xiph(file.tag());
        return;
    }
    case Container::OggOpus: {
        Ogg::Opus::File file(&stream, false);
        if (file.isValid())
            find.xiph(file.tag());
        return;
    }
    case Container::Mp4: {
        MP4::File file(&stream, false);
        if (file.isValid())
            find.mp4(file.tag());
        return;
    }
    case Container::MpegAudio: {
        MPEG::File file(&stream, ID3v2::FrameFactory::instance(), false);
        if (file.isValid()) {
            find.id3v2(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
            FromProperties(file.properties(), texts);  // APEv2 and ID3v1 after it
        }
        return;
    }
    case Container::Asf: {
        ASF::File file(&stream, false);
        if (file.isValid())
            find.asf(file.tag());
        return;
    }
    case Container::WavPack: {
        WavPack::File file(&stream, false);
        if (file.isValid()) {
            find.ape(file.hasAPETag() ? file.APETag() : nullptr);
            FromProperties(file.properties(), texts);  // ID3v1 after it
        }
        return;
    }
    case Container::TrueAudio: {
        TrueAudio::File file(&stream, ID3v2::FrameFactory::instance(), false);
        if (file.isValid()) {
            find.id3v2(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
            FromProperties(file.properties(), texts);  // ID3v1 after it
        }
        return;
    }
    case Container::None:
    case Container::Rf64:
    case Container::Wave64:
    case Container::Caf:
    case Container::Adts:
    case Container::Matroska:
    case Container::WebM:
    case Container::Avi:
    case Container::Ac3:
    case Container::Eac3:
        return;
    }
}

}  // namespace

// Must list the same containers as the working cases of Read: one missing here is never opened,
// one missing there yields empty finds.
bool TagLibReads(Container kind)
{
    switch (kind) {
    case Container::Wave:
    case Container::Aiff:
    case Container::Aifc:
    case Container::Flac:
    case Container::OggVorbis:
    case Container::OggOpus:
    case Container::Mp4:
    case Container::MpegAudio:
    case Container::Asf:
    case Container::WavPack:
    case Container::TrueAudio:
        return true;
    case Container::None:
    case Container::Rf64:
    case Container::Wave64:
    case Container::Caf:
    case Container::Adts:
    case Container::Matroska:
    case Container::WebM:
    case Container::Avi:
    case Container::Ac3:
    case Container::Eac3:
        break;
    }
    return false;
}

TagLibFinds ReadTagLibTags(platform::File &file, Container kind, bool withPictures)
{
    if (!TagLibReads(kind))
        return {};
    try {
        file.seek(0);
        TagLibFinds finds;
        TagLibStream stream(file);
        Finder find(finds, withPictures);
        Read(stream, kind, find, finds.Texts);
        // To TagLib a failed read looks like the end of the file, so it may have returned normally
        // with only part of the tags; the partial finds are discarded.
        if (stream.failed())
            return {};
        return finds;
    } catch (...) {
        // An error of the file before TagLib started, or no memory for what a tag claims.
        return {};
    }
}

}  // namespace audio
