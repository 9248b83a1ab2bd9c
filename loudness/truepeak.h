#pragma once
// The true peak of a track: the highest magnitude of its samples oversampled 4 times
// below 96 kHz, twice below 192 kHz and not at all above, through the 49-tap interpolator
// (a Hann-windowed sinc) that libebur128 uses, so that the figures are libebur128's and
// the common ReplayGain scanners'. Computed here, four outputs at a time, and passing over
// blocks that cannot raise the peak, because libebur128's own true-peak pass takes longer
// than decoding the MP3 file it measures.
//
// Threads: one thread at a time per meter.
#include <cstdint>
#include <vector>

namespace loudness {

class TruePeakMeter {
public:
    // For `channels` (at least 1) at `sampleRate` Hz.
    TruePeakMeter(int channels, int sampleRate);

    // Adds `frames` interleaved frames at ±1.0 full scale.
    void add(const float *interleaved, int64_t frames);
    // The highest true peak of any channel so far, linear; never below the highest
    // sample, as libebur128's.
    double peak() const { return peak_; }
    // How many times the samples are oversampled: 4, 2 or 1.
    int factor() const { return factor_; }

private:
    struct Phase {
        std::vector<float> coefficients;
        std::vector<int> delays;  // in input samples, for each coefficient
    };
    int channels_;
    int factor_;
    int history_;                          // input samples each output looks back at
    float gain_;                           // the largest sum of one phase's coefficients' magnitudes
    std::vector<Phase> phases_;
    std::vector<std::vector<float>> lines_;  // per channel: the last `history_` samples, then the block
    double peak_ = 0;
};

}  // namespace loudness
