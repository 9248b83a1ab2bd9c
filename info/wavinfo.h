#pragma once
// The wave info of one file: the label texts computed from the first 36 bytes of a file
// and the count of bytes after them or, for a file whose header is not plain PCM, from
// the recording as the audio reader opens it; the read of both, and the "?" command that
// fills the wave info window and shows it.
#include "audioreader.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Decimal text of `value`, with a "0" in front when it has a single digit (7 gives
// "07", 12 gives "12", 100 gives "100").
QString TwoDigits(uint32_t value);

// The texts of the wave info window's labels.
struct WavInfoTexts {
    QString File;        // one space, then the file's name without its directory
    QString Format;      // "Wave PCM", the recording's format ("Wave IEEE float", "FLAC", ...) or "unknown"
    QString Samplerate;
    QString Channels;
    QString Bits;
    QString Size;
    QString Time;        // hh:mm:ss; empty when the header would divide by zero
    // The input's picture (PictureText); empty when the reader refused the file.
    QString Picture;
    // The file itself, which the window measures for its loudness when asked.
    QString Path;
};

// What the file gives: up to 36 bytes from its start, the size of the file minus the
// position after reading them, and the file's size.
struct WavInfoBytes {
    QByteArray Header;
    int64_t DataSize = 0;
    int64_t FileSize = 0;
    // For a file not shown by its header: the recording as the audio reader opened it;
    // none when the reader refused it.
    std::optional<audio::AudioInfo> Audio = std::nullopt;
    // The picture that goes with the recording, as the audio reader chose it (any file);
    // none when the reader refused the file.
    std::optional<TagPicture> Picture = std::nullopt;
};

// Whether the header alone is shown: all 36 bytes are there and the format tag is 1
// (PCM), whatever the RIFF identifiers say.
bool ShownByHeader(const QByteArray &header);

// The format label of a recording the reader opened: the container and the encoding
// ("Wave PCM", "Wave IEEE float", "AIFF-C IMA ADPCM", "CAF A-law", "RF64 PCM"), or the
// codec alone where it names its container ("FLAC", "Ogg Vorbis", "Ogg Opus").
QString AudioFormatText(const audio::AudioInfo &info);

// The picture line: its kind and pixel size (from its header), then where it comes from:
// "JPEG 600 × 600, in the file", "PNG 500 × 500, cover.png beside it" (the file's own
// name); "JPEG, in the file" when the header gives no size; "none" without a picture (or
// with bytes that are no JPEG, PNG or GIF file, which the reader never carries).
QString PictureText(const TagPicture &picture);

// The labels for a file named `path`. A file shown by its header: only the format tag,
// channels, sample rate and bits per sample of the header are looked at, the size and
// time count the bytes after the header. Any other file: the recording's format, rate,
// channels and bits as the reader gives them, the size of the whole file and the time
// of its frames; "unknown" alone when the reader refused it. Either way the picture line
// when the reader opened the file.
WavInfoTexts WavInfo(const QString &path, const WavInfoBytes &bytes);

// Reads the first 36 bytes of the file (others may read it meanwhile but not write it)
// and the sizes, closing the file on every path; then opens the file again through the
// audio reader for its picture and, when the header is not shown by itself, for the
// recording's info, and closes it. Raises platform::FileError when the file cannot be
// opened or read.
WavInfoBytes ReadWavInfoBytes(const QString &path);

// The window that shows the wave info.
class WavInfoView {
public:
    virtual ~WavInfoView() = default;
    virtual void showWavInfo(const WavInfoTexts &texts) = 0;
    // Shows the window modally; returns when it is closed.
    virtual void showWavInfoModal() = 0;
};

// The "?" command of the main window for its selected entry `path` (empty when no entry
// is selected, which does nothing): reads the file, fills `view` and shows it modally.
// An open failure leaves as platform::FileError before the window is touched.
void ShowWavFileInfo(const QString &path, WavInfoView &view);
