#include "registry.h"

#include "file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---------------------------------------------------------------------------------------
// RegDocument: bytes in, bytes out.

namespace {

const char RootName[] = "HKEY_CURRENT_USER";

// A key path or value name as text. A leading U+FEFF is part of the name, as the
// comparisons with the stored bytes see it; QString::fromUtf8 would drop it.
QString nameText(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

bool sameName(const QByteArray &stored, const QString &name)
{
    return QAnyStringView::compare(QUtf8StringView(stored), name, Qt::CaseInsensitive) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmed(const QByteArray &line)
{
    int begin = 0;
    int end = line.size();
    while (begin < end && isBlank(line[begin]))
        ++begin;
    while (end > begin && isBlank(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits, nothing else.
std::optional<uint32_t> parseHexNumber(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | uint32_t(digit);
    }
    return value;
}

// A quoted text starting at line[pos] == '"'. Only \\ and \" are escapes; a backslash
// before any other character stays as written. Moves pos past the closing quote.
std::optional<QByteArray> parseQuoted(const QByteArray &line, int &pos)
{
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    QByteArray out;
    int run = pos + 1;  // start of the bytes not yet copied
    for (int i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            out.append(line.constData() + run, i - run);
            pos = i + 1;
            return out;
        }
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
            out.append(line.constData() + run, i - run);
            run = ++i;
        }
    }
    return std::nullopt;
}

// "xx,xx,..." with blanks allowed around the items and one trailing comma tolerated.
std::optional<QByteArray> parseHexBytes(const QByteArray &text)
{
    QByteArray out;
    const char *p = text.constData();
    const char *const end = p + text.size();
    const auto skipBlanks = [&]() {
        while (p < end && isBlank(*p))
            ++p;
    };
    skipBlanks();
    if (p == end)
        return out;
    out.reserve(text.size() / 3 + 1);
    for (;;) {
        int digits = 0;
        int value = 0;
        for (; p < end && digits <= 2 && hexDigit(*p) >= 0; ++p, ++digits)
            value = value * 16 + hexDigit(*p);
        if (digits == 0 || digits > 2)
            return std::nullopt;
        out += char(value);
        skipBlanks();
        if (p == end)
            return out;
        if (*p != ',')
            return std::nullopt;
        ++p;
        skipBlanks();
        if (p == end)
            return out;
    }
}

QByteArray dwordBytes(uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (8 * i)) & 0xff);
    return out;
}

bool startsWithNoCase(const QByteArray &text, int pos, const char *prefix)
{
    const int n = int(std::strlen(prefix));
    return pos + n <= text.size() && qstrnicmp(text.constData() + pos, prefix, n) == 0;
}

struct ParsedData {
    bool remove = false;
    uint32_t type = regtype::None;
    QByteArray data;
};

// The part after "=": "text", dword:..., hex:..., hex(T):..., or - (remove).
std::optional<ParsedData> parseData(const QByteArray &text)
{
    ParsedData out;
    int pos = 0;
    if (text == "-") {
        out.remove = true;
        return out;
    }
    if (text.startsWith('"')) {
        const auto value = parseQuoted(text, pos);
        if (!value || !trimmed(text.mid(pos)).isEmpty())
            return std::nullopt;
        out.type = regtype::Sz;
        out.data = *value + '\0';
        return out;
    }
    if (startsWithNoCase(text, 0, "dword:")) {
        const auto value = parseHexNumber(trimmed(text.mid(6)));
        if (!value)
            return std::nullopt;
        out.type = regtype::Dword;
        out.data = dwordBytes(*value);
        return out;
    }
    if (startsWithNoCase(text, 0, "hex:")) {
        pos = 4;
        out.type = regtype::Binary;
    } else if (startsWithNoCase(text, 0, "hex(")) {
        const int close = text.indexOf(')', 4);
        if (close < 0 || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        const auto type = parseHexNumber(text.mid(4, close - 4));
        if (!type)
            return std::nullopt;
        out.type = *type;
        pos = close + 2;
    } else {
        return std::nullopt;
    }
    const auto bytes = parseHexBytes(text.mid(pos));
    if (!bytes)
        return std::nullopt;
    out.data = *bytes;
    return out;
}

QByteArray quoted(const QByteArray &text)
{
    QByteArray out = "\"";
    out.reserve(text.size() + 2);
    int run = 0;  // start of the bytes not yet copied
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' || text[i] == '"') {
            out.append(text.constData() + run, i - run);
            out += '\\';
            run = i;
        }
    }
    out.append(text.constData() + run, text.size() - run);
    return out + '"';
}

