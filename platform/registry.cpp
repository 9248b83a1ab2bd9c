#include "registry.h"

#include "file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Names compare without regard to case: two names are the same when their case-folded
// texts are equal, as QString::compare(..., Qt::CaseInsensitive) folds them.
QString folded(QByteArrayView utf8)
{
    // ASCII, by far the most common, folds byte by byte.
    QString out(utf8.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (const char c : utf8) {
        if (uchar(c) >= 0x80)
            return nameText(utf8).toCaseFolded();
        *p++ = QLatin1Char(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    }
    return out;
}

bool isAscii(QByteArrayView text)
{
    for (const char c : text) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// Whether two names in their bytes are the same name: ASCII compares byte by byte
// without regard to case, anything else by its folded text.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (isAscii(a) && isAscii(b))
        return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
    return folded(a) == folded(b);
}

// A section's values are searched one by one up to this many; beyond, through an index.
constexpr qsizetype SearchedValues = 8;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlank(line[begin]))
        ++begin;
    while (end > begin && isBlank(line[end - 1]))
        --end;
    return line.sliced(begin, end - begin);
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
std::optional<uint32_t> parseHexNumber(QByteArrayView text)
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

// A quoted text starting at line[pos] == '"', with a NUL after it when `withNul`. Only
// \\ and \" are escapes; a backslash before any other character stays as written. Moves
// pos past the closing quote.
std::optional<QByteArray> parseQuoted(QByteArrayView line, qsizetype &pos, bool withNul = false)
{
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    // Found first, so that the text is copied once into a block of its size.
    qsizetype close = -1;
    qsizetype escapes = 0;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            close = i;
            break;
        }
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
            ++escapes;
            ++i;
        }
    }
    if (close < 0)
        return std::nullopt;
    QByteArray out(close - pos - 1 - escapes + (withNul ? 1 : 0), Qt::Uninitialized);
    char *p = out.data();
    for (qsizetype i = pos + 1; i < close; ++i) {
        if (line[i] == '\\' && (line[i + 1] == '\\' || line[i + 1] == '"'))
            ++i;
        *p++ = line[i];
    }
    if (withNul)
        *p = '\0';
    pos = close + 1;
    return out;
}

// "xx,xx,..." with blanks allowed around the items and one trailing comma tolerated.
std::optional<QByteArray> parseHexBytes(QByteArrayView text)
{
    QByteArray out;
    const char *p = text.data();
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

bool startsWithNoCase(QByteArrayView text, const char *prefix)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    return n <= text.size() && qstrnicmp(text.data(), prefix, n) == 0;
}

struct ParsedData {
    bool remove = false;
    uint32_t type = regtype::None;
    QByteArray data;
};

