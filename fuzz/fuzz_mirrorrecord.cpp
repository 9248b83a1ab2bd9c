// Fuzz target: the mirror's record opened from any bytes. The input is the record file of a
// destination folder; it is opened, its rows read, and when that works a row is set and
// the rows read again. Whatever the bytes, the record either opens and answers or refuses
// with its error; a record refused before anything is written is left byte for byte as it
// was.
#include "fuzzsupport.h"
#include "mirrorrecord.h"

#include <QFile>

namespace {

QString folder()
{
    static const QString path = [] {
        const QString made = fuzz::ScratchFolder() + QStringLiteral("/dest");
        QDir().mkpath(made);
        return made;
    }();
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mirror::RecordRow row(int n)
{
    mirror::RecordRow r;
    r.Source = QStringLiteral("Artist/Album/%1 Title.flac").arg(n);
    r.SourceSize = 1000 + n;
    r.SourceModifiedNs = 1700000000000000000LL + n;
    r.AudioFingerprint = QByteArray(16, char(n));
    r.TagsFingerprint = QByteArray(16, char(n + 1));
    r.AudioSettings = QStringLiteral("cbr 160");
    r.TagSettings = QStringLiteral("tags");
    r.LibraryVersion = QStringLiteral("1.11");
    r.Output = QStringLiteral("Artist/Album/%1 Title.mp3").arg(n);
    r.Mp3Size = 500 + n;
    r.Mp3ModifiedNs = 1700000001000000000LL + n;
    return r;
}

// Records as the mirror writes them: empty, and with a few rows.
std::vector<QByteArray> Seeds()
{
    std::vector<QByteArray> seeds;
    const QString path = folder() + QLatin1Char('/') + mirror::MirrorRecord::FileName();
    for (int rows : {0, 3}) {
        QFile::remove(path);
        {
            mirror::MirrorRecord record(folder(), true);
            for (int n = 0; n < rows; ++n)
                record.Put(row(n));
        }
        seeds.push_back(readAll(path));
    }
    QFile::remove(path);
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::WriteSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return -1;
    const QString path = folder() + QLatin1Char('/') + mirror::MirrorRecord::FileName();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    // Refused before anything was written to it: left as it was.
    bool refusedUnwritten = false;
    bool writing = false;
    try {
        mirror::MirrorRecord record(folder(), false);
        const std::vector<mirror::RecordRow> rows = record.Rows();
        writing = true;
        record.Put(row(int(rows.size())));
        FUZZ_CHECK(record.Rows().size() >= 1);
    } catch (const mirror::RecordError &) {
        refusedUnwritten = !writing;
    }
    if (refusedUnwritten)
        FUZZ_CHECK(readAll(path) == bytes);
    return 0;
}
