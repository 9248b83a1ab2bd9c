#include "encoderecording.h"

#include "audioreader.h"
#include "bladeencbinding.h"
#include "encodertexts.h"
#include "exceptiontext.h"
#include "file.h"
#include "id3v2frames.h"
#include "inputfit.h"
#include "replacefile.h"
#include "replaygain.h"
#include "replaygainframes.h"
#include "samefile.h"
#include "trackmeter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

EncodeOutcome failed(const QString &text)
{
    EncodeOutcome outcome;
    outcome.Outcome = EncodeOutcome::Failed;
    outcome.Message = EncodeMessage{text, EncoderErrorTitle(), platform::MsgIcon::Error};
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
    // Writes the first `count` bytes of the MP3 buffer over the file from `offset` on:
    // the info frame over the frame that held its place, which is as long. Nothing is
    // written when the file holds fewer bytes, as no such frame can be there.
    bool rewriteAt(int64_t offset, uint32_t count)
    {
        if (offset + count > written_ || count > bufferSize_)
            return false;
        file_.seek(offset);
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

// How the samples of a file go to the library: 16-bit through beEncodeChunk, or wide
// (32-bit integers or floats) through beEncodeChunkWide.
enum class SampleRoute { Short, WideInt, WideFloat };

SampleRoute sampleRouteFor(const audio::AudioInfo &info)
{
    if (!NeedsWideSamples(info))
        return SampleRoute::Short;
    return info.Samples == audio::SampleKind::Float ? SampleRoute::WideFloat : SampleRoute::WideInt;
}

// The chunk buffer of one file, in the type its route reads.
class SampleBuffer {
public:
    SampleBuffer(SampleRoute route, int64_t samples) : route_(route)
    {
        const size_t count = size_t(samples) + 1;
        switch (route) {
        case SampleRoute::Short: shorts_.reset(new int16_t[count]()); break;
        case SampleRoute::WideInt: ints_.reset(new int32_t[count]()); break;
        case SampleRoute::WideFloat: floats_.reset(new float[count]()); break;
        }
    }

    int64_t read(audio::AudioReader &reader, int64_t frames)
    {
        switch (route_) {
        case SampleRoute::Short: return reader.readShort(shorts_.get(), frames);
        case SampleRoute::WideInt: return reader.readInt(ints_.get(), frames);
        case SampleRoute::WideFloat: return reader.readFloat(floats_.get(), frames);
        }
        return 0;
    }

    uint32_t encode(uint32_t handle, uint32_t samples, uint8_t *mp3, uint32_t *count) const
    {
        switch (route_) {
        case SampleRoute::Short: return bladeenc::beEncodeChunk(handle, samples, shorts_.get(), mp3, count);
        case SampleRoute::WideInt:
            return bladeenc::beEncodeChunkWide(handle, samples, ints_.get(), BE_SAMPLES_INT32, mp3, count);
        case SampleRoute::WideFloat:
            return bladeenc::beEncodeChunkWide(handle, samples, floats_.get(), BE_SAMPLES_FLOAT32, mp3, count);
        }
        return 1;
    }

private:
    SampleRoute route_;
    std::unique_ptr<int16_t[]> shorts_;
    std::unique_ptr<int32_t[]> ints_;
    std::unique_ptr<float[]> floats_;
};

// The work a file stands for in the batch's count, which sums the input files' sizes: the
// bytes of its samples when they are stored as they are, else the whole file, spread
// evenly over its frames so that a compressed file moves the count as evenly as a WAVE
// file.
class WorkCount {
public:
    explicit WorkCount(const audio::AudioInfo &info)
        : frames_(info.Frames),
          bytes_(info.BytesPerFrame > 0 ? info.Frames * info.BytesPerFrame : info.FileSize)
    {
    }
    // The work of the frames done since the last call.
    int64_t advanceTo(int64_t framesDone)
    {
        const int64_t upTo = frames_ > 0 ? int64_t(double(bytes_) * double(framesDone) / double(frames_)) : 0;
        const int64_t step = upTo - counted_;
        counted_ = upTo;
        return step;
    }

private:
    int64_t frames_;
    int64_t bytes_;
    int64_t counted_ = 0;
};

// Gives the stream the input's tags that `config` keeps when there are any (a text or a
// picture) and the library writes tags, with the input's length for the length frame.
// Answers the length of the ID3v2 tag that will begin the output (0 for none) and sets
// `bufferSize` to what every later call needs: with a picture, the tag and so every
// output buffer may take megabytes. A library that refuses the texts (a genre number
// outside ID3v1's list) leaves the stream without tags: the music is encoded all the same.
// With ReplayGain asked for, the tag gets room for its frames (and is written even without
// texts); `room` tells whether the library gave it.
uint32_t setTags(uint32_t handle, const audio::AudioReader &reader, const EncodeConfig &config, uint32_t &bufferSize,
                 bool &room)
{
    room = false;
    if (!bladeenc::beSetTags)
        return 0;
    InputTags kept;
    if (config.WriteTags)  // the picture is looked for only when it goes onto the MP3
        kept = TagsOntoMp3(config.WriteCover ? reader.tags() : reader.tagTexts(), config);
    const uint32_t padding = config.ReplayGain > 0 ? ReplayGainRoom : 0;
    if (!kept.hasTexts() && kept.Picture.isEmpty() && padding == 0)
        return 0;
    const int64_t frames = reader.info().Frames;
    BeTags tags(kept,
                frames >= 0 && frames < int64_t(BE_TAGS_LENGTH_UNKNOWN) ? uint32_t(frames) : BE_TAGS_LENGTH_UNKNOWN,
                padding);
    uint32_t tagged = bufferSize;
    uint32_t id3v2Bytes = 0;
    if (tags.setOn(handle, &tagged, &id3v2Bytes) != 0)
        return 0;
    bufferSize = tagged;
    room = tags.RoomGiven();
    return id3v2Bytes;
}

// Measures the closed MP3 file as it decodes and writes its track gain and peak into the
// room of its tag. The meter when they were written, or when the file is silent (it has
// no gain and gets no frames, but counts in its album); null when `stopped` was set by a
// stop, and after a failure, which is reported as a warning.
std::shared_ptr<const loudness::TrackMeter> measureAndTag(const QString &output, EncodeSink &sink, bool &stopped)
{
    sink.Status(QStringLiteral("Measuring loudness..."));
    std::optional<loudness::FileLoudness> measured;
    try {
        measured = loudness::MeasureFile(output, loudness::Measure::As16BitDecode,
                                         [&sink] { return sink.WaitWhilePausedThenAskStop(); }, &stopped);
        if (stopped)
            return nullptr;
        if (measured) {
            const QList<TxxxText> frames = loudness::TrackFrames(measured->Loudness, measured->Peak);
            if (frames.isEmpty() || WriteReplayGainFrames(output, frames).written())
                return measured->Meter;
        }
    } catch (...) {
    }
    sink.Warning({ReplayGainWarningText(), EncoderErrorTitle(), platform::MsgIcon::Error});
    return nullptr;
}

// Opens the library's stream for a file of `info` whose samples go by `route`, as
// `config` and `request` ask (the request becomes extended where the samples or the rate
// need a version-2 record). Answers what the init call answered.
uint32_t openStream(const audio::AudioInfo &info, SampleRoute route, const EncodeConfig &config,
                    StreamRequest &request, uint32_t &sampleCount, uint32_t &bufferSize, uint32_t &handle)
{
    uint32_t result = 1;
    // Wide samples and the rates beyond the classic three need a version-2 record.
    const bool anyRate = route != SampleRoute::Short || !IsClassicRate(info.SampleRate);
    if (anyRate)
        request.extended = true;
    if (bladeenc::beInitStream) {
        const BE_CONFIG beConfig = MakeBeConfig(uint32_t(info.SampleRate), uint16_t(info.Channels), config);
        if (request.extended) {
            const BE_CONFIG_EX beConfigEx =
                MakeBeConfigEx(beConfig, request.vbr, request.infoFrame,
                               anyRate ? uint32_t(BE_CONFIG_EX_VERSION_ANY_RATE) : uint32_t(BE_CONFIG_EX_VERSION));
            result = bladeenc::beInitStreamEx(beConfigEx.data(), uint32_t(beConfigEx.size()), &sampleCount,
                                              &bufferSize, &handle);
        } else {
            result = bladeenc::beInitStream(beConfig.data(), &sampleCount, &bufferSize, &handle);
        }
    }
    return result;
}

EncodeOutcome encode(const QString &input, const QString &output, const EncodeConfig &config,
                     EncodeSink &sink)
{
    // An output that leads to the input itself would be written over the samples still to
    // be read: the file is refused before either is opened.
    if (platform::SameFile(output, input))
        return failed(OutputIsInputText(input));

    sink.Status(QStringLiteral("Opening wave file..."));
    audio::AudioReader reader = audio::AudioReader::open(input, platform::Share::Exclusive);

    if (reader.verdict() == audio::Verdict::NotAContainer || reader.verdict() == audio::Verdict::NotDecodable)
        return failed(InvalidInputText(input));
    if (!reader.isOpen() || CheckInputFit(reader.info(), LimitsOfLoadedLibrary()) != InputFit::Fits)
        return failed(UnsupportedInputText(input));
    const audio::AudioInfo info = reader.info();
    const SampleRoute route = sampleRouteFor(info);

    sink.Status(QStringLiteral("Initiating encoding stream..."));
    uint32_t sampleCount = 0;
    uint32_t bufferSize = 0;
    uint32_t handle = 0;
    StreamRequest request = streamRequest(config);
    const uint32_t result = openStream(info, route, config, request, sampleCount, bufferSize, handle);
    if (result != 0)
        return failed(StreamOpenErrorText());
    StreamGuard stream(handle);
    bool room = false;
    const uint32_t id3v2Bytes = setTags(handle, reader, config, bufferSize, room);
    // A chunk must hold at least one frame, or it would never get through the samples.
    const int64_t chunkFrames = int64_t(sampleCount) / info.Channels;
    if (chunkFrames == 0) {
        stream.closeUnflushed();
        return failed(StreamOpenErrorText());
    }

    sink.Status(QStringLiteral("Allocating buffer memory..."));
    const int64_t mp3BufferSize = int64_t(bufferSize) + 1;
    // Declared so that they are freed MP3 buffer first, then sample buffer.
    std::unique_ptr<SampleBuffer> samples;
    std::unique_ptr<uint8_t[]> mp3Buffer(new uint8_t[size_t(mp3BufferSize)]());
    samples.reset(new SampleBuffer(route, chunkFrames * info.Channels));

    sink.Status(QStringLiteral("Creating output file..."));
    Mp3Output out(output, mp3Buffer.get(), mp3BufferSize);

    const int64_t totalFrames = info.Frames;
    int64_t done = 0;
    bool endedEarly = false;
    WorkCount work(info);

    sink.Status(QStringLiteral("Encoding..."));
    while (done < totalFrames) {
        const bool stop = sink.WaitWhilePausedThenAskStop();
        const int64_t wanted = stop ? 0 : std::min(chunkFrames, totalFrames - done);
        if (wanted > 0) {
            const int64_t got = samples->read(reader, wanted);
            // The samples stop before the header's count: a damaged or shortened file.
            endedEarly = got < wanted;
            uint32_t count = 0;
            if (got > 0) {
                if (samples->encode(handle, uint32_t(got * info.Channels), mp3Buffer.get(), &count) != 0) {
                    stream.closeUnflushed();
                    out.close();
                    return failed(EncodingErrorText());
                }
                out.append(count);
            }
            done += got;
        }
        // A stop ends the file at once: its gauge shows it whole, the batch counts no more.
        sink.Consumed(stop ? 0 : work.advanceTo(done), stop ? 100 : Percent(done, totalFrames));
        if (stop || endedEarly)
            break;
    }

    sink.Status(QStringLiteral("Flushing buffers..."));
    uint32_t count = 0;
    if (bladeenc::beDeinitStream(handle, mp3Buffer.get(), &count) != 0)
        sink.Warning({FlushWarningText(), EncoderErrorTitle(), platform::MsgIcon::Error});
    if (count > 0)
        out.append(count);
    // The finished info frame goes over the frame that held its place; none (0 bytes) when
    // no info frame fits in a frame of that bit rate.
    if (request.extended && request.infoFrame) {
        count = 0;
        if (bladeenc::beInfoFrame(handle, mp3Buffer.get(), &count) != 0
            || (count > 0 && !out.rewriteAt(id3v2Bytes, count)))
            sink.Warning({InfoFrameWarningText(), EncoderErrorTitle(), platform::MsgIcon::Error});
    }

    sink.Status(QStringLiteral("Closing encoding stream..."));
    stream.release();
    if (bladeenc::beCloseStream(handle) != 0)
        sink.Warning({StreamCloseWarningText(), EncoderErrorTitle(), platform::MsgIcon::Error});

    // A file whose samples stopped early is closed as far as it got, and reported: it is
    // never taken for a finished one.
    if (endedEarly) {
        out.close();
        return failed(SamplesEndEarlyText(input));
    }
    bool aborted = sink.WaitWhilePausedThenAskStop();
    out.close();
    EncodeOutcome outcome;
    if (!aborted && room && config.ReplayGain > 0) {
        outcome.Loudness = measureAndTag(output, sink, aborted);
        if (outcome.Loudness)
            outcome.AlbumText = reader.tagTexts().Album;
    }
    sink.Status(aborted ? QStringLiteral("Aborted.") : QStringLiteral("Done."));
    outcome.Outcome = aborted ? EncodeOutcome::Aborted : EncodeOutcome::Done;
    return outcome;
}


// --- tags made anew on their own ---

// Where the audio of an MP3 file lies: after its ID3v2 tag (when it begins with one),
// before its ID3v1 tag (when its last 128 bytes are one).
struct AudioSpan {
    int64_t Begin = 0;
    int64_t End = 0;
};

AudioSpan audioSpanOf(platform::File &file)
{
    AudioSpan span;
    span.End = file.size();
    char head[id3v2::TagHeaderSize] = {};
    file.seek(0);
    if (file.read(head, sizeof head) == int64_t(sizeof head))
        if (const std::optional<id3v2::TagHeader> header = id3v2::parseTagHeader(QByteArrayView(head, sizeof head)))
            span.Begin = header->tagSize();
    if (span.End - span.Begin >= 128) {
        char tail[3] = {};
        file.seek(span.End - 128);
        if (file.read(tail, 3) == 3 && std::memcmp(tail, "TAG", 3) == 0)
            span.End -= 128;
    }
    if (span.Begin > span.End)
        span.Begin = span.End;
    return span;
}

EncodeOutcome rewriteTags(const QString &input, const QString &mp3, const EncodeConfig &config,
                          const std::function<bool()> &stop)
{
    if (!bladeenc::beGetTags)
        return failed(TagsRewriteFailedText(mp3, QStringLiteral("the encoder library cannot write tags on their own.")));
    // The tags as a stream of the same settings would write them; the input is let go
    // before the MP3 file is touched.
    QByteArray id3v2, id3v1;
    bool room = false;
    {
        audio::AudioReader reader = audio::AudioReader::open(input, platform::Share::DenyWrite);
        if (reader.verdict() == audio::Verdict::NotAContainer || reader.verdict() == audio::Verdict::NotDecodable)
            return failed(InvalidInputText(input));
        if (!reader.isOpen() || CheckInputFit(reader.info(), LimitsOfLoadedLibrary()) != InputFit::Fits)
            return failed(UnsupportedInputText(input));
        const audio::AudioInfo info = reader.info();

        uint32_t sampleCount = 0, bufferSize = 0, handle = 0;
        StreamRequest request = streamRequest(config);
        if (openStream(info, sampleRouteFor(info), config, request, sampleCount, bufferSize, handle) != 0)
            return failed(StreamOpenErrorText());
        StreamGuard stream(handle);
        setTags(handle, reader, config, bufferSize, room);
        // Their sizes first, then the tags.
        uint32_t v2Bytes = 0, v1Bytes = 0;
        uint32_t result = bladeenc::beGetTags(handle, nullptr, &v2Bytes, nullptr, &v1Bytes);
        if (result == BE_ERR_BUFFER_TOO_SMALL) {
            id3v2.resize(qsizetype(v2Bytes));
            id3v1.resize(qsizetype(v1Bytes));
            result = bladeenc::beGetTags(handle, reinterpret_cast<uint8_t *>(id3v2.data()), &v2Bytes,
                                         reinterpret_cast<uint8_t *>(id3v1.data()), &v1Bytes);
        }
        if (result != 0)
            return failed(
                TagsRewriteFailedText(mp3, QStringLiteral("the encoder library did not hand over the tags.")));
        stream.closeUnflushed();
    }

    // The old file's ReplayGain frames, read before it is replaced.
    QList<TxxxText> gains;
    if (room) {
        const ReplayGainTagLayout old = ReadReplayGainFrames(mp3);
        if (old.Status == ReplayGainStatus::Done)
            gains = old.Run;
    }
    {
        platform::File old = platform::File::open(mp3, platform::Access::Read, platform::Share::DenyWrite);
        const AudioSpan span = audioSpanOf(old);
        if (span.End <= span.Begin)
            return failed(TagsRewriteFailedText(mp3, QStringLiteral("the file holds no audio.")));
        platform::FileReplacement copy = platform::ReplacementBeside(mp3, ".retag");
        copy.write(id3v2);
        copy.copyFrom(old, span.Begin, span.End);
        copy.write(id3v1);
        copy.commit();
    }

    EncodeOutcome outcome;
    outcome.Outcome = EncodeOutcome::Done;
    if (!room || config.ReplayGain <= 0)
        return outcome;
    if (!gains.isEmpty()) {
        const ReplayGainWriteResult written = WriteReplayGainFrames(mp3, gains);
        if (!written.written())
            return failed(TagsRewriteFailedText(mp3, written.Reason));
        return outcome;
    }
    // Never measured: as the encoding measures a finished file.
    bool stopped = false;
    const std::optional<loudness::FileLoudness> measured =
        loudness::MeasureFile(mp3, loudness::Measure::As16BitDecode, stop, &stopped);
    if (stopped) {
        outcome.Outcome = EncodeOutcome::Aborted;
        return outcome;
    }
    if (measured) {
        const QList<TxxxText> frames = loudness::TrackFrames(measured->Loudness, measured->Peak);
        if (!frames.isEmpty() && !WriteReplayGainFrames(mp3, frames).written())
            return failed(TagsRewriteFailedText(mp3, ReplayGainWarningText()));
        outcome.Loudness = measured->Meter;
    }
    return outcome;
}

}  // namespace

EncodeOutcome EncodeRecording(const QString &input, const QString &output, const EncodeConfig &config,
                         EncodeSink &sink) noexcept
{
    const BladeEncUse use;  // the library stays as it is while this file is encoded
    try {
        return encode(input, output, config, sink);
    } catch (...) {
        return entryError(std::current_exception());
    }
}

EncodeOutcome RewriteTags(const QString &input, const QString &mp3, const EncodeConfig &config,
                          const std::function<bool()> &stop) noexcept
{
    const BladeEncUse use;
    try {
        return rewriteTags(input, mp3, config, stop);
    } catch (...) {
        return entryError(std::current_exception());
    }
}

InputTags TagsOntoMp3(const InputTags &tags, const EncodeConfig &config)
{
    if (!config.WriteTags)
        return InputTags();
    InputTags kept = tags;
    if (!config.WriteCover)
        kept.Picture = TagPicture();
    return kept;
}

EncodeMessage EntryErrorMessage(const std::exception_ptr &exception)
{
    QString text = UnknownErrorText();
    try {
        if (exception)
            std::rethrow_exception(exception);
    } catch (const std::exception &e) {
        text = platform::exceptionText(e);
    } catch (...) {
    }
    return EncodeMessage{text, EntryErrorTitle(), platform::MsgIcon::Error};
}

int Percent(int64_t part, int64_t whole)
{
    if (whole <= 0)
        return 100;
    return roundHalfEven(double(part) / double(whole) * 100.0);
}
