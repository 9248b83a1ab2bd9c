#include "riffchunks.h"

#include <QtEndian>
#include <algorithm>

namespace audio {

namespace {

struct ChunkHeader {
    QByteArray id;
    int64_t size = 0;
};

bool readHeader(const ReadAt &readAt, int64_t offset, ChunkHeader &header)
{
    const QByteArray bytes = readAt(offset, 8);
    if (bytes.size() < 8)
        return false;
    header.id = bytes.left(4);
    header.size = qFromLittleEndian<quint32>(bytes.constData() + 4);
    return true;
}

// RIFF pads a chunk of an odd size with one byte.
int64_t paddedEnd(int64_t offset, int64_t size)
{
    return offset + 8 + size + (size & 1);
}

}  // namespace

bool ListChunksInsideFile(int64_t fileSize, const ReadAt &readAt)
{
    int headers = 0;
    ChunkHeader chunk;
    for (int64_t at = 12; at + 8 <= fileSize && headers < MaxChunks; ++headers) {
        if (!readHeader(readAt, at, chunk))
            break;
        const int64_t end = at + 8 + chunk.size;
        if (chunk.id == "LIST") {
            // The list's type (INFO, adtl, ...) comes first, then its sub-chunks.
            ChunkHeader sub;
            for (int64_t subAt = at + 12; subAt + 8 <= std::min(end, fileSize) && headers < MaxChunks; ++headers) {
                if (!readHeader(readAt, subAt, sub))
                    break;
                if (subAt + 8 + sub.size > fileSize)
                    return false;
                subAt = paddedEnd(subAt, sub.size);
            }
        }
        if (end > fileSize)
            break;
        at = paddedEnd(at, chunk.size);
    }
    return true;
}

}  // namespace audio
