#pragma once
// Whether the loaded encoder library can encode a recording as it is: its sample rate
// and the depth of its samples. A library with wide samples takes 32-bit integer and
// float samples at any rate from 8 to 192 kHz; one without them takes samples of up to
// 16 bits at 32, 44.1 or 48 kHz only.
#include "audioinfo.h"

struct EncoderLimits {
    bool WideSamples = true;  // beEncodeChunkWide and version-2 records
};

// The limits of the held library. While none is held (it failed to load) nothing is
// refused for its rate or depth: the run itself reports the missing library.
EncoderLimits LimitsOfLoadedLibrary();

// Samples that cannot go through the 16-bit entry point without losing resolution:
// 24 and 32-bit integers, and floats (float and double files, Vorbis, Opus).
bool NeedsWideSamples(const audio::AudioInfo &info);

// 32000, 44100 or 48000: the rates that every library takes.
bool IsClassicRate(int sampleRate);

enum class InputFit {
    Fits,
    RateNotTaken,   // outside the library's rates
    TooDeep,        // wide samples, and a library without them
};

// Rate first, then depth.
InputFit CheckInputFit(const audio::AudioInfo &info, const EncoderLimits &limits);
