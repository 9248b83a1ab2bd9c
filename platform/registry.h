#pragma once
// The registry store: the current user's branch (HKEY_CURRENT_USER) kept in one text file
// in the registry editor's REGEDIT4 format, with a typed key/value wrapper on top.
//
// Three layers:
//  - RegDocument (registrydocument.h): the file's contents, parsed from and rendered to
//    bytes (no file access);
//  - RegistryFile (registryfile.h): the file on disk, read as it is now, or changed in
//    one locked, atomic read-change-write cycle;
//  - Registry: open a key, read and write typed values, close it.
#include "registryfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace platform {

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
