#pragma once
// The texts of an input list row: what the file is, how long it plays, and what a run
// did with it. Built from what the add-time check read, so that listing a file opens
// it only once.
#include "audioinfo.h"

#include <QString>
#include <cstdint>

namespace entrylist {

// What a row shows of its file, taken from the reader's answer when the file was
// checked. Kept per entry: `Kind` is shared among the entries of the same kind.
struct EntryFacts {
    QString Kind;          // KindText; empty when nothing is known
    int64_t Frames = -1;   // the promised length in sample frames; -1 when unknown
    int SampleRate = 0;    // frames per second; 0 when unknown
};

// "FLAC 24-bit 96 kHz stereo", "AAC 256 kbit/s", "WAVE 16-bit 44.1 kHz, 6 ch mixed to
// stereo", "WAVE A-law 8 kHz mono", "Ogg Vorbis 160 kbit/s". Samples stored as they are
// in a file of libsndfile's containers are named by the container ("WAVE", "AIFF",
// "CAF", ...); every other encoding by its codec ("FLAC", "ALAC", "AAC", "WavPack",
// "PCM" in a video's container, ...). Lossless and plain encodings give the depth of
// their samples ("32-bit float" for floats; none for A-law, µ-law and ADPCM), the rate
// and the layout; lossy ones their bit rate (the stream's own, else the file's average
// where the file holds nothing but the sound), and their layout only when it is not
// plain stereo. Empty for a file nothing is known of.
QString KindText(const audio::AudioInfo &info);

// The facts of a file as the reader told them.
EntryFacts FactsOf(const audio::AudioInfo &info);

// A length in "m:ss" under an hour and "h:mm:ss" from an hour on, rounded to the
// nearest second ("0:00", "1:00" for 59.9 s, "1:00:00"); empty when the frames or the
// rate are unknown.
QString LengthText(int64_t frames, int sampleRate);

// A file size as a row shows it: "812 bytes", "312 KB", "4.1 MB", "1.2 GB" (of 1024).
QString SizeText(int64_t bytes);

}  // namespace entrylist