// The part after "=": "text", dword:..., hex:..., hex(T):..., or - (remove).
std::optional<ParsedData> parseData(QByteArrayView text)
{
    ParsedData out;
    qsizetype pos = 0;
    if (text == "-") {
        out.remove = true;
        return out;
    }
    if (text.startsWith('"')) {
        auto value = parseQuoted(text, pos, true);
        if (!value || !trimmed(text.sliced(pos)).isEmpty())
            return std::nullopt;
        out.type = regtype::Sz;
        out.data = std::move(*value);
        return out;
    }
    if (startsWithNoCase(text, "dword:")) {
        const auto value = parseHexNumber(trimmed(text.sliced(6)));
        if (!value)
            return std::nullopt;
        out.type = regtype::Dword;
        out.data = dwordBytes(*value);
        return out;
    }
    if (startsWithNoCase(text, "hex:")) {
        pos = 4;
        out.type = regtype::Binary;
    } else if (startsWithNoCase(text, "hex(")) {
        const qsizetype close = text.indexOf(')', 4);
        if (close < 0 || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        const auto type = parseHexNumber(text.sliced(4, close - 4));
        if (!type)
            return std::nullopt;
        out.type = *type;
        pos = close + 2;
    } else {
        return std::nullopt;
    }
    const auto bytes = parseHexBytes(text.sliced(pos));
    if (!bytes)
        return std::nullopt;
    out.data = *bytes;
    return out;
}

void appendQuoted(QByteArray &out, QByteArrayView text)
{
    out += '"';
    qsizetype run = 0;  // start of the bytes not yet copied
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' || text[i] == '"') {
            out.append(text.data() + run, i - run);
            out += '\\';
            run = i;
        }
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

// REG_SZ text that a quoted string can carry: one final NUL, no other NUL, no line break.
bool quotable(const QByteArray &data)
{
    if (data.isEmpty() || data.back() != '\0')
        return false;
    for (qsizetype i = 0; i < data.size() - 1; ++i) {
        const char c = data[i];
        if (c == '\0' || c == '\n' || c == '\r')
            return false;
    }
    return true;
}

const char HexDigits[] = "0123456789abcdef";

// "xx,xx,..." after the line's start at `lineStart`; a line that would pass 80 columns
// goes on, after a backslash, on the next line indented by two blanks.
void appendHex(QByteArray &out, qsizetype lineStart, const QByteArray &data)
{
    constexpr int Width = 80;
    const qsizetype start = out.size();
    // Filled through a pointer; each byte takes at most "xx," and one line break "\\\n  ".
    out.resize(start + data.size() * 7 + 1);
    char *p = out.data() + start;
    qsizetype column = start - lineStart;
    int onLine = 0;  // bytes on the current line; a line takes at least one
    for (qsizetype i = 0; i < data.size(); ++i) {
        const bool last = i == data.size() - 1;
        // "xx," and room for the continuation backslash, or the final "xx".
        if (onLine > 0 && column + (last ? 2 : 4) > Width) {
            std::memcpy(p, "\\\n  ", 4);
            p += 4;
            column = 2;
            onLine = 0;
        }
        const uchar b = uchar(data[i]);
        *p++ = HexDigits[b >> 4];
        *p++ = HexDigits[b & 15];
        column += 2;
        if (!last) {
            *p++ = ',';
            ++column;
        }
        ++onLine;
    }
    *p++ = '\n';
    out.truncate(p - out.constData());
}

void appendHexNumber(QByteArray &out, uint32_t number, int minDigits)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = HexDigits[number & 15];
        number >>= 4;
    } while (number != 0);
    for (int i = n; i < minDigits; ++i)
        out += '0';
    while (n > 0)
        out += digits[--n];
}

QString cleanKeyPath(const QString &path)
{
    QString out = path;
    while (out.endsWith(QLatin1Char('\\')))
        out.chop(1);
    return out;
}

// The lines of a file: split at LF, one CR before it dropped.
class Lines {
public:
    explicit Lines(QByteArrayView text) : text_(text) {}
    bool next(QByteArrayView &line)
    {
        if (pos_ > text_.size())
            return false;
        qsizetype end = text_.indexOf('\n', pos_);
        if (end < 0)
            end = text_.size();
        line = text_.sliced(pos_, end - pos_);
        if (line.endsWith('\r'))
            line.chop(1);
        pos_ = end + 1;
        return true;
    }

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
};

}  // namespace

int RegDocument::pathNode(const QString &foldedPath, bool create) const
{
    int node = 0;
    qsizetype from = 0;
    for (;;) {
        qsizetype to = foldedPath.indexOf(QLatin1Char('\\'), from);
        if (to < 0)
            to = foldedPath.size();
        Child step{node, foldedPath.mid(from, to - from)};
        int child = children_.value(step, -1);
        if (child < 0) {
            if (!create)
                return -1;
            child = int(nodes_.size());
            nodes_[size_t(node)].children.append(child);
            PathNode made;
            made.name = step.name;
            made.parent = node;
            nodes_.push_back(std::move(made));
            children_.insert(std::move(step), child);
        }
        node = child;
        if (to == foldedPath.size())
            return node;
        from = to + 1;
    }
}

void RegDocument::countKeyAt(int node, int key) const
{
    nodes_[size_t(node)].key = key;
    for (int n = node; n >= 0; n = nodes_[size_t(n)].parent)
        ++nodes_[size_t(n)].keysAtOrBelow;
}

