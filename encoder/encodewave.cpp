#include "encodewave.h"

#include "bladeenc.h"
#include "exceptiontext.h"
#include "file.h"
#include "programtitle.h"
#include "waveheader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

// The title of the encoder's own failure boxes, and that of the batch's per-entry error box.
const QString ErrorTitle = platform::ProgramTitle() + QStringLiteral(" Error");
const QString EntryErrorTitle = platform::ProgramTitle() + QStringLiteral(" - Error");

EncodeOutcome failed(const QString &text)
{
    EncodeOutcome outcome;
    outcome.Outcome = EncodeOutcome::Failed;
    outcome.Message = EncodeMessage{text, ErrorTitle, platform::MsgIcon::Error};
    return outcome;
}

EncodeOutcome entryError(std::exception_ptr exception)
{
    EncodeOutcome outcome;
    outcome.Outcome = EncodeOutcome::Error;
    outcome.Message = EntryErrorMessage(exception);
    outcome.Exception = std::move(exception);
    return outcome;
}

// Nearest integer, an exact half to the even neighbour.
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

// The MP3 file being written: every byte of the output goes through append() or
// rewriteStart().
class Mp3Output {
public:
    Mp3Output(const QString &path, const uint8_t *buffer, int64_t bufferSize)
        : file_(platform::File::create(path, platform::Share::Exclusive)), buffer_(buffer),
          bufferSize_(bufferSize)
    {
    }

    // Appends the first `count` bytes of the MP3 buffer. A library that reports more
    // bytes than its buffer holds gets no more than the buffer written. A write that
    // stores fewer bytes raises the file's write error.
    void append(uint32_t count)
    {
        const int64_t bytes = std::min<int64_t>(count, bufferSize_);
        file_.write(buffer_, bytes);
        written_ += bytes;
    }
    // Writes the first `count` bytes of the MP3 buffer over the start of the file: the
    // info frame over the frame that held its place, which is as long. Nothing is written
    // when the file holds fewer bytes, as no such frame can be there.
    bool rewriteStart(uint32_t count)
    {
        if (count > written_ || count > bufferSize_)
            return false;
        file_.seek(0);
        file_.write(buffer_, count);
        return true;
    }
    void close() { file_.close(); }

private:
    platform::File file_;
    const uint8_t *buffer_;
    int64_t bufferSize_;
    int64_t written_ = 0;
};

// The stream the configuration asks for: with the library's extension when VBR or the
// info frame is wanted and the library has it; otherwise the plain stream, at the
// constant bit rate, also for a VBR quality that the library cannot give.
struct StreamRequest {
    bool extended = false;
    int32_t vbr = BE_VBR_OFF;
    bool infoFrame = false;
};

StreamRequest streamRequest(const EncodeConfig &config)
{
    StreamRequest r;
    const bool hasExtension = bladeenc::beInitStreamEx && bladeenc::beInfoFrame;
    r.vbr = config.Vbr >= BE_VBR_BEST && config.Vbr <= BE_VBR_SMALLEST ? config.Vbr : BE_VBR_OFF;
    r.infoFrame = r.vbr != BE_VBR_OFF || config.InfoFrame;
    r.extended = hasExtension && r.infoFrame;
    return r;
}

