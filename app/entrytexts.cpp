/*
 * Words what the reader told of a sound file as the short texts of a list row: its kind, its
 * length and a file size. FactsOf takes a checked file's answer, has KindText put the kind
 * together from container, codec, bit rate or depth, sample rate and layout, and keeps frames and
 * rate as numbers, in the form LengthText takes. Missing values travel as an empty text, -1 frames
 * or a rate of 0, and show as nothing. No call depends on an earlier one.
 */
#include "entrytexts.h"

#include "containergate.h"

#include <QStringList>
#include <cmath>

namespace entrylist {
namespace {

using audio::Container;

// The containers whose samples libsndfile reads as they are stored: a row names them by
// the container, as people call such files.
bool isPlainContainer(Container kind)
{
    switch (kind) {
    case Container::Wave:
    case Container::Rf64:
    case Container::Wave64:
    case Container::Aiff:
    case Container::Aifc:
    case Container::Caf:
        return true;
    default:
        return false;
    }
}

// Containers that may hold a picture track beside the sound: their size says nothing of
// the sound's bit rate.
bool mayHoldVideo(Container kind)
{
    switch (kind) {
    case Container::Mp4:
    case Container::Asf:
    case Container::Matroska:
    case Container::WebM:
    case Container::Avi:
        return true;
    default:
        return false;
    }
}

bool isLossy(const QString &format)
{
    // Matched whole and with regard to case, so these must be spelled as the reader spells its
    // formats. A codec not listed here is worded with depth and rate instead of a bit rate.
    static const QStringList lossy = {
        QStringLiteral("AAC"),        QStringLiteral("MP3"),     QStringLiteral("MP2"),
        QStringLiteral("MP1"),        QStringLiteral("WMA"),     QStringLiteral("WMA Pro"),
        QStringLiteral("AC-3"),       QStringLiteral("E-AC-3"),  QStringLiteral("Vorbis"),
        QStringLiteral("Opus"),       QStringLiteral("Ogg Vorbis"), QStringLiteral("Ogg Opus")};
    return lossy.contains(format);
}

// "44.1 kHz", "96 kHz", "11.025 kHz".
QString rateText(int rate)
{
    QString text = QString::number(rate / 1000);
    int rest = rate % 1000;
    if (rest != 0) {
        // Padded to three digits so that the zeros after the point survive: 11025 leaves 25, which
        // becomes "025" and gives "11.025". 44100 leaves "100", cut to "1". The cutting ends
        // because a rest other than 0 has a digit other than 0.
        QString decimals = QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    return text + QStringLiteral(" kHz");
}

// "mono", "stereo", ", 6 ch mixed to stereo"; the last one joins with a comma.
QString layoutText(const audio::AudioInfo &info)
{
    // Judged by the channels of the source, not by those left after mixing. The two other texts
    // bring their own leading blank, so callers append the result as it is.
    if (info.SourceChannels > 2)
        return QStringLiteral(", %1 ch mixed to stereo").arg(info.SourceChannels);
    return info.Channels == 1 ? QStringLiteral(" mono") : QStringLiteral(" stereo");
}

// "16-bit", "32-bit float"; empty for encodings whose depth tells nothing (A-law, ADPCM).
QString depthText(const audio::AudioInfo &info)
{
    if (info.Bits.endsWith(QStringLiteral("(float)")))
        return info.Bits.section(QLatin1Char(' '), 0, 0) + QStringLiteral("-bit float");
    const QString &f = info.Format;
    if (f == QLatin1String("A-law") || f == QStringLiteral("\u00b5-law") || f.endsWith(QLatin1String("ADPCM")))
        return QString();
    // Bits is a text; one that is not a whole number above 0 gives no depth rather than a wrong
    // one.
    bool number = false;
    const int bits = info.Bits.toInt(&number);
    return number && bits > 0 ? QStringLiteral("%1-bit").arg(bits) : QString();
}

}  // namespace

QString KindText(const audio::AudioInfo &info)
{
    if (info.Kind == Container::None || info.Format.isEmpty())
        return QString();
    QString lead = info.Format;
    const bool plainSamples = lead == QLatin1String("PCM") || lead == QLatin1String("IEEE float");
    if (isPlainContainer(info.Kind)) {
        // "WAVE 16-bit", "WAVE 32-bit float", "AIFF-C A-law".
        lead = plainSamples ? audio::ContainerName(info.Kind) : audio::ContainerName(info.Kind) + QLatin1Char(' ') + lead;
    } else if (lead == QLatin1String("PCM float")) {
        lead = QStringLiteral("PCM");
    }

    if (isLossy(info.Format)) {
        int64_t bitRate = info.BitRate;
        // Without a bit rate from the stream, the file's average stands in: 4,800,000 bytes over
        // 13,230,000 frames at 44100 Hz (300 s) give 128000 bit/s. The tests also keep the
        // division from a zero frame count.
        if (bitRate <= 0 && !mayHoldVideo(info.Kind) && info.Frames > 0 && info.SampleRate > 0 && info.FileSize > 0)
            bitRate = int64_t(std::llround(double(info.FileSize) * 8.0 * info.SampleRate / double(info.Frames)));
        QString text = lead;
        if (bitRate > 0)
            text += QStringLiteral(" %1 kbit/s").arg(std::llround(double(bitRate) / 1000.0));
        else if (info.SampleRate > 0)
            text += QLatin1Char(' ') + rateText(info.SampleRate);
        // Stereo goes unsaid for lossy files; only mono or a mixed-down source is worth the room.
        if (info.SourceChannels > 2 || info.Channels == 1)
            text += layoutText(info);
        return text;
    }

    QString text = lead;
    const QString depth = depthText(info);
    if (!depth.isEmpty())
        text += QLatin1Char(' ') + depth;
    if (info.SampleRate > 0)
        text += QLatin1Char(' ') + rateText(info.SampleRate);
    return text + layoutText(info);
}

EntryFacts FactsOf(const audio::AudioInfo &info)
{
    EntryFacts facts;
    facts.Kind = KindText(info);
    // Without a rate a frame count gives no time, so both keep their defaults and LengthText
    // answers with an empty text.
    if (info.SampleRate > 0) {
        facts.Frames = info.Frames;
        facts.SampleRate = info.SampleRate;
    }
    return facts;
}

QString LengthText(int64_t frames, int sampleRate)
{
    if (frames < 0 || sampleRate <= 0)
        return QString();
    // Rounded once, before the split, so that a carry reaches the minutes: 2,641,590 frames at
    // 44100 Hz (59.9 s) become 60 seconds and so "1:00", not "0:60".
    const int64_t seconds = (frames + sampleRate / 2) / sampleRate;
    const int64_t h = seconds / 3600;
    const int64_t m = seconds / 60 % 60;
    const int64_t s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString SizeText(int64_t bytes)
{
    constexpr double K = 1024.0;
    // The unit is chosen by the exact byte count, before rounding. 4,300,000 bytes lie between
    // 1024 * 1024 and 1024 times that, so they are divided by 1,048,576 and shown as "4.1 MB".
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(std::llround(double(bytes) / K));
    if (bytes < int64_t(1024) * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (K * K), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / (K * K * K), 0, 'f', 1);
}

}  // namespace entrylist
