// Fuzz target: the tag sources beyond the decoders' own texts. The input goes
//   - through the picture header reader, as a picture;
//   - through TagLib on our stream over the open file (taglibtags.h), as the container the
//     gate names, or, when the gate names none, as the container that the last byte picks
//     (so that TagLib's parsers also meet bytes that the gate keeps from them);
//   - through the picture choice, with the pictures TagLib found and, beside the file, a
//     cover.jpg that holds the input itself;
//   - through the audio reader's tags (texts, pictures, Matroska attachments) when the
//     gate names a container that TagLib does not read.
// The seeds are pictures and recordings that carry pictures and texts, written by the
// tools that write them for users (ffmpeg, flac, metaflac, lame, oggenc, vorbiscomment,
// opusenc) and an APEv2 tag written here. The system's TagLib carries no coverage, so the
// fuzzer is guided by this project's code alone; built against a TagLib compiled with
// -fsanitize=fuzzer-no-link,address (through PKG_CONFIG_PATH) it explores TagLib too.
#include "audioreader.h"
#include "containergate.h"
#include "file.h"
#include "fuzzsupport.h"
#include "pictureheader.h"
#include "picturechoice.h"
#include "taglibtags.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <iterator>

namespace {

QByteArray ReadWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteWhole(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(out.write(bytes) == bytes.size());
}

// The folder where the seeds are made, apart from the folder of the inputs.
QString SeedFolder()
{
    static const QString folder = [] {
        const QString path = fuzz::ScratchFolder() + QStringLiteral("/seeds");
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

bool Run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    const bool ran = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                     && process.exitCode() == 0;
    if (!ran)
        std::fprintf(stderr, "cannot write a seed: %s %s\n", qPrintable(program), qPrintable(args.join(' ')));
    return ran;
}

QByteArray Be32(uint32_t v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16 & 0xff) + char(v >> 8 & 0xff) + char(v & 0xff);
}

// An APEv2 tag (items and footer) with a title and the front cover item: the picture's
// name, a zero byte, its bytes.
QByteArray ApeTag(const QByteArray &picture)
{
    QByteArray items;
    const auto item = [&items](const QByteArray &key, const QByteArray &value, uint32_t flags) {
        fuzz::appendLe32(items, uint32_t(value.size()));
        fuzz::appendLe32(items, flags);
        items += key + '\0' + value;
    };
    item("Title", "Seed", 0);
    item("Cover Art (Front)", QByteArray("cover.jpg") + '\0' + picture, 1 << 1);
    QByteArray tag = items + "APETAGEX";
    fuzz::appendLe32(tag, 2000);
    fuzz::appendLe32(tag, uint32_t(items.size() + 32));
    fuzz::appendLe32(tag, 2);
    fuzz::appendLe32(tag, 0);
    return tag + QByteArray(8, '\0');
}

std::vector<QByteArray> Seeds()
{
    std::vector<QByteArray> seeds;
    const QString folder = SeedFolder();
    const auto path = [&folder](const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    const QStringList ffmpeg{"-v", "error", "-y"};
    const QStringList tone{"-f", "lavfi", "-i", "sine=f=440:r=8000:d=0.2"};

    // Small pictures of each kind, and one that is not carried.
    for (const char *name : {"p.jpg", "p.png", "p.gif", "p.bmp"})
        if (Run("ffmpeg", ffmpeg + QStringList{"-f", "lavfi", "-i", "testsrc=s=32x24,format=rgb24", "-frames:v", "1",
                                                path(name)}))
            seeds.push_back(ReadWhole(path(name)));
    const QByteArray jpeg = ReadWhole(path("p.jpg"));
    if (!Run("ffmpeg", ffmpeg + tone + QStringList{path("tone.wav")}))
        return seeds;

    struct Seed {
        const char *Name;
        QList<QStringList> Commands;  // program and arguments, run in turn
    };
    const QStringList withJpeg{"-i", path("p.jpg"), "-map", "0", "-map", "1", "-c:v", "copy", "-disposition:v",
                               "attached_pic"};
    const QStringList texts{"-metadata", "title=Seed", "-metadata", "track=5", "-metadata", "comment=Notes"};
    const QByteArray block = Be32(3) + Be32(10) + "image/jpeg" + Be32(0) + Be32(32) + Be32(24) + Be32(24) + Be32(0)
                             + Be32(uint32_t(jpeg.size())) + jpeg;
    const Seed recordings[] = {
        {"s.wav", {QStringList{"ffmpeg"} + ffmpeg + QStringList{"-i", path("tone.wav")} + texts + QStringList{path("s.wav")}}},
        {"s.flac",
         {{"flac", "-s", "-f", "-T", "DESCRIPTION=Described", path("tone.wav"), "-o", path("s.flac")},
          {"metaflac", "--import-picture-from=3||||" + path("p.jpg"), path("s.flac")},
          {"metaflac", "--import-picture-from=0||||" + path("p.png"), path("s.flac")}}},
        {"s.mp3", {{"lame", "--quiet", "--tt", "Seed", "--tn", "3/9", "--ti", path("p.jpg"), path("tone.wav"),
                    path("s.mp3")}}},
        {"s.m4a", {QStringList{"ffmpeg"} + ffmpeg + QStringList{"-i", path("tone.wav")} + withJpeg + texts
                   + QStringList{"-c:a", "aac", path("s.m4a")}}},
        {"s.aiff", {QStringList{"ffmpeg"} + ffmpeg + QStringList{"-i", path("tone.wav")} + withJpeg + texts
                    + QStringList{"-c:a", "pcm_s16be", "-write_id3v2", "1", path("s.aiff")}}},
        {"s.opus", {{"opusenc", "--quiet", "--title", "Seed", "--picture", path("p.jpg"), path("tone.wav"),
                     path("s.opus")}}},
        {"s.ogg",
         {{"oggenc", "-Q", "-o", path("s.ogg"), path("tone.wav")},
          {"vorbiscomment", "-a", "-t", "METADATA_BLOCK_PICTURE=" + QString::fromLatin1(block.toBase64()), "-t",
           "DESCRIPTION=Described", path("s.ogg")}}},
        {"s.wma", {QStringList{"ffmpeg"} + ffmpeg + QStringList{"-i", path("tone.wav")} + texts
                   + QStringList{"-c:a", "wmav2", path("s.wma")}}},
        {"s.tta", {QStringList{"ffmpeg"} + ffmpeg + QStringList{"-i", path("tone.wav")} + texts + QStringList{path("s.tta")}}},
        {"s.wv", {QStringList{"ffmpeg"} + ffmpeg + QStringList{"-i", path("tone.wav"), "-c:a", "wavpack", "-fflags", "+bitexact",
                                                    "-map_metadata", "-1", path("s.wv")}}},
        {"s.mka", {QStringList{"ffmpeg"} + ffmpeg + QStringList{"-i", path("tone.wav"), "-attach", path("p.jpg"),
                                                     "-metadata:s:t", "mimetype=image/jpeg", "-metadata:s:t",
                                                     "filename=cover.jpg", "-c:a", "flac", path("s.mka")}}},
    };
    for (const Seed &seed : recordings) {
        bool made = true;
        for (const QStringList &command : seed.Commands)
            made = made && Run(command.first(), command.mid(1));
        if (!made)
            continue;
        QByteArray file = ReadWhole(path(seed.Name));
        if (QByteArray(seed.Name) == "s.wv")
            file += ApeTag(jpeg);
        seeds.push_back(file);
    }
    return seeds;
}

// TagLib's containers, for bytes that the gate does not know.
const audio::Container TagLibContainers[] = {
    audio::Container::Wave,      audio::Container::Aiff,      audio::Container::Aifc,
    audio::Container::Flac,      audio::Container::OggVorbis, audio::Container::OggOpus,
    audio::Container::Mp4,       audio::Container::MpegAudio, audio::Container::Asf,
    audio::Container::WavPack,   audio::Container::TrueAudio,
};

void CheckTexts(const InputTags &tags)
{
    for (const QString *text : {&tags.Title, &tags.Artist, &tags.Album, &tags.Date, &tags.Comment, &tags.Genre,
                                &tags.TrackNumber})
        FUZZ_CHECK(!text->contains(QChar(0)));
}

// A chosen picture is a JPEG, PNG or GIF file of at most the bound, named by its MIME type.
void CheckPicture(const TagPicture &picture)
{
    if (picture.isEmpty()) {
        FUZZ_CHECK(picture.From == TagPicture::Origin::None && picture.MimeType.isEmpty());
        return;
    }
    const PictureFormat format = ReadPictureHeader(picture.Bytes).Format;
    FUZZ_CHECK(format != PictureFormat::None);
    FUZZ_CHECK(picture.MimeType == PictureMimeType(format));
    FUZZ_CHECK(picture.Bytes.size() <= audio::MaxPictureBytes);
    FUZZ_CHECK(picture.Type == audio::FrontCover);
    FUZZ_CHECK((picture.From == TagPicture::Origin::BesideFile) == !picture.FileName.isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const char *folder = std::getenv("SORVANE_FUZZ_SEEDS"); folder && *folder)
        fuzz::WriteSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return -1;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // The picture header reader: the kind by the first bytes only, and a kind and size
    // that more bytes after the header never change (more bytes may complete a signature
    // that was cut short: "FF D8" and then "FF" is a JPEG).
    const PictureHeader header = ReadPictureHeader(bytes);
    FUZZ_CHECK(header.Format != PictureFormat::None || !header.hasSize());
    FUZZ_CHECK(header.hasSize() || (header.Width == 0 && header.Height == 0));
    const PictureHeader longer = ReadPictureHeader(bytes + QByteArray(16, '\xFF'));
    FUZZ_CHECK(header.Format == PictureFormat::None || longer.Format == header.Format);
    FUZZ_CHECK(size < 8 || longer.Format == header.Format);
    FUZZ_CHECK(!header.hasSize() || (longer.Width == header.Width && longer.Height == header.Height));
    FUZZ_CHECK(PictureMimeType(header.Format).isEmpty() == (header.Format == PictureFormat::None));

    // The input as a recording, alone in its folder but for a cover.jpg that holds the
    // input itself.
    static const QString folder = [] {
        const QString path = fuzz::ScratchFolder() + QStringLiteral("/inputs");
        QDir().mkpath(path);
        return path;
    }();
    const QString path = folder + QStringLiteral("/take");
    WriteWhole(path, bytes);
    WriteWhole(folder + QStringLiteral("/cover.jpg"), bytes);

    audio::Container container = audio::SniffContainer(bytes);
    if (container == audio::Container::None && size > 0)
        container = TagLibContainers[data[size - 1] % std::size(TagLibContainers)];
    if (audio::TagLibReads(container)) {
        platform::File file = platform::File::open(path, platform::Access::Read, platform::Share::DenyNone);
        const audio::TagLibFinds finds = audio::ReadTagLibTags(file, container, true);
        CheckTexts(finds.Texts);
        FUZZ_CHECK(finds.Texts.Picture.isEmpty());
        bool carried = false;
        for (const audio::HeldPicture &held : finds.Pictures) {
            FUZZ_CHECK(!held.Bytes.isEmpty() && held.Bytes.size() <= audio::MaxPictureBytes);
            carried = carried || ReadPictureHeader(held.Bytes).Format != PictureFormat::None;
        }
        // The texts alone are the same.
        FUZZ_CHECK(audio::ReadTagLibTags(file, container, false).Texts.Title == finds.Texts.Title);

        const TagPicture picture = audio::ChoosePicture(finds.Pictures, path);
        CheckPicture(picture);
        if (carried)
            FUZZ_CHECK(picture.From == TagPicture::Origin::InFile);
        else if (header.Format != PictureFormat::None)
            FUZZ_CHECK(picture.From == TagPicture::Origin::BesideFile && picture.FileName == QStringLiteral("cover.jpg")
                       && picture.Bytes == bytes);
        else
            FUZZ_CHECK(picture.isEmpty());
    } else if (container != audio::Container::None) {
        const audio::AudioReader reader = audio::AudioReader::open(path, platform::Share::DenyNone);
        if (reader.isOpen()) {
            CheckTexts(reader.tags());
            CheckPicture(reader.tags().Picture);
        }
    }
    return 0;
}
