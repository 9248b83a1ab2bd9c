// The audio reader's tag sources beyond the decoders' own texts: the picture that goes
// with an input (its own, or a picture file beside it) and the texts that TagLib adds, on
// inputs made by real writers (flac, metaflac, ffmpeg, lame, oggenc, vorbiscomment,
// opusenc) from pictures that QImage draws; and the picture header reader.
#include "audioreader.h"
#include "pictureheader.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

using Origin = TagPicture::Origin;

// QtTest stores each cell of a data table by its metatype, so a type must be declared here, at
// global scope, before addColumn and QFETCH can use it as a column.
Q_DECLARE_METATYPE(PictureFormat)
Q_DECLARE_METATYPE(Origin)
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// The bytes come out the same whatever the host's byte order: 600 gives 00 00 02 58. FLAC picture
// blocks store their numbers this way round.
QByteArray be32(uint32_t v)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(v, bytes.data());
    return bytes;
}

// The counterpart for APEv2, whose numbers start with the lowest byte: 2000 gives d0 07 00 00.
QByteArray le32(uint32_t v)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(v, bytes.data());
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers rely on
// initTestCase() having checked that the drawn pictures were written.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `mode` is joined to WriteOnly: the default replaces what the file held, and Append keeps it and
// writes after it. A short write counts as a failure, because the count written must equal the
// size given.
bool writeAll(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::Truncate)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | mode) && file.write(bytes) == bytes.size();
}

// A picture as a FLAC picture block, which Ogg comments carry in METADATA_BLOCK_PICTURE
// (base64): type, MIME type, description, width, height, depth, colours, the bytes.
QByteArray pictureBlock(const QByteArray &picture, uint32_t type, const QByteArray &mime, uint32_t width,
                        uint32_t height)
{
    // The zero after the MIME type is the length of an empty description, so no description bytes
    // follow it. 24 is the colour depth, and the zero after it says that the picture has no
    // palette. Each length counts bytes: "image/jpeg" is preceded by 10.
    return be32(type) + be32(uint32_t(mime.size())) + mime + be32(0) + be32(width) + be32(height) + be32(24) + be32(0)
           + be32(uint32_t(picture.size())) + picture;
}

// An APEv2 tag (items and footer) of one binary item "Cover Art (Front)": the picture's
// file name, a zero byte, its bytes.
QByteArray apeTagWithCover(const QByteArray &picture)
{
    // The literal has to become a QByteArray first: adding '\0' to a bare literal would move a
    // pointer and append nothing.
    const QByteArray value = QByteArray("cover.jpg") + '\0' + picture;
    // The size is that of the value alone, without the key. The flags value 2 sets the item's
    // content type, held in bits 1 and 2, to binary; as text, the value would not be taken for a
    // picture.
    const QByteArray item = le32(uint32_t(value.size())) + le32(1 << 1) + "Cover Art (Front)" + '\0' + value;
    // The footer is 32 bytes: the 8 of the marker, four numbers and 8 reserved. The size field
    // counts items and footer: for a picture of n bytes the item is 4 + 4 + 18 + 10 + n = n + 36,
    // so the field holds n + 68. Then come the item count, 1, and flags of 0, which say that the
    // tag has no header.
    return item + "APETAGEX" + le32(2000) + le32(uint32_t(item.size()) + 32) + le32(1) + le32(0) + QByteArray(8, '\0');
}

// Empty texts keep their place between the bars, so a text in the wrong field shows as a
// difference: a title and a track alone read "Five||||||5". The picture is not part of it.
QString describe(const InputTags &t)
{
    return QStringList{t.Title, t.Artist, t.Album, t.Date, t.Comment, t.Genre, t.TrackNumber}.join(QLatin1Char('|'));
}

}  // namespace

