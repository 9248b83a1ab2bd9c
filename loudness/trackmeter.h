#pragma once
// The loudness of one track: EBU R 128 integrated loudness and the true peak over every
// channel, accumulated through libebur128 as the samples come, and kept so that an
// album's loudness can be made of its tracks' later.
//
// Threads: a meter is fed by one thread at a time; once fed, any thread may read it, and
// any number of meters may work at once.
#include "truepeak.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace loudness {

class TrackMeter {
public:
    // A meter for `channels` (1 or 2) at `sampleRate` (8000 to 192000 Hz). Raises
    // std::bad_alloc when libebur128 cannot make its state.
    TrackMeter(int channels, int sampleRate);
    ~TrackMeter();
    TrackMeter(const TrackMeter &) = delete;
    TrackMeter &operator=(const TrackMeter &) = delete;

    // Adds `frames` interleaved frames at ±1.0 full scale, as they are.
    void addFloat(const float *interleaved, int64_t frames);
    // Adds them as a 16-bit decode gives them: each value rounded to the nearest step of
    // 1/32768 and clipped to the 16-bit range, as libswresample turns floats into 16-bit
    // samples. This is how the common ReplayGain scanners measure a decoded MP3 file.
    void addFloatAs16Bit(const float *interleaved, int64_t frames);

    // Integrated loudness in LUFS; minus infinity for a track without any block above the
    // absolute gate (silence, or shorter than one 400 ms block).
    double loudness() const;
    // The highest true peak of any channel (TruePeakMeter: 4 times oversampled below
    // 96 kHz, twice below 192 kHz), linear, 1.0 at full scale.
    double truePeak() const;
    int64_t frames() const { return frames_; }

    // The integrated loudness of the tracks together, as if they were one recording
    // (libebur128's gating over all their blocks); minus infinity when none has a block
    // above the gate or there are none.
    static double albumLoudness(const std::vector<const TrackMeter *> &tracks);

private:
    struct State;  // libebur128's state
    std::unique_ptr<State> state_;
    TruePeakMeter truePeak_;
    int channels_;
    int64_t frames_ = 0;
    std::vector<float> scratch_;
};

// What measuring a file found.
struct FileLoudness {
    std::shared_ptr<const TrackMeter> Meter;
    double Loudness = 0;  // LUFS
    double Peak = 0;      // true peak, linear
};

// Asked between chunks: true ends the measurement.
using StopQuery = std::function<bool()>;

// How the samples of a file are taken.
enum class Measure {
    AsDecoded,      // every sample as the reader gives it (floats as they are)
    As16BitDecode,  // quantized as a 16-bit decode (TrackMeter::addFloatAs16Bit)
};

// Measures the file at `path` as the audio reader decodes it (a file of more than two
// channels as its stereo mix), to its end. Nothing when the reader does not take it, when
// it has no samples, or when `stop` asked to end (then `*stopped` is set, when given).
// Raises platform::FileError when the file cannot be opened or read, std::bad_alloc when
// memory runs out.
std::optional<FileLoudness> MeasureFile(const QString &path, Measure how, const StopQuery &stop = {},
                                        bool *stopped = nullptr);

}  // namespace loudness
