#pragma once
// The encoder's rules for the WAVE header read by wavelayout.h: the acceptance tests,
// and where the samples are.
#include "wavelayout.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>

// Outcome of the acceptance tests, each failure named after the first test that failed.
enum class WaveCheck {
    Accepted,
    HeaderTooShort,    // fewer than 36 bytes
    NotRiffWave,       // "RIFF" / "WAVE" missing
    NotPcmMonoStereo,  // format tag not 1, or not 1 or 2 channels
    NotSupportedRate,  // not 16 bits, or rate not 32000, 44100 or 48000
};

// Runs the four tests in order on the bytes read from the start of a file.
WaveCheck CheckWaveHeader(const QByteArray &headerBytes);

// The PCM data of a file: where it starts and how many bytes of it the file holds.
struct TDataChunk {
    int64_t Offset = 0;
    int64_t Length = 0;
};

// Up to 8 bytes of the file at `offset` (fewer at its end).
using ChunkHeaderReader = std::function<QByteArray(int64_t offset)>;

// Finds the samples: the chunk at offset 36 when it is a "data" chunk (the plain 44-byte
// header); otherwise the first "data" chunk found by walking the chunks from the end of
// the format chunk (offset 20 + FmtSize), each padded to an even length. The length is
// clamped to the bytes that follow in a file of `fileSize` bytes. None when the file
// has no "data" chunk.
std::optional<TDataChunk> FindDataChunk(const TWaveHeader &header, int64_t fileSize,
                                        const ChunkHeaderReader &chunkHeaderAt);