// initTestCase() draws the pictures and writes the music once, and the rows build on these. A row
// holds command templates; its test takes a fresh folder, make() expands the templates and runs
// them to produce the input there, placeBeside() adds files next to it where the row asks for
// them, and then the reader is opened and its tags are compared. The files must be in place before
// the reader opens, since the search for a picture looks at the input's folder.
class TestPictures : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString pictures_;  // the drawn pictures, in a folder of their own
    QString wav_;       // the music that the writers are given
    // Counts the folders given out by freshFolder(). The test functions share it, so a folder name
    // is not used twice in a run.
    int rows_ = 0;

    QString picture(const QString &name) const { return pictures_ + QLatin1Char('/') + name; }

    // A new folder for one input, so that no other row's files lie beside it.
    QString freshFolder()
    {
        // Counting up before use makes the first folder "row1". The folders are siblings of the
        // pictures folder, so the drawn pictures do not lie beside an input.
        const QString folder = dir_.filePath(QStringLiteral("row%1").arg(++rows_));
        QDir().mkpath(folder);
        return folder;
    }

    // `arg` with {in} (the input), {wav} (the music), {pic:NAME} (a drawn picture) and
    // {block:NAME} (its picture block in base64, as a front cover) put in.
    QString expand(QString arg, const QString &in) const
    {
        // These two go in first, and the search for the other tokens then runs over the result,
        // paths included.
        arg.replace(QStringLiteral("{in}"), in).replace(QStringLiteral("{wav}"), wav_);
        // The first capture is the kind of token and the second is the name, which runs up to the
        // closing brace.
        static const QRegularExpression token(QStringLiteral("\\{(pic|block):([^}]+)\\}"));
        // Each replacement changes the length of the text, so the search starts again from the
        // beginning and does not reuse old offsets. It ends because neither a picture's path nor
        // base64 text contains such a token. "3||||{pic:front.jpg}" takes one pass and becomes
        // "3||||" and the full path.
        for (QRegularExpressionMatch m = token.match(arg); m.hasMatch(); m = token.match(arg)) {
            const QString name = m.captured(2);
            QString by = picture(name);
            if (m.captured(1) == QLatin1String("block")) {
                // The image is decoded just for its pixel size; the block carries the file's own
                // bytes, so the test can compare them later. The MIME type is fixed to JPEG, so
                // {block:...} suits only JPEG pictures.
                const QImage image(picture(name));
                by = QString::fromLatin1(pictureBlock(readAll(picture(name)), 3, "image/jpeg", uint32_t(image.width()),
                                                      uint32_t(image.height()))
                                             .toBase64());
            }
            arg.replace(m.capturedStart(), m.capturedLength(), by);
        }
        return arg;
    }

    // Runs the commands that make the input `in`: each a writer's command line;
    // "apetag PICTURE FILE", which appends an APEv2 tag holding PICTURE as the front cover;
    // or "asfpictures FILE TYPE PICTURE ...", which has mutagen write the pictures with
    // their types as WM/Picture attributes of an ASF file, in that order.
    bool make(const QList<QStringList> &commands, const QString &in)
    {
        // The order matters, because later commands change the file that earlier ones made; the
        // first failure ends the run. An empty list succeeds without making a file.
        for (const QStringList &command : commands) {
            QStringList args;
            for (const QString &arg : command.mid(1))
                args << expand(arg, in);
            // Here args are the picture and then the file. The tag is appended because APEv2
            // readers look for its footer at the end of the file, and the audio before it has to
            // stay.
            if (command.first() == QLatin1String("apetag")) {
                if (!writeAll(args.at(1), apeTagWithCover(readAll(args.at(0))), QIODevice::Append))
                    return false;
            } else if (command.first() == QLatin1String("asfpictures")) {
                // With "-c", sys.argv[1] is the first argument after the script, the ASF file;
                // then types and pictures alternate, and the two slices pair them up. Arguments
                // "0", a, "3", b give (0, a) and (3, b). Each value is a type byte, the data
                // length as four little-endian bytes, the MIME type in UTF-16 ended by two zero
                // bytes, an empty description of two zero bytes, and the picture.
                static const QString script = QStringLiteral(
                    "import struct, sys\n"
                    "from mutagen.asf import ASF, ASFByteArrayAttribute\n"
                    "f = ASF(sys.argv[1])\n"
                    "values = []\n"
                    "for kind, name in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                    "    data = open(name, 'rb').read()\n"
                    "    mime = 'image/png' if name.endswith('.png') else 'image/jpeg'\n"
                    "    values.append(ASFByteArrayAttribute(bytes([int(kind)]) + struct.pack('<I', len(data))\n"
                    "        + mime.encode('utf-16-le') + bytes(2) + bytes(2) + data))\n"
                    "f['WM/Picture'] = values\n"
                    "f.save()\n");
                if (spawn::run(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + args) != 0)
                    return false;
            } else if (spawn::run(command.first(), args) != 0) {
                // The QVERIFY around make() shows only that it returned false, so the command line
                // is logged here.
                qWarning() << "failed:" << command.first() << args;
                return false;
            }
        }
        return true;
    }

    // Puts each "NAME=PICTURE" of `beside` into `folder` as a copy of the drawn PICTURE,
    // and each "NAME->PICTURE" as a symbolic link to it.
    bool placeBeside(const QStringList &beside, const QString &folder)
    {
        for (const QString &entry : beside) {
            // The arrow is looked for first, as it decides which separator splits the entry.
            // "cover.jpg->beside.jpg" gives the name in the folder, cover.jpg, and the drawn
            // picture, beside.jpg.
            const bool link = entry.contains(QStringLiteral("->"));
            const QStringList parts = entry.split(link ? QStringLiteral("->") : QStringLiteral("="));
            const QString target = folder + QLatin1Char('/') + parts.at(0);
            // Both calls take the existing picture first and the new name second. Neither replaces
            // an existing file, so naming the same target twice in a row makes the test fail.
            if (!(link ? QFile::link(picture(parts.at(1)), target) : QFile::copy(picture(parts.at(1)), target)))
                return false;
        }
        return true;
    }

