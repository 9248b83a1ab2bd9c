#pragma once
// The start of a WAVE file as the program reads it: a fixed 36-byte record (the RIFF
// header and the first 16 bytes of the format chunk, wherever the file's chunks really
// lie) and the 8-byte chunk headers, all little-endian.
#include <QByteArray>
#include <cstdint>
#include <optional>

constexpr int WaveHeaderSize = 36;
constexpr int ChunkHeaderSize = 8;

// The fields' offsets in the record.
namespace waveoffset {
constexpr int RiffId = 0;
constexpr int RiffSize = 4;
constexpr int WaveId = 8;
constexpr int FmtId = 12;
constexpr int FmtSize = 16;
constexpr int FormatTag = 20;
constexpr int Channels = 22;
constexpr int SampleRate = 24;
constexpr int BytesPerSec = 28;
constexpr int BlockAlign = 32;
constexpr int BitsPerSample = 34;
// The body of the format chunk begins after its identifier and length.
constexpr int FmtBody = FormatTag;
}  // namespace waveoffset

// Little-endian reads of the bytes at `offset`; the caller keeps them within `bytes`.
uint16_t ReadLe16(const QByteArray &bytes, int64_t offset);
uint32_t ReadLe32(const QByteArray &bytes, int64_t offset);

// The record, field by field as stored. Identifiers compare as exact bytes.
struct TWaveHeader {
    QByteArray RiffId;        // "RIFF"
    uint32_t RiffSize = 0;
    QByteArray WaveId;        // "WAVE"
    QByteArray FmtId;
    uint32_t FmtSize = 0;     // where the chunks after the format chunk begin
    uint16_t FormatTag = 0;   // 1 = PCM
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint32_t BytesPerSec = 0;
    uint16_t BlockAlign = 0;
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
