#include "waveheader.h"

#include <algorithm>

namespace {

uint16_t le16(const QByteArray &b, int offset)
{
    return uint16_t(uint8_t(b[offset]) | uint8_t(b[offset + 1]) << 8);
}

uint32_t le32(const QByteArray &b, int offset)
{
    return uint32_t(uint8_t(b[offset])) | uint32_t(uint8_t(b[offset + 1])) << 8
        | uint32_t(uint8_t(b[offset + 2])) << 16 | uint32_t(uint8_t(b[offset + 3])) << 24;
}

const QByteArray DataId("data", 4);

}  // namespace

std::optional<TWaveHeader> TWaveHeader::parse(const QByteArray &bytes)
{
    if (bytes.size() < WaveHeaderSize)
        return std::nullopt;
    TWaveHeader h;
    h.RiffId = bytes.mid(0, 4);
    h.RiffSize = le32(bytes, 4);
    h.WaveId = bytes.mid(8, 4);
    h.FmtId = bytes.mid(12, 4);
    h.FmtSize = le32(bytes, 16);
    h.FormatTag = le16(bytes, 20);
    h.Channels = le16(bytes, 22);
    h.SampleRate = le32(bytes, 24);
    h.BytesPerSec = le32(bytes, 28);
    h.BlockAlign = le16(bytes, 32);
    h.BitsPerSample = le16(bytes, 34);
    return h;
}

std::optional<TChunkHeader> TChunkHeader::parse(const QByteArray &bytes)
{
    if (bytes.size() < ChunkHeaderSize)
        return std::nullopt;
    TChunkHeader c;
    c.ChunkId = bytes.mid(0, 4);
    c.ChunkSize = le32(bytes, 4);
    return c;
}

WaveCheck CheckWaveHeader(const QByteArray &headerBytes)
{
    const std::optional<TWaveHeader> h = TWaveHeader::parse(headerBytes);
    if (!h)
        return WaveCheck::HeaderTooShort;
    if (h->RiffId != "RIFF" || h->WaveId != "WAVE")
        return WaveCheck::NotRiffWave;
    if (h->FormatTag != 1 || (h->Channels != 1 && h->Channels != 2))
        return WaveCheck::NotPcmMonoStereo;
    if (h->BitsPerSample != 16
        || (h->SampleRate != 32000 && h->SampleRate != 44100 && h->SampleRate != 48000))
        return WaveCheck::NotSupportedRate;
    return WaveCheck::Accepted;
}

std::optional<TDataChunk> FindDataChunk(const TWaveHeader &header, int64_t fileSize,
                                        const ChunkHeaderReader &chunkHeaderAt)
{
    const auto dataAt = [&](int64_t offset, uint32_t size) {
        const int64_t start = offset + ChunkHeaderSize;
        return TDataChunk{start, std::min<int64_t>(size, fileSize - start)};
    };
    constexpr int64_t PlainChunkOffset = WaveHeaderSize;
    const std::optional<TChunkHeader> plain = TChunkHeader::parse(chunkHeaderAt(PlainChunkOffset));
    if (plain && plain->ChunkId == DataId)
        return dataAt(PlainChunkOffset, plain->ChunkSize);

    // The format chunk's body starts at 20; every chunk is padded to an even length.
    const auto padded = [](int64_t size) { return size + (size & 1); };
    int64_t offset = 20 + padded(header.FmtSize);
    while (offset + ChunkHeaderSize <= fileSize) {
        const std::optional<TChunkHeader> chunk = TChunkHeader::parse(chunkHeaderAt(offset));
        if (!chunk)
            break;
        if (chunk->ChunkId == DataId)
            return dataAt(offset, chunk->ChunkSize);
        offset += ChunkHeaderSize + padded(chunk->ChunkSize);
    }
    return std::nullopt;
}
