#include "truepeak.h"

#include <algorithm>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace loudness {

namespace {

constexpr int Taps = 49;
constexpr int64_t BlockFrames = 1024;

// The loudest of `n` outputs of `phase`, output i looking back from x[i]. Four outputs at
// a time with SSE2, which every x86-64 processor has; elsewhere one at a time.
template <class Phase>
float phasePeak(const Phase &phase, const float *x, int n)
{
    const int count = int(phase.coefficients.size());
    const float *k = phase.coefficients.data();
    const int *delays = phase.delays.data();
    int i = 0;
    float most = 0;
#ifdef __SSE2__
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 loudest = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) {
        __m128 sum = _mm_setzero_ps();
        for (int t = 0; t < count; ++t)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(k[t]), _mm_loadu_ps(x + i - delays[t])));
        loudest = _mm_max_ps(loudest, _mm_andnot_ps(sign, sum));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, loudest);
    most = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
    for (; i < n; ++i) {
        float sum = 0;
        for (int t = 0; t < count; ++t)
            sum += k[t] * x[i - delays[t]];
        most = std::max(most, std::fabs(sum));
    }
    return most;
}

}  // namespace

TruePeakMeter::TruePeakMeter(int channels, int sampleRate)
    : channels_(std::max(channels, 1)), factor_(sampleRate < 96000 ? 4 : sampleRate < 192000 ? 2 : 1)
{
    // The interpolator: tap j of the windowed sinc belongs to phase j mod factor and looks
    // back j div factor input samples. Taps that are zero are left out.
    phases_.resize(size_t(factor_));
    history_ = 0;
    if (factor_ > 1) {
        for (int j = 0; j < Taps; ++j) {
            const double m = double(j) - double(Taps - 1) / 2.0;
            double c = 1.0;
            if (std::fabs(m) > 0.000001)
                c = std::sin(m * M_PI / factor_) / (m * M_PI / factor_);
            c *= 0.5 * (1 - std::cos(2 * M_PI * j / (Taps - 1)));
            if (std::fabs(c) > 0.000001) {
                Phase &phase = phases_[size_t(j % factor_)];
                phase.coefficients.push_back(float(c));
                phase.delays.push_back(j / factor_);
                history_ = std::max(history_, j / factor_);
            }
        }
    } else {
        phases_[0].coefficients = {1.0f};
        phases_[0].delays = {0};
    }
    // The most that any phase can make of samples no louder than 1.
    gain_ = 0;
    for (const Phase &phase : phases_) {
        float sum = 0;
        for (const float k : phase.coefficients)
            sum += std::fabs(k);
        gain_ = std::max(gain_, sum);
    }
    lines_.assign(size_t(channels_), std::vector<float>(size_t(history_ + BlockFrames), 0.0f));
}

void TruePeakMeter::add(const float *interleaved, int64_t frames)
{
    float peak = float(peak_);
    for (int64_t done = 0; done < frames;) {
        const int n = int(std::min(frames - done, BlockFrames));
        for (int c = 0; c < channels_; ++c) {
            float *line = lines_[size_t(c)].data();
            const float *from = interleaved + done * channels_ + c;
            float loudestNew = 0;
            for (int i = 0; i < n; ++i) {
                line[history_ + i] = from[i * channels_];
                loudestNew = std::max(loudestNew, std::fabs(line[history_ + i]));
            }
            // The samples themselves count too, as in libebur128's true peak: the
            // interpolator's outputs lag the input by half its length, so the last
            // samples of a track would otherwise never be looked at.
            peak = std::max(peak, loudestNew);
            float loudest = loudestNew;
            for (int i = 0; i < history_; ++i)
                loudest = std::max(loudest, std::fabs(line[i]));
            // No output of this block can pass the peak so far when even its loudest input
            // sample, through the phase that gains most, stays below it: the block is
            // passed over, which is most blocks once the loudest part of a track is past.
            if (loudest * gain_ > peak) {
                // Each phase over the whole block: output i looks back from input
                // history_ + i.
                for (const Phase &phase : phases_) {
                    const float *x = line + history_;
                    peak = std::max(peak, phasePeak(phase, x, n));
                }
            }
            // The block's last samples are the next block's history.
            std::copy(line + n, line + n + history_, line);
        }
        done += n;
    }
    peak_ = peak;
}

}  // namespace loudness
