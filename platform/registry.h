#pragma once
// The registry store: the current user's branch (HKEY_CURRENT_USER) kept in one text file
// in the registry editor's REGEDIT4 format, with a typed key/value wrapper on top.
//
// Three layers:
//  - RegDocument: the file's contents, parsed from and rendered to bytes (no file access);
//  - RegistryFile: the file on disk, read as it is now, or changed in one locked,
//    atomic read-change-write cycle;
//  - Registry: open a key, read and write typed values, close it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <QHash>
#include <functional>
#include <optional>
#include <stdexcept>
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
    RegKey &ensureKey(const QString &path);
    const RegValue *findValue(const QString &keyPath, const QString &name) const;
    // Sets the value (replacing one of the same name in any case) after the key's other
    // values, so that values written one after another stay in the order written.
    void setValue(const QString &keyPath, const QString &name, uint32_t type,
                  const QByteArray &data);

    // Read freely; change only through ensureKey and setValue, which keep the look-up
    // index below in step (a change made directly is noticed only when it changes the
    // count of keys, which makes the index be built again).
    QList<RegKey> keys;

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

    void buildIndex() const;
    void buildTree() const;
    // The node of a folded, cleaned key path, or -1; with `create`, made where missing.
    int pathNode(const QString &foldedPath, bool create) const;
    void countKeyAt(int node, int key) const;
    int keyIndex(const QString &path) const;
    // Appends a section for `path` (its bytes as given; `foldedPath` its folded text).
    int addKey(const QByteArray &path, const QString &foldedPath);
    // Takes the sections at and below `foldedPath` out of the index; returns them.
    QList<int> removeKeysFrom(const QString &foldedPath);
    // Position of the value named `name` (its bytes) in section `key`, or -1; values
    // marked in `removed` are passed over.
    int valueIndex(int key, QByteArrayView name, const QList<bool> *removed = nullptr) const;

    // The look-up index: built by parse, kept in step by ensureKey and setValue, and
    // built again from `keys` when the count of keys disagrees. The tree of paths is
    // needed only for a key that exists through the keys below it and for the import
    // form "[-key]"; it is made the first time one of them is asked for.
    mutable QHash<QString, int> keyOf_;      // folded path -> section
    mutable QList<QString> foldedPaths_;     // of each section
    // Value names are found by a search through their section while it holds only a
    // few values; the sections with more get an index of their own when first searched.
    mutable QHash<int, QHash<QString, int>> valueIndex_;  // section -> folded name -> position
    mutable std::vector<PathNode> nodes_;    // nodes_[0] is the root; empty until needed
    mutable QHash<Child, int> children_;     // node of each name below its parent
    mutable qsizetype indexedKeys_ = -1;
};

// The file that holds the store, and the one way to change it.
class RegistryFile {
public:
    // ${XDG_CONFIG_HOME:-$HOME/.config}/Tavrix-Software/Sorvane MP3.reg, read from the
    // environment at each call.
    static QString defaultPath();

    explicit RegistryFile(QString path = defaultPath());
    QString path() const { return path_; }

    enum class State { Missing, Parsed, Broken, Unreadable };
    struct Snapshot {
        State state = State::Missing;
        RegDocument document;  // empty unless Parsed
        QByteArray bytes;      // the file's bytes when Parsed or Broken
        QString error;         // why it could not be read when Unreadable
    };
    // The file as it is now. Writers replace it atomically, so no lock is needed. When
    // the bytes are those of `known`, an earlier parsed read, its contents are taken
    // instead of parsing the same bytes again.
    Snapshot read(const Snapshot *known = nullptr) const;

    // Whether the file (when it exists) and its folder may be written by this process.
    bool writable() const;

