#include "folderscan.h"

#include "checkwavefile.h"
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

// The entries of `folder` that a scan looks at (see Walk); the error number when it
// cannot be listed, else 0.
int listFolder(const QString &folder, std::vector<Entry> &entries)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return errno;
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
    return 0;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file error's text without the file: the refusal's line names the file.
QString withoutPath(const platform::FileError &error)
{
    if (error.action().isEmpty())
        return error.text();  // worded otherwise; it names the file itself
    return error.reason().isEmpty() ? error.action() + QLatin1Char('.')
                                    : error.action() + QStringLiteral(". ") + error.reason();
}

void walkFolder(const QString &folder, const QString &prefix, const EncoderLimits &limits,
                const std::atomic<bool> &stop, const std::function<void(Found &&)> &report)
{
    std::vector<Entry> entries;
    if (const int error = listFolder(folder, entries)) {
        const QString name = prefix.isEmpty() ? QStringLiteral("./") : prefix;
        report({folder, name, false, QStringLiteral("Cannot open folder. %1").arg(errorText(error))});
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
            walkFolder(path, name + QLatin1Char('/'), limits, stop, report);
            continue;
        }
        if (IsKnownNonAudio(entry.name))
            continue;
        try {
            const WaveFileCheck check = CheckWaveFile(path, limits);
            if (check.Accepted())
                report({path, name, true, QString()});
            else if (!check.WarningText.isEmpty())
                report({path, name, false, check.WarningText});
        } catch (const platform::FileError &error) {
            report({path, name, false, withoutPath(error)});
        } catch (const std::exception &error) {
            report({path, name, false, platform::exceptionText(error)});
        }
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
        "mp3", "jpg", "jpeg", "png", "gif", "bmp", "webp", "tif", "tiff", "ico",  "txt",  "nfo",
        "log", "cue", "m3u", "m3u8", "pls", "pdf", "sfv", "md5", "ffp", "accurip", "db", "ini",
        "url", "htm", "html"};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    return std::any_of(std::begin(extensions), std::end(extensions), [&](const char *known) {
        return extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
    });
}

QString FolderOpenError(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return errorText(errno);
    ::closedir(dir);
    return QString();
}

void Walk(const QString &folder, const EncoderLimits &limits, const std::atomic<bool> &stop,
          const std::function<void(Found &&)> &report)
{
    walkFolder(folder, QString(), limits, stop, report);
}

FolderScan::FolderScan(const QString &folder, const EncoderLimits &limits)
{
    thread_ = std::thread([this, folder, limits] {
        Walk(folder, limits, stop_, [this](Found &&found) {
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
