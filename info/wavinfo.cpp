/*
 * Turns one file into the texts of the wave info window. ShowWavFileInfo reads the bytes, has
 * WavInfo word them, then fills and shows the view. The texts come by one of two routes: a header
 * with format tag 1 is described from its own fields and the count of bytes after it, any other
 * file from what the audio reader reported. Reading and wording each make that choice, and they
 * have to agree, because the reader's info is kept only for the second route.
 */
#include "wavinfo.h"

#include "channelmixer.h"
#include "file.h"
#include "pictureheader.h"
#include "wavelayout.h"

namespace {

QString fileNameOf(const QString &path)
{
    // "music/a.wav" has its last slash at 5, so the name starts at 6. Without a slash the index is
    // -1 and the whole path is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "hh:mm:ss" from whole seconds.
QString playingTime(int64_t totalSeconds)
{
    // 3725 seconds make 62 minutes, so 1 hour, 2 minutes and 5 seconds: "01:02:05". Hours do not
    // wrap into days; 100 hours show as "100:00:00".
    const int64_t totalMinutes = totalSeconds / 60;
    const int64_t hours = totalMinutes / 60;
    const int64_t minutes = totalMinutes - 60 * hours;
    const int64_t seconds = totalSeconds - 60 * totalMinutes;
    return TwoDigits(uint32_t(hours)) + QLatin1Char(':') + TwoDigits(uint32_t(minutes))
           + QLatin1Char(':') + TwoDigits(uint32_t(seconds));
}

// The channel count as the window shows it; 3 to 8 channels are mixed down to stereo.
QString channelsText(uint32_t channels)
{
    if (channels == 1)
        return QStringLiteral("1 (Mono)");
    if (channels == 2)
        return QStringLiteral("2 (Stereo)");
    if (channels >= 3 && channels <= uint32_t(audio::MaxMixedChannels))
        return QString::number(channels) + QStringLiteral(" (mixed to stereo)");
    // Zero channels, or more than the mixer's limit, show as the bare number.
    return QString::number(channels);
}

// The labels of a recording the reader opened.
void fillFromRecording(WavInfoTexts &texts, const audio::AudioInfo &info, int64_t fileSize)
{
    texts.Format = AudioFormatText(info);
    texts.Samplerate = QString::number(info.SampleRate);
    texts.Channels = channelsText(uint32_t(info.SourceChannels));
    texts.Bits = info.Bits;
    // Counts the whole file, unlike the header route in WavInfo. The division truncates: 2047
    // bytes show as "1 kb".
    texts.Size = QString::number(fileSize / 1024) + QStringLiteral(" kb");
    // A rate of zero or a negative frame count leaves the time empty. Part seconds are dropped:
    // 450000 frames at 44100 give 10 seconds.
    if (info.SampleRate > 0 && info.Frames >= 0)
        texts.Time = playingTime(info.Frames / info.SampleRate);
}

}  // namespace

QString TwoDigits(uint32_t value)
{
    QString text = QString::number(value);
    if (text.size() == 1)
        text.prepend(QLatin1Char('0'));
    return text;
}

bool ShownByHeader(const QByteArray &header)
{
    // WavInfo repeats this test because it needs the parsed fields. Change both together: if this
    // one alone accepted a file, its info would not be kept and WavInfo would call it "unknown".
    const std::optional<TWaveHeader> parsed = TWaveHeader::parse(header);
    return parsed && parsed->FormatTag == 1;
}

QString AudioFormatText(const audio::AudioInfo &info)
{
    // With no default label, a compiler that checks switches over enums can point out a container
    // added later without a case.
    switch (info.Kind) {
    case audio::Container::Flac:
    case audio::Container::OggVorbis:
    case audio::Container::OggOpus:
    case audio::Container::MpegAudio:  // "MP3", "MP2"
    case audio::Container::Adts:       // "AAC"
    case audio::Container::WavPack:
    case audio::Container::TrueAudio:
    case audio::Container::Asf:        // "WMA", "WMA Pro", "WMA Lossless"
    case audio::Container::Ac3:
    case audio::Container::Eac3:
        return info.Format;
    case audio::Container::Wave:
        return QStringLiteral("Wave ") + info.Format;
    case audio::Container::Mp4:
    case audio::Container::Matroska:
    case audio::Container::WebM:
    case audio::Container::Avi:
        return info.Format + QStringLiteral(" in ") + audio::ContainerName(info.Kind);
    case audio::Container::None:
    case audio::Container::Rf64:
    case audio::Container::Wave64:
    case audio::Container::Aiff:
    case audio::Container::Aifc:
    case audio::Container::Caf:
        break;
    }
    return audio::ContainerName(info.Kind) + QLatin1Char(' ') + info.Format;
}

QString PictureText(const TagPicture &picture)
{
    const PictureHeader header = ReadPictureHeader(picture.Bytes);
    if (header.Format == PictureFormat::None)
        return QStringLiteral("none");
    QString text = PictureFormatName(header.Format);
    if (header.hasSize())
        text += QStringLiteral(" %1 \u00d7 %2").arg(header.Width).arg(header.Height);
    // TFormWavInfo splits the text at this comma and space to show the origin on a second line, so
    // the separator must stay the same in both places.
    return text + QStringLiteral(", ")
           + (picture.From == TagPicture::Origin::BesideFile ? picture.FileName + QStringLiteral(" beside it")
                                                              : QStringLiteral("in the file"));
}

WavInfoTexts WavInfo(const QString &path, const WavInfoBytes &bytes)
{
    WavInfoTexts texts;
    texts.File = QLatin1Char(' ') + fileNameOf(path);
    texts.Path = path;
    // Set before the two routes part, so that the early return below carries the picture as well.
    if (bytes.Picture)
        texts.Picture = PictureText(*bytes.Picture);
    // Only the format tag is checked: the RIFF and WAVE identifiers are not looked at,
    // and the rate is read as a signed number.
    const std::optional<TWaveHeader> header = TWaveHeader::parse(bytes.Header);
    if (!header || header->FormatTag != 1) {
        // ReadWavInfoBytes fills Audio for such a header whenever the reader opens the file, so an
        // empty value here means it was refused.
        if (bytes.Audio)
            fillFromRecording(texts, *bytes.Audio, bytes.FileSize);
        else
            texts.Format = QStringLiteral("unknown");
        return texts;
    }
    const uint16_t channels = header->Channels;
    // Stored rates from 2147483648 up turn negative: 4294967295 shows as -1 and gets no time.
    const int32_t sampleRate = int32_t(header->SampleRate);
    const uint16_t bitsPerSample = header->BitsPerSample;

    texts.Format = QStringLiteral("Wave PCM");
    texts.Samplerate = QString::number(sampleRate);
    texts.Bits = QString::number(bitsPerSample);
    texts.Size = QString::number(bytes.DataSize / 1024) + QStringLiteral(" kb");
    texts.Channels = channelsText(channels);

    // Three truncating divisions in this order. A header changed on disk after the file
    // was listed may give a divisor of zero (or a negative rate): no time is shown then.
    const int64_t bytesPerSample = bitsPerSample / 8;
    // 1764000 bytes in 2 channels of 16 bits at 44100 give 882000, then 441000, then 10 seconds.
    // Fewer than 8 bits per sample make bytesPerSample zero, and the time stays empty.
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
    // Cut to what was really read, so a file shorter than the header stays recognisable by its
    // length and is not taken for one padded with zeros.
    bytes.Header.resize(int(count));
    bytes.FileSize = file.size();
    // Everything after the bytes read counts, whatever it holds, so this can be more than the
    // samples alone: 1044 bytes less 36 give 1008.
    bytes.DataSize = bytes.FileSize - file.position();
    file.close();
    const audio::AudioReader reader = audio::AudioReader::open(path);
    if (reader.isOpen()) {
        if (!ShownByHeader(bytes.Header))
            bytes.Audio = reader.info();
        bytes.Picture = reader.tags().Picture;
    }
    return bytes;
}

void ShowWavFileInfo(const QString &path, WavInfoView &view)
{
    if (path.isEmpty())
        return;
    const WavInfoBytes bytes = ReadWavInfoBytes(path);
    // Filling comes first because the modal call returns only once the window is closed.
    view.showWavInfo(WavInfo(path, bytes));
    view.showWavInfoModal();
}
