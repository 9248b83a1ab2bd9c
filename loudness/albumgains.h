#pragma once
// The albums of one run and their gains. The entries are first grouped by where they come
// from (the folder they were added from, else their own folder): every album lies within
// one group. When a group's last entry ends, its measured MP3 files are sorted into their
// albums (AlbumKey, from the album text that each file's worker read) and each album's
// frames go into each of its files. So no tag has to be read before the run starts. An
// entry that ends without a measured file (skipped, failed, refused, silent) still counts
// as ended; its album then holds what was encoded. Entries that never end (dropped by an
// abort) keep their group open, so that its albums get no album gain.
//
// Threads: one thread (the run's).
#include "replaygain.h"
#include "trackmeter.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace loudness {

// An album whose last entry has ended: the files to write and the frames they get.
struct FinishedAlbum {
    std::vector<QString> Files;
    QList<TxxxText> Frames;  // empty when every file of it is silent
};

// An entry of the run: its input and the folder it was added from (empty when added on
// its own).
struct AlbumEntry {
    QString Input;
    QString AddedFrom;
};

class AlbumGains {
public:
    explicit AlbumGains(std::vector<AlbumEntry> entries);

    // Entry `index` has ended; `output` is its MP3 file, `meter` its measurement (null when
    // it has none) and `album` the album text of its input. The albums finished by it, in
    // the order their first files were measured: none unless it was its group's last
    // entry to end. An index out of range or already ended changes nothing.
    std::vector<FinishedAlbum> Finish(int index, const QString &output, std::shared_ptr<const TrackMeter> meter,
                                      const QString &album);

private:
    struct Measured {
        QString file;
        QString album;  // its AlbumKey
        std::shared_ptr<const TrackMeter> meter;
    };
    struct Group {
        int open = 0;  // entries not ended yet
        std::vector<Measured> measured;
    };
    std::vector<AlbumEntry> entries_;
    std::vector<bool> ended_;
    std::map<QString, Group> groups_;
};

}  // namespace loudness
