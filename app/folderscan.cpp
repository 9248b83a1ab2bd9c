#include "folderscan.h"

#include "checkinputfile.h"
#include "exceptiontext.h"
#include "file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace folderscan {
namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The end of the run of digits that starts at `from`.
qsizetype digitsEnd(const QString &s, qsizetype from)
{
    while (from < s.size() && isDigit(s.at(from)))
        ++from;
    return from;
}

struct Entry {
    QString name;
    bool folder = false;
};

// A folder that cannot be listed, for the error number of the failed open.
Refusal cannotOpenFolder(int error)
{
    return Refusal{QStringLiteral("Cannot open folder"), QString::fromLocal8Bit(std::strerror(error))};
}

// The entries of `folder` that a scan looks at (see Walk), appended to `entries`; the
// refusal when it cannot be listed.
std::optional<Refusal> listFolder(const QString &folder, std::vector<Entry> &entries)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return cannotOpenFolder(errno);
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')  // hidden, and "." and ".."
            continue;
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            // Only links to regular files are taken: one to a folder may lead back up.
            if (::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            type = DT_REG;
        }
        if (type == DT_DIR || type == DT_REG)
            entries.push_back({QFile::decodeName(entry->d_name), type == DT_DIR});
    }
    ::closedir(dir);
    return std::nullopt;
}

// A file error as a refusal: what failed and why, without the file, which the refusal's
// line names.
Refusal refusalOf(const platform::FileError &error)
{
    if (error.action().isEmpty())
        return Refusal{QString(), error.text()};  // worded otherwise; it names the file itself
    return Refusal{error.action(), error.reason()};
}

// What the scan reports for the file at `path`: taken, or refused with the check's
// warning or the error that stopped the check; none for a file refused silently.
std::optional<Found> checkFile(const QString &path, const QString &name, const EncoderLimits &limits)
{
    try {
        const InputFileCheck check = CheckInputFile(path, limits);
        if (check.Accepted())
            // The row's texts are made here, on the scan's thread.
            return Found{path, name, std::nullopt, entrylist::FactsOf(check.Info)};
        if (check.WarningText.isEmpty())
            return std::nullopt;
        return Found{path, name, Refusal{QString(), check.WarningText}, {}};
    } catch (const platform::FileError &error) {
        return Found{path, name, refusalOf(error), {}};
    } catch (const std::exception &error) {
        return Found{path, name, Refusal{QString(), platform::exceptionText(error)}, {}};
    }
}

// The extension of `name` (after its last "."), compared without regard to case, is one
// of `extensions`.
template <size_t N>
bool hasExtension(const QString &name, const char *const (&extensions)[N])
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    return std::any_of(std::begin(extensions), std::end(extensions), [&](const char *known) {
        return extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
    });
}

void walkFolder(const QString &folder, const QString &prefix, const EncoderLimits &limits, Mp3InFolders mp3,
                const std::atomic<bool> &stop, const std::function<void(Found &&)> &report)
{
    std::vector<Entry> entries;
    if (std::optional<Refusal> refused = listFolder(folder, entries)) {
        report({folder, prefix.isEmpty() ? QStringLiteral("./") : prefix, std::move(refused), {}});
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return CompareNames(a.name, b.name) < 0; });
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const Entry &entry : entries) {
        if (stop.load(std::memory_order_relaxed))
            return;
        const QString path = base + entry.name;
        const QString name = prefix + entry.name;
        if (entry.folder) {
            walkFolder(path, name + QLatin1Char('/'), limits, mp3, stop, report);
            continue;
        }
        if (IsKnownNonAudio(entry.name) || (mp3 == Mp3InFolders::PassOver && IsMp3Name(entry.name)))
            continue;
        if (std::optional<Found> found = checkFile(path, name, limits))
            report(std::move(*found));
    }
}

}  // namespace

int CompareNames(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            // Numbers by value: leading zeros aside, the longer run is the greater; runs
            // of one length compare digit by digit.
            const qsizetype endA = digitsEnd(a, i);
            const qsizetype endB = digitsEnd(b, j);
            qsizetype startA = i;
            qsizetype startB = j;
            while (startA + 1 < endA && a.at(startA) == u'0')
                ++startA;
            while (startB + 1 < endB && b.at(startB) == u'0')
                ++startB;
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB ? -1 : 1;
            const int digits = QStringView(a).mid(startA, endA - startA).compare(QStringView(b).mid(startB, endB - startB));
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    const int exact = a.compare(b);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

bool IsKnownNonAudio(const QString &name)
{
    static const char *const extensions[] = {
        "jpg", "jpeg", "png", "gif", "bmp", "webp", "tif", "tiff", "ico",  "txt",  "nfo", "log",
        "cue", "m3u", "m3u8", "pls", "pdf", "sfv", "md5", "ffp", "accurip", "db", "ini", "url",
        "htm", "html"};
    return hasExtension(name, extensions);
}

bool IsMp3Name(const QString &name)
{
    static const char *const extensions[] = {"mp3", "mp2"};
    return hasExtension(name, extensions);
}

QString Refusal::text() const
{
    if (failure.isEmpty())
        return reason;
    return reason.isEmpty() ? failure + QLatin1Char('.') : failure + QStringLiteral(". ") + reason;
}

std::optional<Refusal> CheckFolder(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return cannotOpenFolder(errno);
    ::closedir(dir);
    return std::nullopt;
}

void Walk(const QString &folder, const EncoderLimits &limits, Mp3InFolders mp3, const std::atomic<bool> &stop,
          const std::function<void(Found &&)> &report)
{
    walkFolder(folder, QString(), limits, mp3, stop, report);
}

FolderScan::FolderScan(const QString &folder, const EncoderLimits &limits, Mp3InFolders mp3)
{
    thread_ = std::thread([this, folder, limits, mp3] {
        Walk(folder, limits, mp3, stop_, [this](Found &&found) {
            const std::lock_guard<std::mutex> lock(mutex_);
            found_.push_back(std::move(found));
        });
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    });
}

FolderScan::~FolderScan()
{
    stop();
    if (thread_.joinable())
        thread_.join();
}

void FolderScan::stop()
{
    stop_.store(true, std::memory_order_relaxed);
}

bool FolderScan::take(std::vector<Found> &out)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::move(found_.begin(), found_.end(), std::back_inserter(out));
    found_.clear();
    return ended_;
}

}  // namespace folderscan