EncodeOutcome encode(const QString &input, const QString &output, const EncodeConfig &config,
                     EncodeSink &sink)
{
    sink.Status(QStringLiteral("Opening wave file..."));
    platform::File in = platform::File::open(input, platform::Access::Read, platform::Share::Exclusive);

    const QByteArray headerBytes = readUpTo(in, WaveHeaderSize);
    const WaveCheck check = CheckWaveHeader(headerBytes);
    const QString pathPrefix = input + QStringLiteral(":\r");
    if (check != WaveCheck::Accepted) {
        const bool invalid = check == WaveCheck::HeaderTooShort || check == WaveCheck::NotRiffWave;
        return failed(pathPrefix + (invalid ? QStringLiteral("Invalid wave file.")
                                            : QStringLiteral("Unsupported wave file.")));
    }
    const TWaveHeader header = *TWaveHeader::parse(headerBytes);

    // Many writers put other chunks (LIST, fact, ...) before the samples: find the data chunk.
    const int64_t fileSize = in.size();
    const std::optional<TDataChunk> data =
        FindDataChunk(header, fileSize, [&in](int64_t offset) {
            in.seek(offset);
            return readUpTo(in, ChunkHeaderSize);
        });
    if (!data)
        return failed(pathPrefix + QStringLiteral("Invalid wave file."));
    in.seek(data->Offset);

    sink.Status(QStringLiteral("Initiating encoding stream..."));
    uint32_t sampleCount = 0;
    uint32_t bufferSize = 0;
    uint32_t handle = 0;
    uint32_t result = 1;
    const StreamRequest request = streamRequest(config);
    if (bladeenc::beInitStream) {
        const BE_CONFIG beConfig = MakeBeConfig(header.SampleRate, header.Channels, config);
        if (request.extended) {
            const BE_CONFIG_EX beConfigEx = MakeBeConfigEx(beConfig, request.vbr, request.infoFrame);
            result = bladeenc::beInitStreamEx(beConfigEx.data(), uint32_t(beConfigEx.size()), &sampleCount,
                                              &bufferSize, &handle);
        } else {
            result = bladeenc::beInitStream(beConfig.data(), &sampleCount, &bufferSize, &handle);
        }
    }
    if (result != 0)
        return failed(QStringLiteral("Error opening encoding stream."));
    StreamGuard stream(handle);
    // A chunk of no samples would never get through the data.
    if (sampleCount == 0) {
        stream.closeUnflushed();
        return failed(QStringLiteral("Error opening encoding stream."));
    }

    sink.Status(QStringLiteral("Allocating buffer memory..."));
    const int64_t chunkSize = 2 * int64_t(sampleCount);
    const int64_t mp3BufferSize = int64_t(bufferSize) + 1;
    // Declared so that they are freed MP3 buffer first, then PCM buffer.
    std::unique_ptr<uint8_t[]> pcmBuffer;
    std::unique_ptr<uint8_t[]> mp3Buffer(new uint8_t[size_t(mp3BufferSize)]());
    pcmBuffer.reset(new uint8_t[size_t(chunkSize + 1)]());

    sink.Status(QStringLiteral("Creating output file..."));
    Mp3Output out(output, mp3Buffer.get(), mp3BufferSize);

    int64_t dataLength = data->Length;
    int64_t consumed = 0;

    sink.Status(QStringLiteral("Encoding..."));
    while (consumed < dataLength) {
        if (sink.WaitWhilePausedThenAskStop())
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
                stream.closeUnflushed();
                out.close();
                return failed(QStringLiteral("Encoding Error"));
            }
            out.append(count);
        }
        consumed += n;
        sink.Consumed(n, Percent(consumed, dataLength));
    }

    sink.Status(QStringLiteral("Flushing buffers..."));
    uint32_t count = 0;
    if (bladeenc::beDeinitStream(handle, mp3Buffer.get(), &count) != 0)
        sink.Warning({QStringLiteral("Unable to flush encoding buffer"), ErrorTitle, platform::MsgIcon::Error});
    if (count > 0)
        out.append(count);
    // The finished info frame goes over the frame that held its place; none (0 bytes) when
    // no info frame fits in a frame of that bit rate.
    if (request.extended) {
        count = 0;
        if (bladeenc::beInfoFrame(handle, mp3Buffer.get(), &count) != 0 || (count > 0 && !out.rewriteStart(count)))
            sink.Warning({QStringLiteral("Unable to write the info frame"), ErrorTitle, platform::MsgIcon::Error});
    }

    sink.Status(QStringLiteral("Closing encoding stream..."));
    stream.release();
    if (bladeenc::beCloseStream(handle) != 0)
        sink.Warning({QStringLiteral("Error closing encoding stream."), ErrorTitle, platform::MsgIcon::Error});

    const bool aborted = sink.WaitWhilePausedThenAskStop();
    sink.Status(aborted ? QStringLiteral("Aborted.") : QStringLiteral("Done."));
    out.close();
    EncodeOutcome outcome;
    outcome.Outcome = aborted ? EncodeOutcome::Aborted : EncodeOutcome::Done;
    return outcome;
}

}  // namespace

EncodeOutcome EncodeWave(const QString &input, const QString &output, const EncodeConfig &config,
                         EncodeSink &sink) noexcept
{
    const BladeEncUse use;  // the library stays as it is while this file is encoded
    try {
        return encode(input, output, config, sink);
    } catch (...) {
        return entryError(std::current_exception());
    }
}

EncodeMessage EntryErrorMessage(const std::exception_ptr &exception)
{
    QString text = QStringLiteral("Unknown error");
    try {
        if (exception)
            std::rethrow_exception(exception);
    } catch (const std::exception &e) {
        text = platform::exceptionText(e);
    } catch (...) {
    }
    return EncodeMessage{text, EntryErrorTitle, platform::MsgIcon::Error};
}

int Percent(int64_t part, int64_t whole)
{
    if (whole <= 0)
        return 100;
    return roundHalfEven(double(part) / double(whole) * 100.0);
}
