/*
 * Derives limits from the held library and tests a recording's rate and sample depth against them.
 */
#include "inputfit.h"

#include "bladeencbinding.h"

EncoderLimits LimitsOfLoadedLibrary()
{
    EncoderLimits limits;
    limits.WideSamples = !BladeEncLoaded() || BladeEncHasWideSamples();
    return limits;
}

bool NeedsWideSamples(const audio::AudioInfo &info)
{
    // Float counts as wide whatever its Depth; an integer depth of exactly 16 does not.
    return info.Samples == audio::SampleKind::Float || info.Depth > 16;
}

bool IsClassicRate(int sampleRate)
{
    return sampleRate == 32000 || sampleRate == 44100 || sampleRate == 48000;
}

InputFit CheckInputFit(const audio::AudioInfo &info, const EncoderLimits &limits)
{
    const bool rateTaken = limits.WideSamples
                               ? info.SampleRate >= BE_MIN_INPUT_RATE && info.SampleRate <= BE_MAX_INPUT_RATE
                               : IsClassicRate(info.SampleRate);
    if (!rateTaken)
        return InputFit::RateNotTaken;
    // Reached only once the rate has passed: 24-bit at 22050 Hz without wide samples is
    // RateNotTaken.
    if (!limits.WideSamples && NeedsWideSamples(info))
        return InputFit::TooDeep;
    return InputFit::Fits;
}
