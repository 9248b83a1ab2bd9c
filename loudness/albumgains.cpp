/*
 * Gathers the measured tracks of each source folder and gives out the folder's album gains when
 * its last entry has ended. The constructor counts the entries per folder, and Finish counts them
 * down, keeping the meters until the count reaches zero. An entry without a measurement must be
 * reported too, with a null meter, or its folder never completes.
 */
#include "albumgains.h"

#include <algorithm>

namespace loudness {

// ended_ takes its size from the member, as the parameter is already moved from; entries_ must
// therefore be declared before ended_.
AlbumGains::AlbumGains(std::vector<AlbumEntry> entries) : entries_(std::move(entries)), ended_(entries_.size(), false)
{
    for (const AlbumEntry &entry : entries_)
        ++groups_[SourceFolder(entry.Input, entry.AddedFrom)].open;
}

std::vector<FinishedAlbum> AlbumGains::Finish(int index, const QString &output,
                                              std::shared_ptr<const TrackMeter> meter, const QString &album)
{
    // An index out of range or reported before changes nothing, so no entry is counted down twice.
    if (index < 0 || size_t(index) >= entries_.size() || ended_[size_t(index)])
        return {};
    ended_[size_t(index)] = true;
    const AlbumEntry &entry = entries_[size_t(index)];
    const auto it = groups_.find(SourceFolder(entry.Input, entry.AddedFrom));
    Group &group = it->second;
    if (meter)
        group.measured.push_back({output, AlbumKey(entry.Input, entry.AddedFrom, album), std::move(meter)});
    if (--group.open > 0)
        return {};
    // The group's albums, each in the order of its first measured file.
    std::vector<QString> order;
    for (const Measured &m : group.measured)
        if (std::find(order.begin(), order.end(), m.album) == order.end())
            order.push_back(m.album);
    std::vector<FinishedAlbum> finished;
    for (const QString &key : order) {
        FinishedAlbum done;
        std::vector<const TrackMeter *> tracks;
        double peak = 0;
        for (const Measured &m : group.measured) {
            if (m.album != key)
                continue;
            done.Files.push_back(m.file);
            tracks.push_back(m.meter.get());
            // The album's peak is that of its loudest track: 0.5 and 0.8 give 0.8.
            peak = std::max(peak, m.meter->truePeak());
        }
        done.Frames = AlbumFrames(TrackMeter::albumLoudness(tracks), peak);
        finished.push_back(std::move(done));
    }
    // Comes last because group and the pointers in tracks refer into this entry.
    groups_.erase(it);  // its meters go with it
    return finished;
}

}  // namespace loudness
