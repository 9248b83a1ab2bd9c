#include "picturechoice.h"

#include "pictureheader.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace audio {

namespace {

const char *const BesideBases[] = {"cover", "folder", "front", "album"};
const char *const BesideExtensions[] = {".jpg", ".jpeg", ".png"};

// The place of `name` in the order of the beside names; -1 for any other name.
int BesideRank(const QString &name)
{
    int rank = 0;
    for (const char *base : BesideBases)
        for (const char *extension : BesideExtensions) {
            if (name.compare(QLatin1String(base) + QLatin1String(extension), Qt::CaseInsensitive) == 0)
                return rank;
            ++rank;
        }
    return -1;
}

// `bytes` as the picture carried, when they are a JPEG, PNG or GIF file of at most
// MaxPictureBytes.
bool Carried(const QByteArray &bytes, TagPicture::Origin from, const QString &fileName, TagPicture &picture)
{
    if (bytes.isEmpty() || bytes.size() > MaxPictureBytes)
        return false;
    const PictureFormat format = ReadPictureHeader(bytes).Format;
    if (format == PictureFormat::None)
        return false;
    picture.Bytes = bytes;
    picture.MimeType = PictureMimeType(format);
    picture.Type = FrontCover;
    picture.From = from;
    picture.FileName = fileName;
    return true;
}

// The bytes of the file `name` in `folder`, opened by that name (a symbolic link, a
// folder, a pipe are refused by the open); empty when it cannot be read or is larger
// than MaxPictureBytes.
QByteArray ReadBeside(const QString &folder, const QString &name)
{
    try {
        platform::File file = platform::File::open(folder + QLatin1Char('/') + name, platform::Access::Read,
                                                   platform::Share::DenyNone, platform::Links::Refuse);
        const int64_t size = file.size();
        if (size <= 0 || size > MaxPictureBytes)
            return QByteArray();
        QByteArray bytes(qsizetype(size), '\0');
        bytes.resize(qsizetype(file.read(bytes.data(), size)));
        return bytes;
    } catch (const platform::FileError &) {
        return QByteArray();
    }
}

}  // namespace

QStringList BesidePictureNames(const QString &folder)
{
    // Names only: no entry is looked at more closely until it is opened, so that a
    // folder of thousands of recordings is walked quickly for each of them.
    std::vector<std::pair<int, QString>> found;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (const int rank = BesideRank(name); rank >= 0)
            found.emplace_back(rank, name);
    }
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto &[rank, name] : found)
        names << name;
    return names;
}

TagPicture ChoosePicture(const std::vector<HeldPicture> &held, const QString &inputPath)
{
    TagPicture picture;
    std::vector<const HeldPicture *> order;
    for (const HeldPicture &p : held)
        order.push_back(&p);
    std::stable_partition(order.begin(), order.end(), [](const HeldPicture *p) { return p->Type == FrontCover; });
    for (const HeldPicture *p : order)
        if (Carried(p->Bytes, TagPicture::Origin::InFile, QString(), picture))
            return picture;

    const QString folder = QFileInfo(inputPath).path();
    for (const QString &name : BesidePictureNames(folder))
        if (Carried(ReadBeside(folder, name), TagPicture::Origin::BesideFile, name, picture))
            return picture;
    return TagPicture();
}

}  // namespace audio