// REG_SZ text that a quoted string can carry: one final NUL, no other NUL, no line break.
bool quotable(const QByteArray &data)
{
    if (data.isEmpty() || data.back() != '\0')
        return false;
    for (int i = 0; i < data.size() - 1; ++i) {
        const char c = data[i];
        if (c == '\0' || c == '\n' || c == '\r')
            return false;
    }
    return true;
}

// "xx,xx,..." after `prefix`; a line that would pass 80 columns goes on, after a
// backslash, on the next line indented by two blanks.
void renderHex(QByteArray &out, const QByteArray &prefix, const QByteArray &data)
{
    static const char digits[] = "0123456789abcdef";
    constexpr int Width = 80;
    // Filled through a pointer; each byte takes at most "xx," and one line break "\\\n  ".
    QByteArray text(prefix.size() + data.size() * 7 + 1, Qt::Uninitialized);
    char *p = text.data();
    std::memcpy(p, prefix.constData(), size_t(prefix.size()));
    p += prefix.size();
    int column = int(prefix.size());
    int onLine = 0;  // bytes on the current line; a line takes at least one
    for (int i = 0; i < data.size(); ++i) {
        const bool last = i == data.size() - 1;
        // "xx," and room for the continuation backslash, or the final "xx".
        if (onLine > 0 && column + (last ? 2 : 4) > Width) {
            std::memcpy(p, "\\\n  ", 4);
            p += 4;
            column = 2;
            onLine = 0;
        }
        const uchar b = uchar(data[i]);
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
        column += 2;
        if (!last) {
            *p++ = ',';
            ++column;
        }
        ++onLine;
    }
    *p++ = '\n';
    text.truncate(p - text.constData());
    out += text;
}

QString cleanKeyPath(const QString &path)
{
    QString out = path;
    while (out.endsWith(QLatin1Char('\\')))
        out.chop(1);
    return out;
}

// The section that names the key, or -1.
int keyIndex(const QList<RegKey> &keys, const QString &path)
{
    const QString wanted = cleanKeyPath(path);
    for (int i = 0; i < keys.size(); ++i) {
        if (sameName(keys[i].path, wanted))
            return i;
    }
    return -1;
}

}  // namespace

std::optional<RegDocument> RegDocument::parse(const QByteArray &bytes)
{
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    RegDocument doc;
    // Case-folded value names of each section, to find repeated names at once.
    QList<QHash<QString, int>> names;
    const auto folded = [](const QByteArray &name) { return nameText(name).toCaseFolded(); };
    const auto reindex = [&]() {
        names.clear();
        for (const RegKey &key : doc.keys) {
            QHash<QString, int> index;
            for (int v = 0; v < key.values.size(); ++v)
                index.insert(folded(key.values[v].name), v);
            names.append(index);
        }
    };
    bool header = false;
    // Index of the section that values go to; -1 before the first section, -2 after a
    // "[-key]", whose values are dropped as the registry editor drops them.
    int current = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = trimmed(lines[i]);
        if (line.isEmpty())
            continue;
        if (!header) {
            if (line != "REGEDIT4")
                return std::nullopt;
            header = true;
            continue;
        }
        if (line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']') || line.size() < 3)
                return std::nullopt;
            QByteArray path = line.mid(1, line.size() - 2);
            if (path.startsWith('-')) {
                const QString gone = cleanKeyPath(nameText(path.mid(1)));
                if (gone.isEmpty())
                    return std::nullopt;
                for (int k = doc.keys.size() - 1; k >= 0; --k) {
                    const QString name = nameText(doc.keys[k].path);
                    if (name.compare(gone, Qt::CaseInsensitive) == 0
                        || name.startsWith(gone + QLatin1Char('\\'), Qt::CaseInsensitive))
                        doc.keys.removeAt(k);
                }
                reindex();
                current = -2;
                continue;
            }
            while (path.endsWith('\\'))
                path.chop(1);
            if (path.isEmpty())
                return std::nullopt;
            // The path is kept in its own bytes; it is only compared as text.
            current = keyIndex(doc.keys, nameText(path));
            if (current < 0) {
                current = int(doc.keys.size());
                doc.keys.append(RegKey{path, {}});
                names.append(QHash<QString, int>());
            }
            continue;
        }

        // A value: @ or "name", =, data.
        if (current == -1)
            return std::nullopt;
        int pos = 0;
        QByteArray name;
        if (line[0] == '@') {
            pos = 1;
        } else {
            const auto quotedName = parseQuoted(line, pos);
            if (!quotedName)
                return std::nullopt;
            name = *quotedName;
        }
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        ++pos;
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        QByteArray data = line.mid(pos);
        // hex data may go on over the next lines, each but the last ending in "\".
        if (startsWithNoCase(data, 0, "hex")) {
            while (data.endsWith('\\')) {
                data.chop(1);
                if (++i >= lines.size())
                    return std::nullopt;
                data += trimmed(lines[i]);
            }
        }
        const auto parsed = parseData(data);
        if (!parsed)
            return std::nullopt;
        if (current < 0)
            continue;
        QList<RegValue> &values = doc.keys[current].values;
        QHash<QString, int> &index = names[current];
        const QString key = folded(name);
        const int found = index.value(key, -1);
        if (parsed->remove) {
            if (found >= 0) {
                values.removeAt(found);
                reindex();
            }
        } else if (found >= 0) {
            values[found].type = parsed->type;
            values[found].data = parsed->data;
        } else {
            index.insert(key, int(values.size()));
            values.append(RegValue{name, parsed->type, parsed->data});
        }
    }
    if (!header)
        return std::nullopt;
    return doc;
}

