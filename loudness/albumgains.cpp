#include "albumgains.h"

#include <algorithm>

namespace loudness {

AlbumGains::AlbumGains(std::vector<QString> keys) : keys_(std::move(keys)), ended_(keys_.size(), false)
{
    for (const QString &key : keys_)
        ++albums_[key].open;
}

std::optional<FinishedAlbum> AlbumGains::Finish(int index, const QString &output,
                                                std::shared_ptr<const TrackMeter> meter)
{
    if (index < 0 || size_t(index) >= keys_.size() || ended_[size_t(index)])
        return std::nullopt;
    ended_[size_t(index)] = true;
    const auto it = albums_.find(keys_[size_t(index)]);
    Album &album = it->second;
    if (meter) {
        album.files.push_back(output);
        album.meters.push_back(std::move(meter));
    }
    if (--album.open > 0)
        return std::nullopt;
    FinishedAlbum finished;
    if (!album.files.empty()) {
        std::vector<const TrackMeter *> tracks;
        double peak = 0;
        for (const auto &m : album.meters) {
            tracks.push_back(m.get());
            peak = std::max(peak, m->truePeak());
        }
        finished.Files = std::move(album.files);
        finished.Frames = AlbumFrames(TrackMeter::albumLoudness(tracks), peak);
    }
    albums_.erase(it);  // its meters go with it
    return finished;
}

}  // namespace loudness
