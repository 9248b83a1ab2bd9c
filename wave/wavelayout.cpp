/*
 * Turns raw bytes into header structs: each parse checks the length once, then copies identifiers
 * and reads numbers through ReadLe32, which is built on ReadLe16.
 */
#include "wavelayout.h"

uint16_t ReadLe16(const QByteArray &bytes, int64_t offset)
{
    // The uint8_t step prevents sign extension: where char is signed, B0 A0 would otherwise give
    // 0xFFB0 instead of 0xA0B0.
    const auto at = [&](int64_t i) { return uint16_t(uint8_t(bytes[qsizetype(offset + i)])); };
    return uint16_t(at(0) | at(1) << 8);
}

uint32_t ReadLe32(const QByteArray &bytes, int64_t offset)
{
    // The upper half is widened before the shift, which would otherwise overflow a signed int.
    return uint32_t(ReadLe16(bytes, offset)) | uint32_t(ReadLe16(bytes, offset + 2)) << 16;
}

std::optional<TWaveHeader> TWaveHeader::parse(const QByteArray &bytes)
{
    // Covers every read below; the readers check nothing themselves.
    if (bytes.size() < WaveHeaderSize)
        return std::nullopt;
    TWaveHeader h;
    h.RiffId = bytes.mid(waveoffset::RiffId, 4);
    h.RiffSize = ReadLe32(bytes, waveoffset::RiffSize);
    h.WaveId = bytes.mid(waveoffset::WaveId, 4);
    h.FmtId = bytes.mid(waveoffset::FmtId, 4);
    h.FmtSize = ReadLe32(bytes, waveoffset::FmtSize);
    h.FormatTag = ReadLe16(bytes, waveoffset::FormatTag);
    h.Channels = ReadLe16(bytes, waveoffset::Channels);
    h.SampleRate = ReadLe32(bytes, waveoffset::SampleRate);
    h.BytesPerSec = ReadLe32(bytes, waveoffset::BytesPerSec);
    h.BlockAlign = ReadLe16(bytes, waveoffset::BlockAlign);
    h.BitsPerSample = ReadLe16(bytes, waveoffset::BitsPerSample);
    return h;
}

std::optional<TChunkHeader> TChunkHeader::parse(const QByteArray &bytes)
{
    if (bytes.size() < ChunkHeaderSize)
        return std::nullopt;
    TChunkHeader c;
    c.ChunkId = bytes.mid(0, 4);
    c.ChunkSize = ReadLe32(bytes, 4);
    return c;
}
