/*
 * Measures one track by sending the same samples to libebur128 for integrated loudness and to a
 * separate true-peak meter. MeasureFile reads a file in chunks, turns integer samples into floats
 * and feeds them to a TrackMeter, directly or through a 16-bit rounding step. The figures are read
 * after the last chunk, and the meter itself is handed back with them, because album loudness is
 * computed from the states of several meters and not from their finished figures.
 */
#include "trackmeter.h"

#include "audioreader.h"

#include <ebur128.h>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>
#include <limits>
#include <new>

namespace loudness {

namespace {

constexpr int64_t ChunkFrames = 4096;

// Each value as a 16-bit decode gives it: rounded to the nearest step of 1/32768 (a half
// to the even step, as lrintf rounds) and kept within the 16-bit range. Clipping before
// rounding gives the same steps as rounding first. Four values at a time with SSE2.
void roundTo16Bit(const float *from, float *to, int64_t count)
{
    int64_t i = 0;
#ifdef __SSE2__
    const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f),
                 back = _mm_set1_ps(1.0f / 32768.0f);
    for (; i + 4 <= count; i += 4) {
        // Clipping has to come before the conversion here, since _mm_cvtps_epi32 turns values
        // beyond the 32-bit range into the most negative integer. An input of 1.0 scales to 32768,
        // is held at 32767 and comes back as about 0.99997, while -1.0 stays exact.
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(from + i), scale), low), high);
        _mm_storeu_ps(to + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtps_epi32(v)), back));
    }
#endif
    // Takes the last zero to three values after the SSE2 loop, or all of them without SSE2.
    for (; i < count; ++i) {
        const long step = std::lrint(from[i] * 32768.0f);
        to[i] = float(std::clamp(step, -32768L, 32767L)) / 32768.0f;
    }
}

}  // namespace

struct TrackMeter::State {
    ebur128_state *meter = nullptr;
    ~State() { ebur128_destroy(&meter); }
};

TrackMeter::TrackMeter(int channels, int sampleRate)
    : state_(new State), truePeak_(channels, sampleRate), channels_(channels)
{
    // Integrated loudness alone: the short-term and range modes cost time and add nothing
    // to it, and the true peak is measured beside it (truepeak.h).
    state_->meter = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
    if (!state_->meter)
        throw std::bad_alloc();
}

// Defined here because the unique_ptr needs the complete State to delete it, and the header only
// declares that type.
TrackMeter::~TrackMeter() = default;

void TrackMeter::addFloat(const float *interleaved, int64_t frames)
{
    // A call with 10000 frames is split into 4096, 4096 and 1808. Both meters get the same slice,
    // so loudness and peak cover the same samples.
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min(frames - done, ChunkFrames);
        if (ebur128_add_frames_float(state_->meter, interleaved + done * channels_, size_t(n)) != EBUR128_SUCCESS)
            throw std::bad_alloc();  // its only failure is a buffer it could not make
        truePeak_.add(interleaved + done * channels_, n);
        done += n;
    }
    frames_ += frames;
}

void TrackMeter::addFloatAs16Bit(const float *interleaved, int64_t frames)
{
    // Sized for the largest slice of this call; the buffer is a member so that its memory can be
    // reused by the next call.
    scratch_.resize(size_t(std::min(frames, ChunkFrames) * channels_));
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min(frames - done, ChunkFrames);
        roundTo16Bit(interleaved + done * channels_, scratch_.data(), n * channels_);
        addFloat(scratch_.data(), n);
        done += n;
    }
}

double TrackMeter::loudness() const
{
    double lufs = -std::numeric_limits<double>::infinity();
    // A failure is reported as minus infinity, like silence, and GainFor then gives no gain.
    if (ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS)
        return -std::numeric_limits<double>::infinity();
    return lufs;
}

double TrackMeter::truePeak() const
{
    return truePeak_.peak();
}

double TrackMeter::albumLoudness(const std::vector<const TrackMeter *> &tracks)
{
    std::vector<ebur128_state *> states;
    // Null entries are skipped, so tracks without a measurement may stay in the list.
    for (const TrackMeter *t : tracks)
        if (t)
            states.push_back(t->state_->meter);
    double lufs = -std::numeric_limits<double>::infinity();
    if (states.empty() || ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS)
        return -std::numeric_limits<double>::infinity();
    return lufs;
}

std::optional<FileLoudness> MeasureFile(const QString &path, Measure how, const StopQuery &stop, bool *stopped)
{
    // Cleared first, so that a caller who gets nothing back can tell a stop from a file that could
    // not be measured.
    if (stopped)
        *stopped = false;
    audio::AudioReader reader = audio::AudioReader::open(path);
    if (!reader.isOpen())
        return std::nullopt;
    const audio::AudioInfo info = reader.info();
    if (info.Channels < 1 || info.Channels > 2 || info.SampleRate <= 0)
        return std::nullopt;
    auto meter = std::make_shared<TrackMeter>(info.Channels, info.SampleRate);
    const bool floats = info.Samples == audio::SampleKind::Float;
    std::vector<float> samples(size_t(ChunkFrames * info.Channels));
    std::vector<int32_t> ints(floats ? 0 : samples.size());
    for (;;) {
        // Asked before the first read too, so a stop that is already set ends the work before any
        // sample is decoded.
        if (stop && stop()) {
            if (stopped)
                *stopped = true;
            return std::nullopt;
        }
        int64_t got = 0;
        if (floats) {
            got = reader.readFloat(samples.data(), ChunkFrames);
        } else {
            got = reader.readInt(ints.data(), ChunkFrames);
            // Full scale is 2^31, so the lowest integer becomes exactly -1.0. Dividing as double
            // holds every 32-bit value exactly and leaves a single rounding, the one to float.
            for (int64_t i = 0; i < got * info.Channels; ++i)
                samples[size_t(i)] = float(double(ints[size_t(i)]) / 2147483648.0);
        }
        if (got <= 0)
            break;
        if (how == Measure::As16BitDecode)
            meter->addFloatAs16Bit(samples.data(), got);
        else
            meter->addFloat(samples.data(), got);
    }
    // No frames at all means no result, whereas a silent file with frames does give one, with a
    // loudness of minus infinity.
    if (meter->frames() == 0)
        return std::nullopt;
    FileLoudness result;
    result.Loudness = meter->loudness();
    result.Peak = meter->truePeak();
    // Moved last, as the two lines above still read the meter. It becomes a pointer to const,
    // through which no more samples can be added.
    result.Meter = std::move(meter);
    return result;
}

}  // namespace loudness
