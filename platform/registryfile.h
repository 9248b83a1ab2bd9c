#pragma once
// The file that holds the registry store: read as it is now, or changed in one locked,
// atomic read-change-write cycle.
#include "registrydocument.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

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

}  // namespace platform
