#pragma once
// What the audio reader answers about a recording, whichever decoder read it.
#include "containergate.h"

#include <QString>
#include <cstdint>

namespace audio {

// Whether a file was opened, or why it was refused.
enum class Verdict {
    Opened,
    NotAContainer,        // the gate did not know the first bytes
    NotDecodable,         // its decoder could not open it, or it holds an encoding not taken
    UnsupportedChannels,  // no channel, or more than MaxMixedChannels
    Protected,            // its sound is encrypted
};

// How the samples go to the encoder: full-scale 32-bit integers (every integer encoding,
// compressed ones included), or floats at their own level (±1.0 full scale; so are the
// samples of a file mixed down to stereo).
enum class SampleKind { Int32, Float };

struct AudioInfo {
    Container Kind = Container::None;
    QString Format;          // "PCM", "IEEE float", "A-law", "µ-law", "IMA ADPCM", "FLAC", ...
    int SampleRate = 0;
    int Channels = 0;        // as read: 1 or 2, also for a file mixed down to stereo
    int SourceChannels = 0;  // the file's own; above 2 when it is mixed down to stereo
    // The file's speaker layout as WAVE_FORMAT_EXTENSIBLE's channel mask (1 front left,
    // 2 front right, 4 front centre, 8 LFE, ...); 0 when the file names none.
    uint64_t ChannelMask = 0;
    int64_t Frames = 0;      // what the header promises
    QString Bits;            // "8", "16", "24", "32", "32 (float)", "64 (float)", "4", ...
    SampleKind Samples = SampleKind::Int32;
    // The resolution of integer samples as decoded: 8, 16, 24 or 32 (A-law, µ-law and
    // ADPCM decode to 16); 32 for floats.
    int Depth = 0;
    // The bytes one frame takes in the file when its samples are stored as they are (PCM,
    // float, A-law, µ-law); 0 for compressed encodings (FLAC, Vorbis, Opus, ADPCM).
    int BytesPerFrame = 0;
    int64_t FileSize = 0;    // bytes, when the file was opened
    // The bit rate that the stream's headers name (bits per second); 0 when they name
    // none, and for the encodings libsndfile reads.
    int64_t BitRate = 0;
};

}  // namespace audio
