/*
 * Steps from chunk to chunk by the 8-byte headers alone, without reading bodies; the LIST check
 * runs one walk inside another, and a false from the inner visit ends both.
 */
#include "riffchunks.h"

#include <QtEndian>
#include <algorithm>

namespace audio {

ReadAt ReadAtBytes(const QByteArray &bytes)
{
    return [&bytes](int64_t offset, int count) {
        return offset < 0 || offset >= bytes.size() ? QByteArray() : bytes.mid(qsizetype(offset), count);
    };
}

bool WalkRiffChunks(int64_t start, int64_t limit, const ReadAt &readAt, int &headersLeft,
                    const std::function<bool(const RiffChunk &)> &visit)
{
    RiffChunk chunk;
    for (int64_t at = start; at + 8 <= limit && headersLeft > 0;) {
        --headersLeft;
        const QByteArray header = readAt(at, 8);
        if (header.size() < 8)
            break;
        chunk.Id = header.left(4);
        chunk.Offset = at;
        chunk.Size = qFromLittleEndian<quint32>(header.constData() + 4);
        // Comes before the limit check, so that a chunk reaching beyond `limit` is still seen.
        if (!visit(chunk))
            return false;
        const int64_t end = chunk.bodyOffset() + chunk.Size;
        if (end > limit)
            break;
        // The size leaves out the pad byte: a 5-byte body at 20 ends at 25, and the next header is
        // at 26.
        at = end + (chunk.Size & 1);
    }
    return true;
}

bool ListItemsEndInsideFile(int64_t fileSize, const ReadAt &readAt)
{
    // Both levels count down this one variable, so many lists cannot multiply the headers read.
    int headersLeft = MaxChunks;
    return WalkRiffChunks(12, fileSize, readAt, headersLeft, [&](const RiffChunk &chunk) {
        if (chunk.Id != "LIST")
            return true;
        // The list's type (INFO, adtl, ...) comes first, then its items.
        const int64_t end = std::min(chunk.bodyOffset() + chunk.Size, fileSize);
        // With a LIST body under 4 bytes the start lies past `end`: nothing is read and the answer
        // is true.
        return WalkRiffChunks(chunk.bodyOffset() + 4, end, readAt, headersLeft, [fileSize](const RiffChunk &item) {
            return item.bodyOffset() + item.Size <= fileSize;
        });
    });
}

}  // namespace audio