void RegDocument::buildTree() const
{
    nodes_.clear();
    children_.clear();
    nodes_.emplace_back();
    for (auto it = keyOf_.cbegin(); it != keyOf_.cend(); ++it)
        countKeyAt(pathNode(it.key(), true), it.value());
}

int RegDocument::addKey(const QByteArray &path, const QString &foldedPath)
{
    const int key = int(keys.size());
    keys.append(RegKey{path, {}});
    keyOf_.insert(foldedPath, key);
    foldedPaths_.append(foldedPath);
    indexedKeys_ = keys.size();
    if (!nodes_.empty())
        countKeyAt(pathNode(foldedPath, true), key);
    return key;
}

QList<int> RegDocument::removeKeysFrom(const QString &foldedPath)
{
    if (nodes_.empty())
        buildTree();
    QList<int> removed;
    const int node = pathNode(foldedPath, false);
    if (node < 0)
        return removed;
    PathNode &top = nodes_[size_t(node)];
    const int count = top.keysAtOrBelow;
    const int parent = top.parent;
    children_.remove(Child{parent, top.name});
    top.parent = -2;
    for (int n = parent; n >= 0; n = nodes_[size_t(n)].parent)
        nodes_[size_t(n)].keysAtOrBelow -= count;
    // Each node is visited here once: it is out of the tree afterwards. Children taken
    // out before are passed over.
    QList<int> stack = {node};
    while (!stack.isEmpty()) {
        const int at = stack.takeLast();
        const PathNode &here = nodes_[size_t(at)];
        if (here.key >= 0) {
            removed.append(here.key);
            keyOf_.remove(foldedPaths_[here.key]);
        }
        for (const int child : here.children) {
            if (nodes_[size_t(child)].parent == at)
                stack.append(child);
        }
    }
    return removed;
}

void RegDocument::buildIndex() const
{
    keyOf_.clear();
    foldedPaths_.clear();
    valueIndex_.clear();
    nodes_.clear();
    children_.clear();
    foldedPaths_.reserve(keys.size());
    for (qsizetype k = 0; k < keys.size(); ++k) {
        // A path named twice (possible only in keys put together by hand) is found at
        // its first section, as a search from the front would find it.
        foldedPaths_.append(folded(keys[k].path));
        if (!keyOf_.contains(foldedPaths_.last()))
            keyOf_.insert(foldedPaths_.last(), int(k));
    }
    indexedKeys_ = keys.size();
}

int RegDocument::valueIndex(int key, QByteArrayView name, const QList<bool> *removed) const
{
    const QList<RegValue> &values = keys[key].values;
    const auto kept = [removed](qsizetype v) { return !removed || v >= removed->size() || !removed->at(v); };
    if (values.size() <= SearchedValues) {
        for (qsizetype v = 0; v < values.size(); ++v) {
            if (kept(v) && sameName(values[v].name, name))
                return int(v);
        }
        return -1;
    }
    auto index = valueIndex_.find(key);
    if (index == valueIndex_.end()) {
        // A name twice (possible only in values put together by hand) is found at its
        // first value, as a search from the front would find it.
        index = valueIndex_.insert(key, QHash<QString, int>());
        for (qsizetype v = values.size() - 1; v >= 0; --v) {
            if (kept(v))
                index->insert(folded(values[v].name), int(v));
        }
    }
    return index->value(folded(name), -1);
}

int RegDocument::keyIndex(const QString &path) const
{
    if (indexedKeys_ != keys.size())
        buildIndex();
    return keyOf_.value(cleanKeyPath(path).toCaseFolded(), -1);
}

