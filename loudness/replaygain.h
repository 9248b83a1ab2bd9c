#pragma once
// ReplayGain 2.0 figures of tracks and albums, and the texts that go into an MP3 file's
// TXXX frames, written as the common scanners write them: the gain to -18 LUFS with two
// decimals and " dB", the peak with six decimals.
#include "replaygainframes.h"
#include "trackmeter.h"

#include <QList>
#include <QString>
#include <optional>

namespace loudness {

constexpr double ReferenceLufs = -18.0;

// The descriptions of the four TXXX frames.
extern const QString TrackGainName;  // "REPLAYGAIN_TRACK_GAIN"
extern const QString TrackPeakName;  // "REPLAYGAIN_TRACK_PEAK"
extern const QString AlbumGainName;  // "REPLAYGAIN_ALBUM_GAIN"
extern const QString AlbumPeakName;  // "REPLAYGAIN_ALBUM_PEAK"

// The gain that brings `lufs` to the reference; nothing for a silent track (minus
// infinity), which no gain could bring there.
std::optional<double> GainFor(double lufs);
// "-6.52 dB": two decimals, a point, whatever the locale.
QString GainText(double gainDb);
// "0.988235": six decimals.
QString PeakText(double peak);

// The track's gain and peak, as the texts of their TXXX frames; none for a silent track.
QList<TxxxText> TrackFrames(double lufs, double peak);
// The album's, from its loudness over all its tracks and its highest peak; none when it
// is silent.
QList<TxxxText> AlbumFrames(double lufs, double peak);

// The folder an entry of a run comes from: the folder it was added from, else (added on
// its own) the folder it lies in; absolute and clean. Every album lies within one.
QString SourceFolder(const QString &inputPath, const QString &addedFrom);

// The album that an entry of a run belongs to. Entries whose keys are equal form one
// album: those added from the same folder (or, added on their own, lying in the same
// folder) that carry the same album text; without an album text, those lying in the same
// folder. `inputPath` is the input file, `addedFrom` the folder it was added from (empty
// when it was added on its own), `album` its album text (empty when it has none).
QString AlbumKey(const QString &inputPath, const QString &addedFrom, const QString &album);

}  // namespace loudness
