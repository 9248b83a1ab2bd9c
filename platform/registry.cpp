/*
 * Reads and writes typed values under one open key of a registry kept in a text file. openKey()
 * sets the full path that value reads and writes work on. Reads go through lookUp() and look() to
 * a snapshot of the file; writes go through write() to store(), or into a list until
 * commitWrites(). Both sides share the snapshot: a change of the file drops it, so that the next
 * read sees the new state. A FileError from an update becomes a RegistryError for values, and
 * false from openKey().
 */
#include "registry.h"

#include "file.h"

#include <utility>

namespace platform {

namespace {

const char RootName[] = "HKEY_CURRENT_USER";

}  // namespace

RegistryError::RegistryError(const QString &valueName, const QString &message)
    : std::runtime_error(message.toStdString()), valueName_(valueName)
{
}

Registry::Registry() = default;

Registry::Registry(const QString &filePath) : file_(filePath) {}

QString Registry::fullPath(const QString &key) const
{
    // "\Software\X\" becomes "HKEY_CURRENT_USER\Software\X", and an empty key becomes the root
    // alone. The result is never empty, so an empty current_ can stand for no open key.
    QString relative = key;
    while (relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    relative = cleanKeyPath(relative);
    const QString root = QString::fromLatin1(RootName);
    return relative.isEmpty() ? root : root + QLatin1Char('\\') + relative;
}

// Outside beginReads() each call replaces seen_, so the reference, and the value pointers that
// lookUp() takes from it, must be used before the next call.
const RegistryFile::Snapshot &Registry::look() const
{
    if (!holding_ || !seen_)
        seen_ = file_.read();
    return *seen_;
}

void Registry::beginReads()
{
    holding_ = true;
    seen_.reset();
}

bool Registry::keyExists(const QString &key) const
{
    const QString path = fullPath(key);
    const RegistryFile::Snapshot &now = look();
    // The root counts as existing even when no document was parsed; any other key must be found in
    // one.
    if (path.compare(QLatin1String(RootName), Qt::CaseInsensitive) != 0
        && (now.state != RegistryFile::State::Parsed || !now.document.keyExists(path)))
        return false;
    return now.state != RegistryFile::State::Unreadable && file_.writable();
}

bool Registry::openKey(const QString &key, bool canCreate)
{
    closeKey();
    const QString path = fullPath(key);
    if (!keyExists(key)) {
        if (!canCreate)
            return false;
        // keyExists() has just filled seen_. It is moved out because the update may change the
        // file, and is still handed over as the last known state.
        const std::optional<RegistryFile::Snapshot> known = std::exchange(seen_, std::nullopt);
        try {
            file_.update(
                [&path](RegDocument &doc) {
                    // A path that only has keys below it exists without a section of its own, and
                    // gets none here. Such a path can arrive when keyExists() found the file not
                    // writable.
                    if (!doc.keyExists(path))
                        doc.ensureKey(path);
                },
                known ? &*known : nullptr);
        } catch (const FileError &) {
            return false;
        }
    }
    current_ = path;
    return true;
}

void Registry::closeKey()
{
    current_.clear();
}

const RegValue *Registry::lookUp(const QString &name) const
{
    if (current_.isEmpty())
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": no key is open.").arg(name));
    const RegistryFile::Snapshot &now = look();
    if (now.state == RegistryFile::State::Unreadable)
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": cannot read file \"%2\". %3")
                                      .arg(name, file_.path(), now.error));
    return now.document.findValue(current_, name);
}

QString Registry::readString(const QString &name) const
{
    const RegValue *value = lookUp(name);
    // Tested before the type, so a value without data reads as empty text even when it is binary.
    if (!value || value->data.isEmpty())
        return QString();
    if (value->type != regtype::Sz && value->type != regtype::ExpandSz)
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": it is not a string.").arg(name));
    const qsizetype end = value->data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? value->data : value->data.left(end));
}

namespace {

bool isInteger(const RegValue &value)
{
    return value.type == regtype::Dword && value.data.size() <= 4;
}

// Fewer than 4 bytes are the low bytes.
int32_t integerOf(const RegValue &value)
{
    // Taken from the last byte to the first: the bytes 34 12 give 0x12, then 0x1234. No data gives
    // 0. Callers check isInteger() first, which keeps the size within 4 bytes.
    uint32_t number = 0;
    for (qsizetype i = value.data.size() - 1; i >= 0; --i)
        number = number << 8 | uchar(value.data[i]);
    return int32_t(number);
}

}  // namespace

int32_t Registry::readInteger(const QString &name) const
{
    const RegValue *value = lookUp(name);
    if (!value)
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": it does not exist.").arg(name));
    if (!isInteger(*value))
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": it is not a 32-bit "
                                                 "integer (REG_DWORD).").arg(name));
    return integerOf(*value);
}

std::optional<int32_t> Registry::readIntegerIfPresent(const QString &name) const
{
    const RegValue *value = lookUp(name);
    if (!value || !isInteger(*value))
        return std::nullopt;
    return integerOf(*value);
}

bool Registry::readBool(const QString &name) const
{
    return readInteger(name) != 0;
}

void Registry::store(const PendingWrite &write)
{
    try {
        file_.update([&](RegDocument &doc) { doc.setValue(write.key, write.name, write.type, write.data); });
    } catch (const FileError &e) {
        throw RegistryError(write.name, QStringLiteral("Cannot write the value \"%1\": %2")
                                            .arg(write.name, QString::fromStdString(e.what())));
    }
}

void Registry::write(const QString &name, uint32_t type, const QByteArray &data)
{
    if (current_.isEmpty())
        throw RegistryError(name, QStringLiteral("Cannot write the value \"%1\": no key is open.").arg(name));
    // The key path is stored with the write, so opening another key before commitWrites() does not
    // redirect it.
    PendingWrite pending{current_, name, type, data};
    if (collecting_) {
        pending_.append(std::move(pending));
        return;
    }
    // Dropped before storing, so that held reads look at the file anew even if the write fails.
    seen_.reset();
    store(pending);
}

void Registry::beginWrites()
{
    collecting_ = true;
}

void Registry::commitWrites()
{
    collecting_ = false;
    // Emptied before a change is tried, so a failure leaves nothing behind for a later commit.
    const QList<PendingWrite> writes = std::exchange(pending_, {});
    if (writes.isEmpty())
        return;
    // The file as the last look found it saves parsing it again when it is unchanged.
    const std::optional<RegistryFile::Snapshot> known = std::exchange(seen_, std::nullopt);
    try {
        file_.update(
            [&writes](RegDocument &doc) {
                for (const PendingWrite &w : writes)
                    doc.setValue(w.key, w.name, w.type, w.data);
            },
            known ? &*known : nullptr);
        return;
    } catch (const FileError &) {
        // Stored again one by one below: the write that fails then names its value.
    }
    // The first failure throws out of the loop, so the writes after it are dropped.
    for (const PendingWrite &w : writes)
        store(w);
}

void Registry::writeString(const QString &name, const QString &value)
{
    write(name, regtype::Sz, value.toUtf8() + '\0');
}

void Registry::writeInteger(const QString &name, int32_t value)
{
    // -1 is stored as the bytes ff ff ff ff, which readInteger() turns back into -1.
    write(name, regtype::Dword, dwordBytes(uint32_t(value)));
}

void Registry::writeBool(const QString &name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

}  // namespace platform
