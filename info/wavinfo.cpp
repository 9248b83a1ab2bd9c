#include "wavinfo.h"

#include "file.h"
#include "wavelayout.h"

namespace {

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "hh:mm:ss" from whole seconds.
QString playingTime(int64_t totalSeconds)
{
    const int64_t totalMinutes = totalSeconds / 60;
    const int64_t hours = totalMinutes / 60;
    const int64_t minutes = totalMinutes - 60 * hours;
    const int64_t seconds = totalSeconds - 60 * totalMinutes;
    return TwoDigits(uint32_t(hours)) + QLatin1Char(':') + TwoDigits(uint32_t(minutes))
           + QLatin1Char(':') + TwoDigits(uint32_t(seconds));
}

}  // namespace

QString TwoDigits(uint32_t value)
{
    QString text = QString::number(value);
    if (text.size() == 1)
        text.prepend(QLatin1Char('0'));
    return text;
}

WavInfoTexts WavInfo(const QString &path, const WavInfoBytes &bytes)
{
    WavInfoTexts texts;
    texts.File = QLatin1Char(' ') + fileNameOf(path);
    // Only the format tag is checked: the RIFF and WAVE identifiers are not looked at,
    // and the rate is read as a signed number.
    const std::optional<TWaveHeader> header = TWaveHeader::parse(bytes.Header);
    if (!header || header->FormatTag != 1) {
        texts.Format = QStringLiteral("unknown");
        return texts;
    }
    const uint16_t channels = header->Channels;
    const int32_t sampleRate = int32_t(header->SampleRate);
    const uint16_t bitsPerSample = header->BitsPerSample;

    texts.Format = QStringLiteral("Wave PCM");
    texts.Samplerate = QString::number(sampleRate);
    texts.Bits = QString::number(bitsPerSample);
    texts.Size = QString::number(bytes.DataSize / 1024) + QStringLiteral(" kb");
    if (channels == 1)
        texts.Channels = QStringLiteral("1 (Mono)");
    else if (channels == 2)
        texts.Channels = QStringLiteral("2 (Stereo)");
    else
        texts.Channels = QString::number(channels);

    // Three truncating divisions in this order. A header changed on disk after the file
    // was listed may give a divisor of zero (or a negative rate): no time is shown then.
    const int64_t bytesPerSample = bitsPerSample / 8;
    if (channels > 0 && bytesPerSample > 0 && sampleRate > 0)
        texts.Time = playingTime(bytes.DataSize / channels / bytesPerSample / sampleRate);
    return texts;
}

WavInfoBytes ReadWavInfoBytes(const QString &path)
{
    platform::File file = platform::File::open(path, platform::Access::Read, platform::Share::DenyWrite);
    WavInfoBytes bytes;
    bytes.Header.resize(WaveHeaderSize);
    const int64_t count = file.read(bytes.Header.data(), WaveHeaderSize);
    bytes.Header.resize(int(count));
    bytes.DataSize = file.size() - file.position();
    file.close();
    return bytes;
}

void ShowWavFileInfo(const QString &path, WavInfoView &view)
{
    if (path.isEmpty())
        return;
    const WavInfoBytes bytes = ReadWavInfoBytes(path);
    view.showWavInfo(WavInfo(path, bytes));
    view.showWavInfoModal();
}
