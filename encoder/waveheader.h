#pragma once
// The WAVE header as the program reads it: a fixed 36-byte record at the start of the
// file and the 8-byte chunk header after it, parsed from bytes; the acceptance tests;
// and where the samples are.
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>

constexpr int WaveHeaderSize = 36;
constexpr int ChunkHeaderSize = 8;

// The first 36 bytes of the file, little-endian. Identifiers compare as exact bytes.
struct TWaveHeader {
    QByteArray RiffId;        // "RIFF"
    uint32_t RiffSize = 0;    // not used
    QByteArray WaveId;        // "WAVE"
    QByteArray FmtId;         // not used
    uint32_t FmtSize = 0;     // where the chunks after the format chunk begin
    uint16_t FormatTag = 0;   // 1 = PCM
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint32_t BytesPerSec = 0; // not used
    uint16_t BlockAlign = 0;  // not used
    uint16_t BitsPerSample = 0;

    // The record from the first 36 bytes; none when fewer are given.
    static std::optional<TWaveHeader> parse(const QByteArray &bytes);
};

// A RIFF chunk header: identifier and length. The length is unsigned: writers that
// stream put 0xFFFFFFFF there, meaning "up to the end of the file".
struct TChunkHeader {
    QByteArray ChunkId;
    uint32_t ChunkSize = 0;

    static std::optional<TChunkHeader> parse(const QByteArray &bytes);
};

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
