#include "inputfit.h"

#include "bladeenc.h"

EncoderLimits LimitsOfLoadedLibrary()
{
    EncoderLimits limits;
    limits.WideSamples = !BladeEncLoaded() || BladeEncHasWideSamples();
    return limits;
}

bool NeedsWideSamples(const audio::AudioInfo &info)
{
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
    if (!limits.WideSamples && NeedsWideSamples(info))
        return InputFit::TooDeep;
    return InputFit::Fits;
}

QString InputFitText(InputFit fit, const EncoderLimits &limits)
{
    switch (fit) {
    case InputFit::Fits:
        break;
    case InputFit::RateNotTaken:
        return limits.WideSamples ? QStringLiteral("Unsupported sample rate. (has to be 8kHz to 192kHz)")
                                  : QStringLiteral("Unsupported sample rate. (the encoder library takes "
                                                   "32kHz/44kHz/48kHz only)");
    case InputFit::TooDeep:
        return QStringLiteral("Unsupported sample format. (the encoder library takes up to 16bit; "
                              "24bit, 32bit and float samples need a newer BLADEENC.DLL)");
    }
    return QString();
}
