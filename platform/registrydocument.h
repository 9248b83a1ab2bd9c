#pragma once
// The contents of the registry store's file: the current user's branch
// (HKEY_CURRENT_USER) in the registry editor's REGEDIT4 format, parsed from and rendered
// to bytes, with no file access.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Value types as the registry numbers them; any other number is kept as it is.
namespace regtype {
constexpr uint32_t None = 0;
constexpr uint32_t Sz = 1;        // text and one NUL
constexpr uint32_t ExpandSz = 2;  // text with %VAR% references, and one NUL
constexpr uint32_t Binary = 3;
constexpr uint32_t Dword = 4;     // 4 bytes, little-endian
constexpr uint32_t MultiSz = 7;
}  // namespace regtype

struct RegValue {
    QByteArray name;  // UTF-8, unescaped; empty for the key's default value ("@")
    uint32_t type = regtype::None;
    QByteArray data;  // the bytes the registry holds (REG_SZ: UTF-8 text and its NUL)
};

struct RegKey {
    QByteArray path;  // full path as written, e.g. "HKEY_CURRENT_USER\Software\..."
    QList<RegValue> values;
};

// The sections of a document in file order. Callers read them; only RegDocument changes
// them, so that its look-up index always matches them.
class RegKeyList {
public:
    RegKeyList() = default;
    RegKeyList(const RegKeyList &) = default;
    RegKeyList(RegKeyList &&) = default;

    qsizetype size() const { return list_.size(); }
    bool isEmpty() const { return list_.isEmpty(); }
    const RegKey &operator[](qsizetype i) const { return list_[i]; }
    QList<RegKey>::const_iterator begin() const { return list_.cbegin(); }
    QList<RegKey>::const_iterator end() const { return list_.cend(); }

private:
    friend class RegDocument;
    RegKeyList &operator=(const RegKeyList &) = default;
    RegKeyList &operator=(RegKeyList &&) = default;

    QList<RegKey> list_;
};

// The contents of a REGEDIT4 file. Key paths and value names compare without regard to
// case; every key and value keeps its type and bytes through a parse/render cycle.
class RegDocument {
public:
    // nullopt when the bytes are not a REGEDIT4 file. Reads what the registry editor
    // writes and accepts: "REGEDIT4" first (after an optional UTF-8 BOM), blank lines,
    // ";" comment lines, CRLF or LF, "[key]" sections, "@" or "name" = quoted string,
    // dword:, hex: or hex(T): with lines continued by a trailing backslash, and the
    // import forms "[-key]" and "name"=- that delete what came before them.
    static std::optional<RegDocument> parse(const QByteArray &bytes);

    // REGEDIT4 text: REG_SZ quoted (backslash and quote escaped), REG_DWORD as
    // dword:%08x, every other type (and a REG_SZ or REG_DWORD whose bytes those forms
    // cannot hold) as hex(T): bytes, wrapped at 80 columns. LF line ends, UTF-8.
    QByteArray render() const;

    // True when a section names the key or a key below it.
    bool keyExists(const QString &path) const;
    const RegKey *findKey(const QString &path) const;
    // The section that names the key, appended when there is none.
    const RegKey &ensureKey(const QString &path);
    const RegValue *findValue(const QString &keyPath, const QString &name) const;
    // Sets the value (replacing one of the same name in any case) after the key's other
    // values, so that values written one after another stay in the order written.
    void setValue(const QString &keyPath, const QString &name, uint32_t type,
                  const QByteArray &data);

    // Read-only: the document changes only through ensureKey and setValue, which keep
    // the look-up index below in step.
    RegKeyList keys;

private:
    // Key paths as a tree of their case-folded names between the "\"; a key path that
    // starts with or doubles a "\" has an empty name there, as its text has.
    struct PathNode {
        QString name;        // folded name under the parent
        int parent = -1;     // -1 for the root, -2 once taken out of the tree
        int key = -1;        // the section that names this path, or -1
        int keysAtOrBelow = 0;
        QList<int> children;
    };
    struct Child {
        int parent;
        QString name;
        friend bool operator==(const Child &a, const Child &b) noexcept
        {
            return a.parent == b.parent && a.name == b.name;
        }
        friend size_t qHash(const Child &c, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, c.parent, c.name);
        }
    };

    void buildIndex();
    void buildTree() const;
    // The node of a folded, cleaned key path, or -1; with `create`, made where missing.
    int pathNode(const QString &foldedPath, bool create) const;
    void countKeyAt(int node, int key) const;
    int keyIndex(const QString &path) const;
    // The section that names the key, appended when there is none.
    int ensureKeyIndex(const QString &path);
    // Appends a section for `path` (its bytes as given; `foldedPath` its folded text).
    int addKey(const QByteArray &path, const QString &foldedPath);
    // Takes the sections at and below `foldedPath` out of the index; returns them.
    QList<int> removeKeysFrom(const QString &foldedPath);
    // Position of the value named `name` (its bytes) in section `key`, or -1; values
    // marked in `removed` are passed over.
    int valueIndex(int key, QByteArrayView name, const QList<bool> *removed = nullptr) const;

    // The look-up index: built by parse and kept in step by ensureKey and setValue. The
    // tree of paths is needed only for a key that exists through the keys below it and
    // for the import form "[-key]"; it is made the first time one of them is asked for.
    QHash<QString, int> keyOf_;           // folded path -> section
    QList<QString> foldedPaths_;          // of each section
    // Value names are found by a search through their section while it holds only a
    // few values; the sections with more get an index of their own when first searched.
    mutable QHash<int, QHash<QString, int>> valueIndex_;  // section -> folded name -> position
    mutable std::vector<PathNode> nodes_;    // nodes_[0] is the root; empty until needed
    mutable QHash<Child, int> children_;     // node of each name below its parent
};

// A key path without its trailing "\"s, as a section names the key.
QString cleanKeyPath(const QString &path);
// REG_DWORD data: the 4 bytes of `value`, little-endian.
QByteArray dwordBytes(uint32_t value);

}  // namespace platform
