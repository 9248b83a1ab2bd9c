/*
 * Turns loudness and peak figures into the texts of ReplayGain tags, and makes the keys by which a
 * run's entries fall into albums. Track and album frames come from one shared helper, so in both
 * cases gain and peak are given together or left out together. Album keys are built on a cleaned
 * absolute folder path, so two spellings of one folder such as /m/a and /m/./a agree.
 */
#include "replaygain.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace loudness {

const QString TrackGainName = QStringLiteral("REPLAYGAIN_TRACK_GAIN");
const QString TrackPeakName = QStringLiteral("REPLAYGAIN_TRACK_PEAK");
const QString AlbumGainName = QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
const QString AlbumPeakName = QStringLiteral("REPLAYGAIN_ALBUM_PEAK");

std::optional<double> GainFor(double lufs)
{
    // NaN is refused along with both infinities. For -11.48 LUFS the result is -18 + 11.48 = -6.52
    // dB.
    if (!std::isfinite(lufs))
        return std::nullopt;
    return ReferenceLufs - lufs;
}

QString GainText(double gainDb)
{
    return QString::asprintf("%.2f dB", gainDb);
}

QString PeakText(double peak)
{
    return QString::asprintf("%.6f", peak);
}

namespace {

QList<TxxxText> frames(const QString &gainName, const QString &peakName, double lufs, double peak)
{
    const std::optional<double> gain = GainFor(lufs);
    if (!gain)
        return {};
    return {{gainName, GainText(*gain)}, {peakName, PeakText(peak)}};
}

}  // namespace

QList<TxxxText> TrackFrames(double lufs, double peak)
{
    return frames(TrackGainName, TrackPeakName, lufs, peak);
}

QList<TxxxText> AlbumFrames(double lufs, double peak)
{
    return frames(AlbumGainName, AlbumPeakName, lufs, peak);
}

QString SourceFolder(const QString &inputPath, const QString &addedFrom)
{
    return QDir::cleanPath(addedFrom.isEmpty() ? QFileInfo(inputPath).absolutePath()
                                               : QFileInfo(addedFrom).absoluteFilePath());
}

QString AlbumKey(const QString &inputPath, const QString &addedFrom, const QString &album)
{
    // Passing an empty added-from folder is deliberate: untagged files from /m/a and /m/b stay
    // apart even when both were added through /m. The line feed ends the folder part, so folder
    // and album text cannot run together.
    if (album.isEmpty())
        return SourceFolder(inputPath, QString()) + QLatin1Char('\n');
    return SourceFolder(inputPath, addedFrom) + QLatin1Char('\n') + album;
}

}  // namespace loudness