QByteArray RegDocument::render() const
{
    QByteArray out = "REGEDIT4\n";
    for (const RegKey &key : keys) {
        out += "\n[" + key.path + "]\n";
        for (const RegValue &value : key.values) {
            const QByteArray prefix = (value.name.isEmpty() ? QByteArray("@") : quoted(value.name)) + '=';
            if (value.type == regtype::Sz && quotable(value.data)) {
                out += prefix + quoted(value.data.left(value.data.size() - 1)) + '\n';
            } else if (value.type == regtype::Dword && value.data.size() == 4) {
                uint32_t number = 0;
                for (int i = 3; i >= 0; --i)
                    number = number << 8 | uchar(value.data[i]);
                out += prefix + "dword:" + QByteArray::number(number, 16).rightJustified(8, '0') + '\n';
            } else if (value.type == regtype::Binary) {
                renderHex(out, prefix + "hex:", value.data);
            } else {
                renderHex(out, prefix + "hex(" + QByteArray::number(value.type, 16) + "):", value.data);
            }
        }
    }
    return out + '\n';
}

bool RegDocument::keyExists(const QString &path) const
{
    const QString wanted = cleanKeyPath(path);
    for (const RegKey &key : keys) {
        const QString name = nameText(key.path);
        if (name.compare(wanted, Qt::CaseInsensitive) == 0
            || name.startsWith(wanted + QLatin1Char('\\'), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

const RegKey *RegDocument::findKey(const QString &path) const
{
    const int i = keyIndex(keys, path);
    return i < 0 ? nullptr : &keys[i];
}

RegKey &RegDocument::ensureKey(const QString &path)
{
    const int i = keyIndex(keys, path);
    if (i >= 0)
        return keys[i];
    keys.append(RegKey{cleanKeyPath(path).toUtf8(), {}});
    return keys.last();
}

const RegValue *RegDocument::findValue(const QString &keyPath, const QString &name) const
{
    const RegKey *key = findKey(keyPath);
    if (!key)
        return nullptr;
    for (const RegValue &value : key->values) {
        if (sameName(value.name, name))
            return &value;
    }
    return nullptr;
}

void RegDocument::setValue(const QString &keyPath, const QString &name, uint32_t type,
                           const QByteArray &data)
{
    QList<RegValue> &values = ensureKey(keyPath).values;
    for (int i = values.size() - 1; i >= 0; --i) {
        if (sameName(values[i].name, name))
            values.removeAt(i);
    }
    values.append(RegValue{name.toUtf8(), type, data});
}

// ---------------------------------------------------------------------------------------
// RegistryFile: the file on disk.

namespace {

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Closes a descriptor when it goes out of scope (and with it any flock on it).
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// False with errno set when not every byte could be written.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Replaces `target` with `bytes` so that it holds either the old or the new bytes even
// when the process dies or the machine stops half-way: a new file beside it, flushed,
// renamed over it, and the folder flushed so that the rename itself is kept.
void replaceFile(const QString &target, const QByteArray &bytes, mode_t mode)
{
    const QString temp = target + QStringLiteral(".new");
    const QByteArray tempName = nativePath(temp);
    Descriptor file;
    // Whatever an earlier, interrupted write left there is removed, and never followed.
    ::unlink(tempName.constData());
    file.fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file.fd < 0) {
        const int err = errno;
        throw FileError(temp, QStringLiteral("Cannot create file \"%1\". %2").arg(temp, reason(err)));
    }
    const auto failed = [&](int err) {
        if (file.fd >= 0)
            ::close(file.fd);
        file.fd = -1;
        ::unlink(tempName.constData());
        return FileError(temp, QStringLiteral("Error writing file \"%1\". %2").arg(temp, reason(err)));
    };
    if (mode != 0 && ::fchmod(file.fd, mode) != 0)
        throw failed(errno);
    if (!writeAll(file.fd, bytes) || ::fsync(file.fd) != 0)
        throw failed(errno);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        throw failed(errno);
    if (::rename(tempName.constData(), nativePath(target).constData()) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        throw FileError(target, QStringLiteral("Cannot replace file \"%1\". %2").arg(target, reason(err)));
    }
    Descriptor folder;
    folder.fd = ::open(nativePath(QFileInfo(target).absolutePath()).constData(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0)
        ::fsync(folder.fd);  // some file systems refuse this; the data itself is flushed
}

}  // namespace

QString RegistryFile::defaultPath()
{
    QString base = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty())
        base = QFile::decodeName(qgetenv("HOME")) + QStringLiteral("/.config");
    return base + QStringLiteral("/Tavrix-Software/Sorvane MP3.reg");
}

RegistryFile::RegistryFile(QString path) : path_(std::move(path)) {}

RegistryFile::Snapshot RegistryFile::read() const
{
    Snapshot out;
    Descriptor file;
    // Non-blocking, so that a pipe in its place is not waited on; a plain file reads as usual.
    file.fd = ::open(nativePath(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            out.state = State::Missing;
        } else {
            out.state = State::Unreadable;
            out.error = reason(err);
        }
        return out;
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.state = State::Unreadable;
        out.error = S_ISDIR(st.st_mode) ? reason(EISDIR) : QStringLiteral("Not a regular file");
        return out;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.state = State::Unreadable;
            out.error = reason(errno);
            out.bytes.clear();
            return out;
        }
        if (n == 0)
            break;
        out.bytes.append(buffer, n);
    }
    if (auto doc = RegDocument::parse(out.bytes)) {
        out.state = State::Parsed;
        out.document = std::move(*doc);
    } else {
        out.state = State::Broken;
    }
    return out;
}

bool RegistryFile::writable() const
{
    const QByteArray name = nativePath(path_);
    if (::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0)
        return false;
    return ::access(nativePath(QFileInfo(path_).absolutePath()).constData(), W_OK) == 0;
}

void RegistryFile::update(const std::function<void(RegDocument &)> &change) const
{
    const QFileInfo info(path_);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(folder, QStringLiteral("Cannot create folder \"%1\".").arg(folder));

    // Writers take turns on a lock file that is never replaced; the store itself is
    // replaced by rename, so a lock on it would not carry over to the new file.
    const QString lockPath = path_ + QStringLiteral(".lock");
    Descriptor lock;
    lock.fd = ::open(nativePath(lockPath).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (lock.fd < 0) {
        const int err = errno;
        throw FileError(lockPath, QStringLiteral("Cannot create file \"%1\". %2").arg(lockPath, reason(err)));
    }
    while (::flock(lock.fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno;
        throw FileError(lockPath, QStringLiteral("Cannot lock file \"%1\". %2").arg(lockPath, reason(err)));
    }

    // A link to the store is kept a link: its target is what gets replaced.
    QString target = path_;
    if (info.isSymLink())
        target = info.symLinkTarget();

    Snapshot now = read();
    mode_t mode = 0;
    switch (now.state) {
    case State::Missing:
        break;
    case State::Unreadable:
        throw FileError(path_, QStringLiteral("Cannot read file \"%1\". %2").arg(path_, now.error));
    case State::Parsed:
    case State::Broken: {
        const QByteArray name = nativePath(target);
        if (::access(name.constData(), W_OK) != 0) {
            const int err = errno;
            throw FileError(path_, QStringLiteral("Cannot write file \"%1\". %2").arg(path_, reason(err)));
        }
        struct stat st;
        if (::stat(name.constData(), &st) == 0)
            mode = st.st_mode & 07777;
        break;
    }
    }
    if (now.state == State::Broken)
        replaceFile(target + QStringLiteral(".broken"), now.bytes, mode);

    change(now.document);
    replaceFile(target, now.document.render(), mode);
}

// ---------------------------------------------------------------------------------------
// Registry: the typed wrapper.

RegistryError::RegistryError(const QString &valueName, const QString &message)
    : std::runtime_error(message.toStdString()), valueName_(valueName)
{
}

Registry::Registry() = default;

Registry::Registry(const QString &filePath) : file_(filePath) {}

QString Registry::fullPath(const QString &key) const
{
    QString relative = key;
    while (relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    relative = cleanKeyPath(relative);
    const QString root = QString::fromLatin1(RootName);
    return relative.isEmpty() ? root : root + QLatin1Char('\\') + relative;
}

bool Registry::keyExists(const QString &key) const
{
    const QString path = fullPath(key);
    const RegistryFile::Snapshot now = file_.read();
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
        try {
            file_.update([&path](RegDocument &doc) {
                if (!doc.keyExists(path))
                    doc.ensureKey(path);
            });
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

const RegValue *Registry::lookUp(const QString &name, RegistryFile::Snapshot &snapshot) const
{
    if (current_.isEmpty())
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": no key is open.").arg(name));
    snapshot = file_.read();
    if (snapshot.state == RegistryFile::State::Unreadable)
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": cannot read file \"%2\". %3")
                                      .arg(name, file_.path(), snapshot.error));
    return snapshot.document.findValue(current_, name);
}

QString Registry::readString(const QString &name) const
{
    RegistryFile::Snapshot snapshot;
    const RegValue *value = lookUp(name, snapshot);
    if (!value || value->data.isEmpty())
        return QString();
    if (value->type != regtype::Sz && value->type != regtype::ExpandSz)
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": it is not a string.").arg(name));
    const int end = value->data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? value->data : value->data.left(end));
}

