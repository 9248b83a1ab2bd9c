#pragma once
// The container gate: which kind of recording a file holds, judged from its first bytes
// alone. Only files that pass it are handed to the decoder, so that a file of any other
// kind (an MP3, a text, a format the decoder knows but the program does not take) is
// refused before any decoding code looks at it.
#include <QByteArray>
#include <QString>

namespace audio {

enum class Container {
    None,       // not a container the program reads
    Wave,       // RIFF....WAVE, WAVE_FORMAT_EXTENSIBLE included
    Rf64,       // RF64....WAVE and BW64....WAVE
    Wave64,     // "riff" with the Wave64 GUIDs
    Aiff,       // FORM....AIFF
    Aifc,       // FORM....AIFC
    Flac,       // native FLAC stream ("fLaC")
    OggVorbis,  // Ogg whose first packet is a Vorbis identification header
    OggOpus,    // Ogg whose first packet is "OpusHead"
    Caf,        // "caff" whose description chunk holds plain, A-law or µ-law samples
    Mp4,        // ISO base media ("ftyp" with a brand of MP4, M4A, M4B or QuickTime files)
    MpegAudio,  // MP3, MP2, MP1: an ID3v2 tag, or three consecutive valid frame headers
    Adts,       // AAC in ADTS frames: three consecutive valid headers (or after ID3v2)
    WavPack,    // "wvpk" blocks
    TrueAudio,  // "TTA1" (also after an ID3v2 tag)
    Asf,        // the ASF header object's GUID (WMA, WMV)
    Matroska,   // EBML with the document type "matroska"
    WebM,       // EBML with the document type "webm"
    Avi,        // RIFF....AVI
    Ac3,        // an AC-3 sync frame (0B 77, bit stream id up to 10) followed by another
    Eac3,       // an E-AC-3 sync frame (0B 77, bit stream id 11 to 16) followed by another
};

// How many bytes the gate looks at; fewer are fine (a file shorter than that). Enough for
// three of the longest MPEG audio or ADTS frames.
constexpr int SniffSize = 32 * 1024;

// The container that the first bytes announce; Container::None for anything else. Only
// the first SniffSize bytes are looked at.
Container SniffContainer(const QByteArray &firstBytes);

// A short name of the container for the info window: "WAVE", "RF64", "Wave64", "AIFF",
// "AIFF-C", "FLAC", "Ogg", "CAF", "MP4", "MPEG audio", "ADTS", "WavPack", "TrueAudio",
// "ASF", "Matroska", "WebM", "AVI", "AC-3", "E-AC-3"; empty for Container::None.
QString ContainerName(Container container);

}  // namespace audio