std::optional<RegDocument> RegDocument::parse(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    RegDocument doc;
    doc.indexedKeys_ = 0;
    // Room for as many sections as there could be, so that the index does not grow in steps.
    doc.keyOf_.reserve(qsizetype(std::count(text.begin(), text.end(), '[')) + 1);
    // Sections and values that the import forms removed; dropped once the file is read.
    QList<bool> keyRemoved;
    QHash<int, QList<bool>> valueRemoved;
    bool header = false;
    // Index of the section that values go to; -1 before the first section, -2 after a
    // "[-key]", whose values are dropped as the registry editor drops them.
    int current = -1;
    Lines lines(text);
    QByteArrayView raw;
    while (lines.next(raw)) {
        const QByteArrayView line = trimmed(raw);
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
            QByteArrayView path = line.sliced(1, line.size() - 2);
            if (path.startsWith('-')) {
                const QString gone = cleanKeyPath(nameText(path.sliced(1)));
                if (gone.isEmpty())
                    return std::nullopt;
                for (const int key : doc.removeKeysFrom(gone.toCaseFolded()))
                    keyRemoved[key] = true;
                current = -2;
                continue;
            }
            while (path.endsWith('\\'))
                path.chop(1);
            if (path.isEmpty())
                return std::nullopt;
            // The path is kept in its own bytes; it is only compared as text.
            QString foldedPath = folded(path);
            current = doc.keyOf_.value(foldedPath, -1);
            if (current < 0) {
                current = doc.addKey(path.toByteArray(), foldedPath);
                keyRemoved.append(false);
            }
            continue;
        }

        // A value: @ or "name", =, data.
        if (current == -1)
            return std::nullopt;
        qsizetype pos = 0;
        QByteArray name;
        if (line[0] == '@') {
            pos = 1;
        } else {
            auto quotedName = parseQuoted(line, pos);
            if (!quotedName)
                return std::nullopt;
            name = std::move(*quotedName);
        }
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        ++pos;
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        QByteArrayView data = line.sliced(pos);
        // hex data may go on over the next lines, each but the last ending in "\".
        QByteArray joined;
        if (startsWithNoCase(data, "hex") && data.endsWith('\\')) {
            joined = data.toByteArray();
            while (joined.endsWith('\\')) {
                joined.chop(1);
                QByteArrayView more;
                if (!lines.next(more))
                    return std::nullopt;
                joined += trimmed(more);
            }
            data = joined;
        }
        auto parsed = parseData(data);
        if (!parsed)
            return std::nullopt;
        if (current < 0)
            continue;
        QList<RegValue> &values = doc.keys[current].values;
        QList<bool> *removed = valueRemoved.isEmpty() ? nullptr : &valueRemoved[current];
        const int found = doc.valueIndex(current, name, removed);
        const auto index = doc.valueIndex_.find(current);
        if (parsed->remove) {
            if (found >= 0) {
                if (!removed)
                    removed = &valueRemoved[current];
                removed->resize(values.size());
                (*removed)[found] = true;
                if (index != doc.valueIndex_.end())
                    index->remove(folded(name));
            }
        } else if (found >= 0) {
            values[found].type = parsed->type;
            values[found].data = std::move(parsed->data);
        } else {
            if (index != doc.valueIndex_.end())
                index->insert(folded(name), int(values.size()));
            values.append(RegValue{std::move(name), parsed->type, std::move(parsed->data)});
        }
    }
    if (!header)
        return std::nullopt;

    // Drop what the import forms removed; the positions change, so the index is built
    // again (only files with import forms pay for it).
    if (valueRemoved.isEmpty() && !keyRemoved.contains(true))
        return doc;
    for (auto it = valueRemoved.cbegin(); it != valueRemoved.cend(); ++it) {
        const QList<bool> &removed = it.value();
        QList<RegValue> &values = doc.keys[it.key()].values;
        QList<RegValue> kept;
        kept.reserve(values.size());
        for (qsizetype v = 0; v < values.size(); ++v) {
            if (v >= removed.size() || !removed[v])
                kept.append(std::move(values[v]));
        }
        values = std::move(kept);
    }
    QList<RegKey> keptKeys;
    keptKeys.reserve(doc.keys.size());
    for (qsizetype k = 0; k < doc.keys.size(); ++k) {
        if (!keyRemoved[k])
            keptKeys.append(std::move(doc.keys[k]));
    }
    doc.keys = std::move(keptKeys);
    doc.buildIndex();
    return doc;
}

