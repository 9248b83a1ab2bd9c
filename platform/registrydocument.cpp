#include "registrydocument.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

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

QByteArray dwordBytes(uint32_t value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (8 * i)) & 0xff);
    return out;
}

QString cleanKeyPath(const QString &path)
{
    QString out = path;
    while (out.endsWith(QLatin1Char('\\')))
        out.chop(1);
    return out;
}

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
    keys.list_.append(RegKey{path, {}});
    keyOf_.insert(foldedPath, key);
    foldedPaths_.append(foldedPath);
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

void RegDocument::buildIndex()
{
    keyOf_.clear();
    foldedPaths_.clear();
    valueIndex_.clear();
    nodes_.clear();
    children_.clear();
    foldedPaths_.reserve(keys.size());
    for (qsizetype k = 0; k < keys.size(); ++k) {
        // Parse and ensureKey name each path once; were one named twice, it would be
        // found at its first section, as a search from the front finds it.
        foldedPaths_.append(folded(keys[k].path));
        if (!keyOf_.contains(foldedPaths_.last()))
            keyOf_.insert(foldedPaths_.last(), int(k));
    }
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
        // Parse and setValue name each value once; were a name there twice, it would be
        // found at its first value, as a search from the front finds it.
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
    return keyOf_.value(cleanKeyPath(path).toCaseFolded(), -1);
}

std::optional<RegDocument> RegDocument::parse(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    RegDocument doc;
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
        QList<RegValue> &values = doc.keys.list_[current].values;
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
        QList<RegValue> &values = doc.keys.list_[it.key()].values;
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
            keptKeys.append(std::move(doc.keys.list_[k]));
    }
    doc.keys.list_ = std::move(keptKeys);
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

int RegDocument::ensureKeyIndex(const QString &path)
{
    const int i = keyIndex(path);
    if (i >= 0)
        return i;
    const QString clean = cleanKeyPath(path);
    return addKey(clean.toUtf8(), clean.toCaseFolded());
}

const RegKey &RegDocument::ensureKey(const QString &path)
{
    return keys[ensureKeyIndex(path)];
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
    const int k = ensureKeyIndex(keyPath);
    QByteArray bytes = name.toUtf8();
    const int old = valueIndex(k, bytes);
    QList<RegValue> &values = keys.list_[k].values;
    if (old >= 0)
        values.removeAt(old);
    values.append(RegValue{std::move(bytes), type, data});
    // The values after the one taken out moved up: the section's index is made anew
    // when next searched.
    valueIndex_.remove(k);
}

}  // namespace platform
