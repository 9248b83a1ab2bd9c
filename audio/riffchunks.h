#pragma once
// The chunks of a RIFF file (WAVE, RF64), walked from their 8-byte headers: identifier and
// little-endian 32-bit size, each chunk padded to an even length.
//
// The reader uses the walk before libsndfile parses a WAVE or RF64 file: libsndfile 1.2
// loops for minutes or for ever inside sf_open on a LIST chunk whose sub-chunks claim
// sizes reaching beyond the file, so a file of a hundred bytes would freeze the window
// that adds it. Such a file cannot be whole, and is refused before libsndfile sees it.
#include <QByteArray>
#include <cstdint>
#include <functional>

namespace audio {

// Reads up to `count` bytes at `offset` of the file; fewer at its end.
using ReadAt = std::function<QByteArray(int64_t offset, int count)>;

// Reads from `bytes`, which must outlive what it returns.
ReadAt ReadAtBytes(const QByteArray &bytes);

struct RiffChunk {
    QByteArray Id;       // four bytes
    int64_t Offset = 0;  // of its header; the body follows 8 bytes later
    int64_t Size = 0;    // of its body as the header gives it, which may reach beyond the file

    int64_t bodyOffset() const { return Offset + 8; }
};

// The most chunk headers one look at a file reads.
constexpr int MaxChunks = 4096;

// Walks the chunks that follow each other from `start` up to `limit`, calling `visit` for
// each, and ends at `limit`, at a header that cannot be read whole, after a chunk that
// reaches beyond `limit` (a data chunk of a file being written, or of RF64, whose real
// size is elsewhere), when `headersLeft` (counted down for every header read) is spent,
// or when `visit` answers false. Answers false only in the last case.
bool WalkRiffChunks(int64_t start, int64_t limit, const ReadAt &readAt, int &headersLeft,
                    const std::function<bool(const RiffChunk &)> &visit);

// Whether every item of every LIST chunk of the RIFF or RF64 file of `fileSize` bytes
// ends inside the file. The top-level chunks are walked from offset 12, and the items of
// each LIST chunk after its 4-byte list type; at most MaxChunks headers are read.
bool ListItemsEndInsideFile(int64_t fileSize, const ReadAt &readAt);

}  // namespace audio
