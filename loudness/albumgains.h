#pragma once
// The albums of one run and their gains: which entries belong together, which of them
// have ended, and, when an album's last entry ends, the album frames that go into each of
// its MP3 files that was measured. An entry that ends without a measured file (skipped,
// failed, refused, silent) still counts as ended; the album then holds what was encoded.
// Entries that never end (dropped by an abort) keep their album open, so that it gets no
// album gain.
//
// Threads: one thread (the run's).
#include "replaygain.h"
#include "trackmeter.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace loudness {

// An album whose last entry has ended: the files to write and the frames they get.
struct FinishedAlbum {
    std::vector<QString> Files;
    QList<TxxxText> Frames;  // empty when every file of it is silent
};

class AlbumGains {
public:
    // `keys[i]` is the album key (AlbumKey) of entry i of the run.
    explicit AlbumGains(std::vector<QString> keys);

    // Entry `index` has ended; `output` is its MP3 file and `meter` its measurement, null
    // when it has none. The finished album when this was its album's last entry to end.
    // An index out of range or already ended changes nothing.
    std::optional<FinishedAlbum> Finish(int index, const QString &output, std::shared_ptr<const TrackMeter> meter);

private:
    struct Album {
        int open = 0;  // entries not ended yet
        std::vector<QString> files;
        std::vector<std::shared_ptr<const TrackMeter>> meters;
    };
    std::vector<QString> keys_;
    std::vector<bool> ended_;
    std::map<QString, Album> albums_;
};

}  // namespace loudness
