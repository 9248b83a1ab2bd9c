/*
 * Judges a WAVE header from a file's first bytes, then locates the samples. The search takes a
 * header that has already been parsed and reads further chunk headers through a callback, so it
 * opens no file itself.
 */
#include "waveheader.h"

#include <algorithm>

namespace {

const QByteArray DataId("data", 4);

}  // namespace

WaveCheck CheckWaveHeader(const QByteArray &headerBytes)
{
    const std::optional<TWaveHeader> h = TWaveHeader::parse(headerBytes);
    // Must come first, as the later tests read fields of the parsed header.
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
        // A declared size of 5000 at offset 36 in a 1044-byte file gives start 44 and length 1000.
        return TDataChunk{start, std::min<int64_t>(size, fileSize - start)};
    };
    constexpr int64_t PlainChunkOffset = WaveHeaderSize;
    const std::optional<TChunkHeader> plain = TChunkHeader::parse(chunkHeaderAt(PlainChunkOffset));
    if (plain && plain->ChunkId == DataId)
        return dataAt(PlainChunkOffset, plain->ChunkSize);

    // Every chunk is padded to an even length.
    const auto padded = [](int64_t size) { return size + (size & 1); };
    // A format chunk of 18 bytes puts the first candidate at 20 + 18 = 38.
    int64_t offset = waveoffset::FmtBody + padded(header.FmtSize);
    while (offset + ChunkHeaderSize <= fileSize) {
        const std::optional<TChunkHeader> chunk = TChunkHeader::parse(chunkHeaderAt(offset));
        if (!chunk)
            break;
        if (chunk->ChunkId == DataId)
            return dataAt(offset, chunk->ChunkSize);
        // A 5-byte chunk at 38 leads to 38 + 8 + 6 = 52.
        offset += ChunkHeaderSize + padded(chunk->ChunkSize);
    }
    return std::nullopt;
}
