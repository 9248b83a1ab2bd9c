#include "encodefile.h"

#include "batchclock.h"
#include "bladeenc.h"
#include "file.h"
#include "konfig.h"
#include "messagebox.h"
#include "waveheader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

void showError(EncodeHost &host, const QString &text)
{
    platform::MessageBox(host.boxOwner(), text, QStringLiteral("Sorvane MP3 Error"),
                         platform::MsgIcon::Error, platform::MsgButtons::Ok);
}

// Nearest integer, an exact half to the even neighbour (12.5 gives 12, 13.5 gives 14).
int roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::clamp(value, double(INT_MIN), double(INT_MAX));
    return int(std::nearbyint(value));  // the default rounding mode rounds halves to even
}

QByteArray readUpTo(platform::File &file, int count)
{
    QByteArray bytes(count, '\0');
    bytes.resize(int(file.read(bytes.data(), count)));
    return bytes;
}

// Closes the encoder stream, without flushing it, on every way out that does not reach
// the regular close, so that the library frees it.
class StreamGuard {
public:
    explicit StreamGuard(uint32_t handle) : handle_(handle) {}
    ~StreamGuard() { closeUnflushed(); }
    StreamGuard(const StreamGuard &) = delete;
    StreamGuard &operator=(const StreamGuard &) = delete;

    void closeUnflushed()
    {
        if (open_) {
            open_ = false;
            bladeenc::beCloseStream(handle_);
        }
    }
    // The regular close is the caller's; the guard only stands down.
    void release() { open_ = false; }

private:
    uint32_t handle_;
    bool open_ = true;
};

}  // namespace

void EncodeFile(EncodeHost &host, const QString &input, const QString &output)
{
    host.SetStatus(QStringLiteral("Opening wave file..."));
    platform::File in = platform::File::open(input, platform::Access::Read, platform::Share::Exclusive);

    const QByteArray headerBytes = readUpTo(in, WaveHeaderSize);
    const WaveCheck check = CheckWaveHeader(headerBytes);
    const QString pathPrefix = input + QStringLiteral(":\r");
    if (check != WaveCheck::Accepted) {
        const bool invalid = check == WaveCheck::HeaderTooShort || check == WaveCheck::NotRiffWave;
        showError(host, pathPrefix + (invalid ? QStringLiteral("Invalid wave file.")
                                              : QStringLiteral("Unsupported wave file.")));
        return;
    }
    const TWaveHeader header = *TWaveHeader::parse(headerBytes);

    // Many writers put other chunks (LIST, fact, ...) before the samples: find the data chunk.
    const int64_t fileSize = in.size();
    const std::optional<TDataChunk> data =
        FindDataChunk(header, fileSize, [&in](int64_t offset) {
            return in.seek(offset) ? readUpTo(in, ChunkHeaderSize) : QByteArray();
        });
    if (!data || !in.seek(data->Offset)) {
        showError(host, pathPrefix + QStringLiteral("Invalid wave file."));
        return;
    }

    host.SetStatus(QStringLiteral("Initiating encoding stream..."));
    uint32_t sampleCount = 0;
    uint32_t bufferSize = 0;
    uint32_t handle = 0;
    uint32_t result = 1;
    if (bladeenc::beInitStream) {
        const BE_CONFIG config = MakeBeConfig(header.SampleRate, header.Channels, Konfig);
        result = bladeenc::beInitStream(config.data(), &sampleCount, &bufferSize, &handle);
    }
    if (result != 0) {
        showError(host, QStringLiteral("Error opening encoding stream."));
        return;
    }
    StreamGuard stream(handle);
    // A chunk of no samples would never get through the data.
    if (sampleCount == 0) {
        stream.closeUnflushed();
        showError(host, QStringLiteral("Error opening encoding stream."));
        return;
    }

    host.SetStatus(QStringLiteral("Allocating buffer memory..."));
    const int64_t chunkSize = 2 * int64_t(sampleCount);
    const int64_t mp3BufferSize = int64_t(bufferSize) + 1;
    // Declared so that they are freed MP3 buffer first, then PCM buffer.
    std::unique_ptr<uint8_t[]> pcmBuffer;
    std::unique_ptr<uint8_t[]> mp3Buffer(new uint8_t[size_t(mp3BufferSize)]());
    pcmBuffer.reset(new uint8_t[size_t(chunkSize + 1)]());
    // A library that reports more bytes than its buffer holds gets no more written.
    const auto mp3Bytes = [&](uint32_t count) { return std::min<int64_t>(count, mp3BufferSize); };

    host.SetStatus(QStringLiteral("Creating output file..."));
    platform::File out = platform::File::create(output, platform::Share::Exclusive);

    int64_t dataLength = data->Length;
    int64_t consumed = 0;

    host.SetStatus(QStringLiteral("Encoding..."));
    while (consumed < dataLength) {
        host.UpdateTimeLabels();
        if (host.AbortRequested())
            consumed = dataLength;
        int64_t n = consumed + chunkSize < dataLength ? chunkSize : dataLength - consumed;
        if (n > 0) {
            const int64_t wanted = n;
            n = in.read(pcmBuffer.get(), n);
            // The file got shorter while it was encoded: the data ends where it ends.
            if (n < wanted)
                dataLength = consumed + n;
            uint32_t count = 0;
            if (bladeenc::beEncodeChunk(handle, uint32_t(n / 2),
                                        reinterpret_cast<const int16_t *>(pcmBuffer.get()),
                                        mp3Buffer.get(), &count) != 0) {
                showError(host, QStringLiteral("Encoding Error"));
                stream.closeUnflushed();
                out.close();
                return;
            }
            out.write(mp3Buffer.get(), mp3Bytes(count));
        }
        consumed += n;
        BatchDoneBytes += n;
        // Without a batch total (every size failed to measure) the batch counts as done.
        const double batchFraction =
            BatchTotalBytes > 0 ? double(BatchDoneBytes) / double(BatchTotalBytes) : 1.0;
        const double filePercent = dataLength > 0 ? double(consumed) / double(dataLength) * 100.0 : 100.0;
        host.SetProgress(roundHalfEven(filePercent), roundHalfEven(100.0 * batchFraction));
        host.ProcessMessages();
    }

    host.SetStatus(QStringLiteral("Flushing buffers..."));
    uint32_t count = 0;
    if (bladeenc::beDeinitStream(handle, mp3Buffer.get(), &count) != 0)
        showError(host, QStringLiteral("Unable to flush encoding buffer"));
    if (count > 0)
        out.write(mp3Buffer.get(), mp3Bytes(count));

    host.SetStatus(QStringLiteral("Closing encoding stream..."));
    stream.release();
    if (bladeenc::beCloseStream(handle) != 0)
        showError(host, QStringLiteral("Error closing encoding stream."));

    host.SetStatus(host.AbortRequested() ? QStringLiteral("Aborted.") : QStringLiteral("Done."));
    out.close();
}
