#pragma once
// The wave info of one file: the label texts computed from the first 36 bytes of a file
// and the count of bytes after them, the read of those bytes, and the "?" command that
// fills the wave info window and shows it.
#include <QByteArray>
#include <QString>
#include <cstdint>

// Decimal text of `value`, with a "0" in front when it has a single digit (7 gives
// "07", 12 gives "12", 100 gives "100").
QString TwoDigits(uint32_t value);

// The texts of the wave info window's labels.
struct WavInfoTexts {
    QString File;        // one space, then the file's name without its directory
    QString Format;      // "Wave PCM" or "unknown"
    QString Samplerate;
    QString Channels;
    QString Bits;
    QString Size;
    QString Time;        // hh:mm:ss; empty when the header would divide by zero
};

// What the file gives: up to 36 bytes from its start, and the size of the file minus
// the position after reading them.
struct WavInfoBytes {
    QByteArray Header;
    int64_t DataSize = 0;
};

// The labels for a file named `path`. Only the format tag, channels, sample rate and
// bits per sample of the header are looked at; the details are shown when all 36
// bytes are there and the format tag is 1 (PCM), whatever the RIFF identifiers say.
WavInfoTexts WavInfo(const QString &path, const WavInfoBytes &bytes);

// Reads the first 36 bytes of the file (others may read it meanwhile but not write it)
// and the data size, closing the file on every path. Raises platform::FileError when
// the file cannot be opened or read.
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