int32_t Registry::readInteger(const QString &name) const
{
    RegistryFile::Snapshot snapshot;
    const RegValue *value = lookUp(name, snapshot);
    if (!value)
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": it does not exist.").arg(name));
    if (value->type != regtype::Dword || value->data.size() > 4)
        throw RegistryError(name, QStringLiteral("Cannot read the value \"%1\": it is not a 32-bit "
                                                 "integer (REG_DWORD).").arg(name));
    uint32_t number = 0;
    for (int i = int(value->data.size()) - 1; i >= 0; --i)
        number = number << 8 | uchar(value->data[i]);
    return int32_t(number);
}

bool Registry::readBool(const QString &name) const
{
    return readInteger(name) != 0;
}

void Registry::write(const QString &name, uint32_t type, const QByteArray &data)
{
    if (current_.isEmpty())
        throw RegistryError(name, QStringLiteral("Cannot write the value \"%1\": no key is open.").arg(name));
    try {
        const QString key = current_;
        file_.update([&](RegDocument &doc) { doc.setValue(key, name, type, data); });
    } catch (const FileError &e) {
        throw RegistryError(name, QStringLiteral("Cannot write the value \"%1\": %2")
                                      .arg(name, QString::fromStdString(e.what())));
    }
}

void Registry::writeString(const QString &name, const QString &value)
{
    write(name, regtype::Sz, value.toUtf8() + '\0');
}

void Registry::writeInteger(const QString &name, int32_t value)
{
    write(name, regtype::Dword, dwordBytes(uint32_t(value)));
}

void Registry::writeBool(const QString &name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

}  // namespace platform