QByteArray RegDocument::render() const
{
    QByteArray out = "REGEDIT4\n";
    for (const RegKey &key : keys) {
        out += "\n[";
        out += key.path;
        out += "]\n";
        for (const RegValue &value : key.values) {
            const qsizetype lineStart = out.size();
            if (value.name.isEmpty())
                out += '@';
            else
                appendQuoted(out, value.name);
            out += '=';
            if (value.type == regtype::Sz && quotable(value.data)) {
                appendQuoted(out, QByteArrayView(value.data).chopped(1));
                out += '\n';
            } else if (value.type == regtype::Dword && value.data.size() == 4) {
                uint32_t number = 0;
                for (int i = 3; i >= 0; --i)
                    number = number << 8 | uchar(value.data[i]);
                out += "dword:";
                appendHexNumber(out, number, 8);
                out += '\n';
            } else {
                if (value.type == regtype::Binary) {
                    out += "hex:";
                } else {
                    out += "hex(";
                    appendHexNumber(out, value.type, 1);
                    out += "):";
                }
                appendHex(out, lineStart, value.data);
            }
        }
    }
    out += '\n';
    return out;
}

bool RegDocument::keyExists(const QString &path) const
{
    if (indexedKeys_ != keys.size())
        buildIndex();
    const QString wanted = cleanKeyPath(path).toCaseFolded();
    if (keyOf_.contains(wanted))
        return true;
    if (nodes_.empty())
        buildTree();
    const int node = pathNode(wanted, false);
    return node >= 0 && nodes_[size_t(node)].keysAtOrBelow > 0;
}

const RegKey *RegDocument::findKey(const QString &path) const
{
    const int i = keyIndex(path);
    return i < 0 ? nullptr : &keys[i];
}

RegKey &RegDocument::ensureKey(const QString &path)
{
    const int i = keyIndex(path);
    if (i >= 0)
        return keys[i];
    const QString clean = cleanKeyPath(path);
    return keys[addKey(clean.toUtf8(), clean.toCaseFolded())];
}

const RegValue *RegDocument::findValue(const QString &keyPath, const QString &name) const
{
    const int key = keyIndex(keyPath);
    if (key < 0)
        return nullptr;
    const int i = valueIndex(key, name.toUtf8());
    return i < 0 ? nullptr : &keys[key].values[i];
}

void RegDocument::setValue(const QString &keyPath, const QString &name, uint32_t type,
                           const QByteArray &data)
{
    RegKey &key = ensureKey(keyPath);
    const int k = int(&key - keys.constData());
    QByteArray bytes = name.toUtf8();
    const int old = valueIndex(k, bytes);
    if (old >= 0)
        key.values.removeAt(old);
    key.values.append(RegValue{std::move(bytes), type, data});
    // The values after the one taken out moved up: the section's index is made anew
    // when next searched.
    valueIndex_.remove(k);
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

RegistryFile::Snapshot RegistryFile::read(const Snapshot *known) const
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
    if (::fstat(file.fd, &st) != 0) {
        out.state = State::Unreadable;
        out.error = reason(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.state = State::Unreadable;
        out.error = S_ISDIR(st.st_mode) ? reason(EISDIR) : QStringLiteral("Not a regular file");
        return out;
    }
    if (st.st_size > 0)
        out.bytes.reserve(qsizetype(st.st_size));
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
    if (known && known->state == State::Parsed && known->bytes == out.bytes) {
        out.state = State::Parsed;
        out.document = known->document;
    } else if (auto doc = RegDocument::parse(out.bytes)) {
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

void RegistryFile::update(const std::function<void(RegDocument &)> &change, const Snapshot *known) const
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

    Snapshot now = read(known);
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
        const std::optional<RegistryFile::Snapshot> known = std::exchange(seen_, std::nullopt);
        try {
            file_.update(
                [&path](RegDocument &doc) {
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
    PendingWrite pending{current_, name, type, data};
    if (collecting_) {
        pending_.append(std::move(pending));
        return;
    }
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
    for (const PendingWrite &w : writes)
        store(w);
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
