#include "picturechoice.h"

#include "file.h"
#include "pictureheader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace audio {

namespace {

// The names of the picture files that may lie beside an input, in the order they are
// looked at: cover, folder, front, album, each with .jpg, .jpeg, .png.
const QStringList &BesideNames()
{
    static const QStringList names = [] {
        QStringList all;
        for (const char *base : {"cover", "folder", "front", "album"})
            for (const char *extension : {".jpg", ".jpeg", ".png"})
                all << QLatin1String(base) + QLatin1String(extension);
        return all;
    }();
    return names;
}

// The place of `name` in the order of the beside names, letter case ignored; -1 for any
// other name. Most names of a folder of recordings are passed over by their length.
int BesideRank(const char *name)
{
    const size_t length = std::strlen(name);
    if (length < 9 || length > 11)  // "cover.jpg" to "folder.jpeg"
        return -1;
    const QString text = QFile::decodeName(name);
    const QStringList &names = BesideNames();
    for (int rank = 0; rank < names.size(); ++rank)
        if (text.compare(names[rank], Qt::CaseInsensitive) == 0)
            return rank;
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

// The beside names of a folder as the system lists them now, and nothing more: no entry
// is looked at until it is opened.
QStringList ListBesideNames(const QByteArray &folder)
{
    std::vector<std::pair<int, QString>> found;
    if (DIR *entries = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(entries))
            if (const int rank = BesideRank(entry->d_name); rank >= 0)
                found.emplace_back(rank, QFile::decodeName(entry->d_name));
        ::closedir(entries);
    }
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto &[rank, name] : found)
        names << name;
    return names;
}

// The listings of the folders met, so that a folder of thousands of recordings is listed
// once for all of them instead of once for each. A listing stands while the folder is the
// same (device and inode) and its modification time is unchanged, which every name
// added, removed or renamed in it changes. A listing taken within two seconds of the
// folder's last change is not kept: a change in the same tick of the file system's clock
// would leave that time as it was.
struct Listing {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    QStringList Names;
};

constexpr size_t MaxListings = 256;
std::mutex ListingsLock;
std::map<QByteArray, Listing> Listings;

bool Same(const Listing &listing, const struct stat &folder)
{
    return listing.Device == folder.st_dev && listing.Inode == folder.st_ino
           && listing.Modified.tv_sec == folder.st_mtim.tv_sec && listing.Modified.tv_nsec == folder.st_mtim.tv_nsec;
}

}  // namespace

QStringList BesidePictureNames(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat before {};
    if (::stat(native.constData(), &before) != 0)
        return QStringList();
    {
        const std::lock_guard<std::mutex> lock(ListingsLock);
        if (const auto kept = Listings.find(native); kept != Listings.end() && Same(kept->second, before))
            return kept->second.Names;
    }
    const QStringList names = ListBesideNames(native);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - before.st_mtim.tv_sec >= 2) {
        const std::lock_guard<std::mutex> lock(ListingsLock);
        if (Listings.size() >= MaxListings)
            Listings.clear();
        Listings[native] = Listing{before.st_dev, before.st_ino, before.st_mtim, names};
    }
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