private slots:
    // QtTest runs this before the other test functions and their data functions, and runs none of
    // them if it fails. pictureHeader_data() depends on that, since it reads the drawn files while
    // it builds its rows.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        pictures_ = dir_.filePath(QStringLiteral("pictures"));
        QVERIFY(QDir().mkpath(pictures_));

        // Drawn pictures of distinct sizes, so that each is known by its bytes.
        const auto gradient = [](int width, int height) {
            // Red and green grow with x and y but stay below 255: at x = 599 of 600, 599 * 255 /
            // 600 is 254. Blue wraps round at 256.
            QImage image(width, height, QImage::Format_RGB32);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
            return image;
        };
        QVERIFY(gradient(600, 600).save(picture("front.jpg"), "JPEG", 90));
        QVERIFY(gradient(500, 500).save(picture("other.png"), "PNG"));
        QVERIFY(gradient(300, 200).save(picture("beside.jpg"), "JPEG", 90));
        // A real picture of a kind that the reader does not take, for the rows that expect it to
        // be left out.
        QVERIFY(gradient(64, 64).save(picture("picture.bmp"), "BMP"));
        // QImage::save() has no setting for progressive scans, so this one goes through
        // QImageWriter. Its frame header has another marker than that of a baseline JPEG, and the
        // size must be found there too.
        QImageWriter progressive(picture("progressive.jpg"), "jpeg");
        progressive.setProgressiveScanWrite(true);
        QVERIFY(progressive.write(gradient(320, 240)));
        // Noise does not compress: more than a MiB.
        QImage noise(1000, 1000, QImage::Format_RGB32);
        // The top byte is set to 0xff because Format_RGB32 expects it so. The noise differs from
        // run to run, so tests compare against the file written here and not against fixed bytes.
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000u);
        QVERIFY(noise.save(picture("large.jpg"), "JPEG", 100));
        // Checks what the rows on a picture of over a MiB (1048576 bytes) rest on, as the size
        // depends on the JPEG encoder.
        QVERIFY(QFileInfo(picture("large.jpg")).size() > 1 << 20);
        // Qt reads GIF but does not write it, so ffmpeg draws this one. Width and height differ,
        // so that a reader that swaps them is caught.
        QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=33x17,format=rgb24",
                                       "-frames:v", "1", picture("small.gif")}),
                 0);
        QVERIFY(writeAll(picture("notes.txt"), "Not a picture at all, only a few words.\n"));

        wav_ = dir_.filePath(QStringLiteral("music.wav"));
        using namespace wavefixture;
        // One second of 16-bit stereo PCM. tagsReadMidwayLeaveTheSamples() counts on exactly 44100
        // frames.
        QVERIFY(writeAll(wav_, plainWave(Format{1, 2, 44100, 16}, sinePcm(2, 44100, 44100))));
    }

    // A picture's kind by its first bytes, and its pixel size from its header.
    void pictureHeader_data()
    {
        // Kind and size are judged apart: a file known by its first bytes keeps its format even
        // when its size cannot be found, and then both width and height are 0.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PictureFormat>("format");
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("height");
        const QByteArray jpeg = readAll(picture("front.jpg"));
        const QByteArray png = readAll(picture("other.png"));
        QTest::newRow("JPEG") << jpeg << PictureFormat::Jpeg << 600u << 600u;
        QTest::newRow("progressive JPEG") << readAll(picture("progressive.jpg")) << PictureFormat::Jpeg << 320u << 240u;
        QTest::newRow("JPEG of noise, over a MiB") << readAll(picture("large.jpg")) << PictureFormat::Jpeg << 1000u
                                                   << 1000u;
        // A large segment (as Exif data) before the frame header, and fill bytes before
        // its marker.
        const QByteArray frame = QByteArray::fromHex("ffffc00011080401070103012200021101031101");
        // The segment's length, 0xff00, includes its own two bytes, hence the filler of 0xff00 -
        // 2. In `frame`, an extra ff comes before the marker ffc0; then follow the length 0011,
        // the precision 08, the height 0401 (1025) and the width 0701 (1793). Height is stored
        // before width.
        QTest::newRow("JPEG, Exif and fill bytes before the frame")
            << QByteArray::fromHex("ffd8ffe1ff00") + QByteArray(0xff00 - 2, 'x') + frame << PictureFormat::Jpeg
            << 1793u << 1025u;
        // 40 bytes hold the signature but end before the frame header, so the kind is known and
        // the size is not.
        QTest::newRow("JPEG cut before its frame header") << jpeg.left(40) << PictureFormat::Jpeg << 0u << 0u;
        // The segment claims 0xfff0 (65520) bytes where 100 follow, so stepping over it would
        // leave the data.
        QTest::newRow("JPEG whose segment runs past the end")
            << QByteArray::fromHex("ffd8ffe0fff0") + QByteArray(100, 'x') << PictureFormat::Jpeg << 0u << 0u;
        // The scan header is whole: its length of 12 is two bytes of its own and ten of filler.
        // The valid frame header after it must still be ignored, since what follows a scan's start
        // is coded image data.
        QTest::newRow("JPEG scan before any frame header")
            << QByteArray::fromHex("ffd8ffda000c") + QByteArray(10, 'x') + frame << PictureFormat::Jpeg << 0u << 0u;
        QTest::newRow("PNG") << png << PictureFormat::Png << 500u << 500u;
        // Signature (8), chunk length (4), chunk type (4) and width (4) make up these 20 bytes.
        // The width is there and the height is missing, and a half-known size must be given as 0
        // by 0.
        QTest::newRow("PNG cut inside its header") << png.left(20) << PictureFormat::Png << 0u << 0u;
        QTest::newRow("GIF") << readAll(picture("small.gif")) << PictureFormat::Gif << 33u << 17u;
        QTest::newRow("BMP") << readAll(picture("picture.bmp")) << PictureFormat::None << 0u << 0u;
        // The length 16 is given because the literal contains zero bytes, at the first of which it
        // would otherwise end.
        QTest::newRow("WebP") << QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) + QByteArray(30, '\0') << PictureFormat::None
                              << 0u << 0u;
        QTest::newRow("text") << readAll(picture("notes.txt")) << PictureFormat::None << 0u << 0u;
        // ff d8 alone is too little to be called a JPEG.
        QTest::newRow("two bytes of a JPEG") << jpeg.left(2) << PictureFormat::None << 0u << 0u;
        QTest::newRow("nothing") << QByteArray() << PictureFormat::None << 0u << 0u;
    }
    void pictureHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureFormat, format);
        QFETCH(uint, width);
        QFETCH(uint, height);
        const PictureHeader header = ReadPictureHeader(bytes);
        QCOMPARE(header.Format, format);
        QCOMPARE(header.Width, width);
        QCOMPARE(header.Height, height);
    }

    // The picture that goes with each input: the first of its own pictures and then of the
    // files beside it that is a JPEG, PNG or GIF file, byte for byte as it is.
    void picturesFound_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::addColumn<QStringList>("beside");
        QTest::addColumn<QString>("expected");  // the drawn picture taken; empty: none
        QTest::addColumn<Origin>("from");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("fileName");

        const QStringList toFlac{"flac", "-s", "-f", "{wav}", "-o", "{in}"};
        // The spec is type, MIME type, description, size and file, parted by bars. Fields left
        // empty are worked out by metaflac from a JPEG, PNG or GIF; the BMP rows have to state
        // MIME type and size themselves.
        const auto importPicture = [](const QString &spec) {
            return QStringList{"metaflac", "--import-picture-from=" + spec, "{in}"};
        };
        // The music is input 0 here. Rows that embed a picture add it as input 1 and map both.
        const QStringList ffmpeg{"ffmpeg", "-v", "error", "-y", "-i", "{wav}"};
        const QStringList wave{"cp", "{wav}", "{in}"};
        const QString jpeg = QStringLiteral("image/jpeg");
        const QString png = QStringLiteral("image/png");
        // An empty string, used for the expected picture, the MIME type and the file name alike.
        const QString none;

        QTest::newRow("FLAC with a front cover")
            << "a.flac" << QList<QStringList>{toFlac, importPicture("3||||{pic:front.jpg}")} << QStringList()
            << "front.jpg" << Origin::InFile << jpeg << none;
        QTest::newRow("FLAC with only another picture")
            << "a.flac" << QList<QStringList>{toFlac, importPicture("0||||{pic:other.png}")} << QStringList()
            << "other.png" << Origin::InFile << png << none;
        // The front cover (type 3) wins over a picture of type 0 stored before it, so storage
        // order does not decide between types.
        QTest::newRow("FLAC with another picture first, then the front cover")
            << "a.flac"
            << QList<QStringList>{toFlac, importPicture("0||||{pic:other.png}"), importPicture("3||||{pic:front.jpg}")}
            << QStringList() << "front.jpg" << Origin::InFile << jpeg << none;
        QTest::newRow("FLAC with a front cover and cover.jpg beside it")
            << "a.flac" << QList<QStringList>{toFlac, importPicture("3||||{pic:front.jpg}")}
            << QStringList{"cover.jpg=beside.jpg"} << "front.jpg" << Origin::InFile << jpeg << none;
        QTest::newRow("FLAC with a front cover of over a MiB")
            << "a.flac" << QList<QStringList>{toFlac, importPicture("3||||{pic:large.jpg}")} << QStringList()
            << "large.jpg" << Origin::InFile << jpeg << none;
        QTest::newRow("FLAC with a BMP front cover, left out")
            << "a.flac" << QList<QStringList>{toFlac, importPicture("3|image/bmp||64x64x24|{pic:picture.bmp}")}
            << QStringList() << none << Origin::None << none << none;
        // A picture of the file's own that is refused does not end the search: it goes on to the
        // files beside the input.
        QTest::newRow("FLAC with a BMP front cover and cover.jpg beside it")
            << "a.flac" << QList<QStringList>{toFlac, importPicture("3|image/bmp||64x64x24|{pic:picture.bmp}")}
            << QStringList{"cover.jpg=beside.jpg"} << "beside.jpg" << Origin::BesideFile << jpeg << "cover.jpg";
        // "-c:v copy" puts the JPEG in unchanged, which the comparison byte for byte needs, and
        // the attached_pic disposition makes it a cover and not a video track.
        QTest::newRow("M4A with covr")
            << "a.m4a"
            << QList<QStringList>{ffmpeg + QStringList{"-i", "{pic:front.jpg}", "-map", "0", "-map", "1", "-c:a", "aac",
                                                       "-c:v", "copy", "-disposition:v", "attached_pic", "{in}"}}
            << QStringList() << "front.jpg" << Origin::InFile << jpeg << none;
        QTest::newRow("MP3 with APIC")
            << "a.mp3" << QList<QStringList>{{"lame", "--quiet", "--ti", "{pic:front.jpg}", "{wav}", "{in}"}}
            << QStringList() << "front.jpg" << Origin::InFile << jpeg << none;
        // ffmpeg writes an ID3 chunk into AIFF only when asked, hence "-write_id3v2 1".
        QTest::newRow("AIFF with APIC in its ID3 chunk")
            << "a.aiff"
            << QList<QStringList>{ffmpeg + QStringList{"-i", "{pic:other.png}", "-map", "0", "-map", "1", "-c:a",
                                                       "pcm_s16be", "-c:v", "copy", "-disposition:v", "attached_pic",
                                                       "-write_id3v2", "1", "{in}"}}
            << QStringList() << "other.png" << Origin::InFile << png << none;
        QTest::newRow("Ogg Vorbis with METADATA_BLOCK_PICTURE")
            << "a.ogg"
            << QList<QStringList>{{"oggenc", "-Q", "-o", "{in}", "{wav}"},
                                  {"vorbiscomment", "-a", "-t", "METADATA_BLOCK_PICTURE={block:front.jpg}", "{in}"}}
            << QStringList() << "front.jpg" << Origin::InFile << jpeg << none;
        QTest::newRow("Ogg Opus with a picture")
            << "a.opus" << QList<QStringList>{{"opusenc", "--quiet", "--picture", "{pic:front.jpg}", "{wav}", "{in}"}}
            << QStringList() << "front.jpg" << Origin::InFile << jpeg << none;
        // The options keep ffmpeg from writing a tag of its own, so the one that "apetag" appends
        // stands alone at the end of the file.
        QTest::newRow("WavPack with an APEv2 front cover")
            << "a.wv"
            << QList<QStringList>{ffmpeg + QStringList{"-c:a", "wavpack", "-fflags", "+bitexact", "-map_metadata", "-1",
                                                       "{in}"},
                                  {"apetag", "{pic:front.jpg}", "{in}"}}
            << QStringList() << "front.jpg" << Origin::InFile << jpeg << none;
        QTest::newRow("WMA with another picture, then the front cover")
            << "a.wma"
            << QList<QStringList>{ffmpeg + QStringList{"-c:a", "wmav2", "{in}"},
                                  {"asfpictures", "{in}", "0", "{pic:beside.jpg}", "3", "{pic:other.png}"}}
            << QStringList() << "other.png" << Origin::InFile << png << none;
        QTest::newRow("Matroska with a cover.jpg attachment")
            << "a.mka"
            << QList<QStringList>{ffmpeg + QStringList{"-attach", "{pic:front.jpg}", "-metadata:s:t",
                                                       "mimetype=image/jpeg", "-metadata:s:t", "filename=cover.jpg",
                                                       "-c:a", "flac", "{in}"}}
            << QStringList() << "front.jpg" << Origin::InFile << jpeg << none;
        // Unlike the row before, the attachment's name is not that of a cover, so it is not taken
        // even though its bytes are a valid PNG.
        QTest::newRow("Matroska with a PNG attachment of another name")
            << "a.mka"
            << QList<QStringList>{ffmpeg + QStringList{"-attach", "{pic:other.png}", "-metadata:s:t",
                                                       "mimetype=image/png", "-metadata:s:t", "filename=booklet.png",
                                                       "-c:a", "flac", "{in}"}}
            << QStringList() << none << Origin::None << none << none;
        // Names match whatever their case, and FileName gives the name as it is spelled in the
        // folder.
        QTest::newRow("WAVE with Folder.JPG beside it")
            << "a.wav" << QList<QStringList>{wave} << QStringList{"Folder.JPG=beside.jpg"} << "beside.jpg"
            << Origin::BesideFile << jpeg << "Folder.JPG";
        QTest::newRow("WAVE with cover.png beside it")
            << "a.wav" << QList<QStringList>{wave} << QStringList{"cover.png=other.png"} << "other.png"
            << Origin::BesideFile << png << "cover.png";
        QTest::newRow("cover before folder, whatever the extension")
            << "a.wav" << QList<QStringList>{wave} << QStringList{"folder.jpg=beside.jpg", "COVER.PNG=other.png"}
            << "other.png" << Origin::BesideFile << png << "COVER.PNG";
        QTest::newRow("a cover.jpg that is a text, left out")
            << "a.wav" << QList<QStringList>{wave} << QStringList{"cover.jpg=notes.txt"} << none << Origin::None
            << none << none;
        // A file refused for its contents does not end the search; the next name is tried.
        QTest::newRow("a cover.jpg that is a text, then front.jpeg")
            << "a.wav" << QList<QStringList>{wave} << QStringList{"cover.jpg=notes.txt", "front.jpeg=beside.jpg"}
            << "beside.jpg" << Origin::BesideFile << jpeg << "front.jpeg";
        QTest::newRow("a cover.png that is a BMP, left out")
            << "a.wav" << QList<QStringList>{wave} << QStringList{"cover.png=picture.bmp"} << none << Origin::None
            << none << none;
        // The link leads to a valid JPEG and has the preferred name, yet it is passed over because
        // it is a link.
        QTest::newRow("a cover.jpg that links elsewhere, then album.png")
            << "a.wav" << QList<QStringList>{wave} << QStringList{"cover.jpg->beside.jpg", "album.png=other.png"}
            << "other.png" << Origin::BesideFile << png << "album.png";
        // Each name fails in its own way: another word, an extension that is not looked for
        // (though GIF data is accepted inside a file), a second extension, and a prefix.
        QTest::newRow("pictures of other names")
            << "a.wav" << QList<QStringList>{wave}
            << QStringList{"anything.jpg=beside.jpg", "cover.gif=small.gif", "cover.jpg.png=other.png",
                           "scan-cover.jpg=beside.jpg"}
            << none << Origin::None << none << none;
    }
    void picturesFound()
    {
        QFETCH(QString, input);
        QFETCH(QList<QStringList>, commands);
        QFETCH(QStringList, beside);
        QFETCH(QString, expected);
        QFETCH(Origin, from);
        QFETCH(QString, mime);
        QFETCH(QString, fileName);

        const QString folder = freshFolder();
        const QString in = folder + QLatin1Char('/') + input;
        QVERIFY(make(commands, in));
        QVERIFY(placeBeside(beside, folder));

        const audio::AudioReader reader = audio::AudioReader::open(in);
        QVERIFY2(reader.isOpen(), qPrintable(reader.decoderError()));
        // A reference into the reader's tags, valid only while `reader` lives.
        const TagPicture &p = reader.tags().Picture;
        QCOMPARE(p.From, from);
        QCOMPARE(p.MimeType, mime);
        QCOMPARE(p.FileName, fileName);
        // Holds for each row: a picture stored as type 0 is still given out as 3, and so is the
        // empty result when none is found.
        QCOMPARE(p.Type, 3);
        if (expected.isEmpty())
            QVERIFY(p.Bytes.isEmpty());
        else
            QVERIFY(p.Bytes == readAll(picture(expected)));
        // The texts alone, as the output names take them: no picture is looked for.
        const InputTags texts = audio::ReadInputTags(in);
        QVERIFY(texts.Picture.isEmpty());
        // Both ways of reading must agree on the texts, so that output names match the tags.
        QCOMPARE(describe(texts), describe(reader.tags()));
    }

    // A folder is listed once for all the inputs in it while it stays as it was; a picture
    // put beside the input later is found all the same, and one taken away is no more.
    void pictureBesideChangesWithTheFolder()
    {
        const QString folder = freshFolder();
        const QString in = folder + "/a.wav";
        QVERIFY(QFile::copy(wav_, in));
        // Each call opens a new reader, so whatever is remembered between calls is kept outside
        // it. The picture is copied because the reader is gone when the statement ends.
        const auto fromBeside = [&in] {
            const TagPicture picture = audio::AudioReader::open(in).tags().Picture;
            return picture.From == Origin::BesideFile ? picture.FileName : QStringLiteral("none");
        };
        // Long unchanged, so that its listing is kept.
        QCOMPARE(spawn::run("touch", {"-d", "1 hour ago", folder}), 0);
        QCOMPARE(fromBeside(), QStringLiteral("none"));
        // The same question again, now that the folder has been listed once: an unchanged folder
        // must give an unchanged answer.
        QCOMPARE(fromBeside(), QStringLiteral("none"));
        // Adding a file sets the folder's modification time to now, which tells the folder apart
        // from the one listed before.
        QVERIFY(QFile::copy(picture("other.png"), folder + "/cover.png"));
        QCOMPARE(fromBeside(), QStringLiteral("cover.png"));
        // Makes the folder look long unchanged again, so that the listing with cover.png in it can
        // be kept before the rename and the removal put it out of date.
        QCOMPARE(spawn::run("touch", {"-d", "1 hour ago", folder}), 0);
        QCOMPARE(fromBeside(), QStringLiteral("cover.png"));
        QVERIFY(QFile::rename(folder + "/cover.png", folder + "/Folder.png"));
        QCOMPARE(fromBeside(), QStringLiteral("Folder.png"));
        QVERIFY(QFile::remove(folder + "/Folder.png"));
        QCOMPARE(fromBeside(), QStringLiteral("none"));
    }

    // The texts that TagLib adds where the decoder's library has none, and the decoder's
    // texts standing where both have one.
    void textsAdded_data()
    {
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::addColumn<QByteArray>("bytes");  // the input, for a row without commands
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("texts");     // title|artist|album|date|comment|genre|track

        const QStringList ffmpeg{"ffmpeg", "-v", "error", "-y", "-i", "{wav}"};
        QTest::newRow("WAVE by ffmpeg: the track in IPRT")
            << QList<QStringList>{ffmpeg + QStringList{"-metadata", "title=Five", "-metadata", "track=5", "{in}"}}
            << QByteArray() << "a.wav" << "Five||||||5";
        QTest::newRow("FLAC: DESCRIPTION as the comment")
            << QList<QStringList>{{"flac", "-s", "-f", "-T", "TITLE=Described", "-T", "DESCRIPTION=Recorded live",
                                   "{wav}", "-o", "{in}"}}
            << QByteArray() << "a.flac" << "Described||||Recorded live||";
        // DESCRIPTION is written first in the file, yet COMMENT is the one given: DESCRIPTION
        // fills in only where there is no comment.
        QTest::newRow("FLAC: COMMENT stands before DESCRIPTION")
            << QList<QStringList>{{"flac", "-s", "-f", "-T", "DESCRIPTION=Described", "-T", "COMMENT=Commented",
                                   "{wav}", "-o", "{in}"}}
            << QByteArray() << "a.flac" << "||||Commented||";
        QTest::newRow("AIFF by ffmpeg: the texts of its ID3 chunk")
            << QList<QStringList>{ffmpeg + QStringList{"-metadata", "album=Roads", "-metadata", "track=2/9",
                                                       "-metadata", "date=2004", "-write_id3v2", "1", "{in}"}}
            << QByteArray() << "a.aiff" << "||Roads|2004|||2/9";
        using namespace wavefixture;
        // IPRT is put before ITRK in the list, so a reader that simply took the first would answer
        // 9. The fixture writes the chunks directly, which lets both stand in one file.
        QTest::newRow("WAVE: ITRK, which libsndfile reads, stands before IPRT")
            << QList<QStringList>()
            << taggedWave(Format{1, 1, 8000, 16}, QByteArray(400, '\0'), {{"IPRT", "9"}, {"ITRK", "3"}})
            << "a.wav" << "||||||3";
        QTest::newRow("WAVE: IPRT alone")
            << QList<QStringList>()
            << taggedWave(Format{1, 1, 8000, 16}, QByteArray(400, '\0'), {{"INAM", "Nine"}, {"IPRT", "9"}})
            << "a.wav" << "Nine||||||9";
    }
    void textsAdded()
    {
        QFETCH(QList<QStringList>, commands);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, input);
        const QString in = freshFolder() + QLatin1Char('/') + input;
        // A row gives either commands or ready bytes; an empty command list means that the bytes
        // are the input.
        QVERIFY(commands.isEmpty() ? writeAll(in, bytes) : make(commands, in));
        const audio::AudioReader reader = audio::AudioReader::open(in);
        QVERIFY2(reader.isOpen(), qPrintable(reader.decoderError()));
        // QTEST compares with the row's "texts" column directly, so that column is not fetched
        // above.
        QTEST(describe(reader.tags()), "texts");
        QTEST(describe(audio::ReadInputTags(in)), "texts");
    }

    // Tags read in the middle of the samples leave the reads as they are: the file is put
    // back where the decoder left it.
    void tagsReadMidwayLeaveTheSamples_data()
    {
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::addColumn<QString>("input");
        QTest::newRow("libsndfile: FLAC with a picture")
            << QList<QStringList>{{"flac", "-s", "-f", "{wav}", "-o", "{in}"},
                                  {"metaflac", "--import-picture-from=3||||{pic:front.jpg}", "{in}"}}
            << "a.flac";
        // ALAC is lossless and gives back exactly the 44100 frames that the size check below
        // expects.
        QTest::newRow("FFmpeg: M4A with a picture")
            << QList<QStringList>{{"ffmpeg", "-v", "error", "-y", "-i", "{wav}", "-i", "{pic:front.jpg}", "-map", "0",
                                   "-map", "1", "-c:a", "alac", "-c:v", "copy", "-disposition:v", "attached_pic",
                                   "{in}"}}
            << "a.m4a";
    }
    void tagsReadMidwayLeaveTheSamples()
    {
        QFETCH(QList<QStringList>, commands);
        QFETCH(QString, input);
        const QString in = freshFolder() + QLatin1Char('/') + input;
        QVERIFY(make(commands, in));
        bool pictureFound = false;
        const auto readAllSamples = [&in, &pictureFound](bool tagsMidway) {
            audio::AudioReader reader = audio::AudioReader::open(in);
            std::vector<int32_t> samples;
            std::vector<int32_t> block(1000 * 2);
            // readInt() counts frames while the vectors count samples, hence the factor 2 for
            // stereo. The loop ends at 0 or at a negative result.
            for (int64_t n = 0; (n = reader.readInt(block.data(), 1000)) > 0;) {
                samples.insert(samples.end(), block.begin(), block.begin() + n * 2);
                // True once, when the first full block of 1000 frames (2000 samples) is in and
                // most of the file is still to be read.
                if (tagsMidway && samples.size() == block.size())
                    pictureFound = !reader.tags().Picture.isEmpty();
            }
            return samples;
        };
        const std::vector<int32_t> plain = readAllSamples(false);
        QCOMPARE(plain.size(), size_t(44100 * 2));
        QVERIFY(readAllSamples(true) == plain);
        // Shows that the second pass really read the tags, picture included; if the midway
        // condition were not met, the samples would match without having tested anything.
        QVERIFY(pictureFound);
    }
};

// QImage needs no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPictures)
#include "tst_audio_pictures.moc"