    // One change of the store: creates the folder, takes the exclusive lock (a lock file
    // beside the store), reads the file afresh, applies `change`, writes the result to a
    // new file beside it, flushes it to disk and renames it over the old one. A file that
    // does not parse is first kept as "<name>.broken" and counts as empty. Raises
    // FileError, naming the file or folder, when any step fails; the old file then stays.
    // `known` as for read().
    void update(const std::function<void(RegDocument &)> &change, const Snapshot *known = nullptr) const;

private:
    QString path_;
};

// A read or write of a value that failed; the message names the value.
class RegistryError : public std::runtime_error {
public:
    RegistryError(const QString &valueName, const QString &message);
    QString valueName() const { return valueName_; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString valueName_;
};

// The typed key/value wrapper, rooted at HKEY_CURRENT_USER. Key paths are relative to
// the root with "\" between the names ("Software\Tavrix-Software\Sorvane MP3"). Each
// read looks at the file afresh and each write is one RegistryFile::update, unless a
// series of them is grouped (beginReads, beginWrites) so that it costs one read of the
// file or one change of it, whatever the number of values.
class Registry {
public:
    Registry();
    explicit Registry(const QString &filePath);

    // True when the key exists and could be opened for writing.
    bool keyExists(const QString &key) const;
    // Opens the key for reading and writing; with `canCreate` creates it (and so its
    // parents) first when it is missing. False when the key is missing (without
    // `canCreate`), or the store's file or folder cannot be created or written.
    bool openKey(const QString &key, bool canCreate);
    // Forgets the open key; nothing is pending, every write is on disk already.
    void closeKey();
    bool hasCurrentKey() const { return !current_.isEmpty(); }

    // A missing value, or one without data, reads as "". REG_SZ and REG_EXPAND_SZ are
    // returned up to their first NUL, references not expanded. Raises RegistryError for
    // any other type.
    QString readString(const QString &name) const;
    // The value must exist, be REG_DWORD and hold at most 4 bytes (fewer are taken as
    // the low bytes); otherwise RegistryError.
    int32_t readInteger(const QString &name) const;
    // readInteger, and any value but 0 is true.
    bool readBool(const QString &name) const;

    // REG_SZ: the text and one NUL. Raises RegistryError when it cannot be stored.
    void writeString(const QString &name, const QString &value);
    // REG_DWORD, 4 bytes. Raises RegistryError when it cannot be stored.
    void writeInteger(const QString &name, int32_t value);
    // writeInteger with 1 or 0.
    void writeBool(const QString &name, bool value);

    // readInteger for a value that may be absent: nullopt, without an error, when it is
    // missing or is not a REG_DWORD of at most 4 bytes. Raises RegistryError only when
    // no key is open or the file cannot be read.
    std::optional<int32_t> readIntegerIfPresent(const QString &name) const;

    // From here on, keyExists, openKey and the reads take the file as the first of them
    // read it, instead of reading it afresh each time. A change of the file made through
    // this wrapper is read again at the next look.
    void beginReads();

    // Until commitWrites(), writes are collected instead of stored (a write with no key
    // open still fails at once). commitWrites() stores them in one change of the file,
    // in the order written. When that change fails, they are stored again one by one, so
    // that the failure names the value that could not be set and the values before it
    // stay written, as separate writes would leave them. Writes still collected when the
    // wrapper is destroyed are dropped.
    void beginWrites();
    void commitWrites();

private:
    struct PendingWrite {
        QString key;
        QString name;
        uint32_t type;
        QByteArray data;
    };

    QString fullPath(const QString &key) const;
    const RegistryFile::Snapshot &look() const;
    const RegValue *lookUp(const QString &name) const;
    void write(const QString &name, uint32_t type, const QByteArray &data);
    void store(const PendingWrite &write);

    RegistryFile file_;
    QString current_;  // full path of the open key, empty when none is open
    bool holding_ = false;
    mutable std::optional<RegistryFile::Snapshot> seen_;  // the file at the last look
    bool collecting_ = false;
    QList<PendingWrite> pending_;
};

}  // namespace platform
