#pragma once
// A look at the chunk list of a RIFF or RF64 WAVE file before libsndfile parses it.
// libsndfile 1.2 loops for minutes or for ever inside sf_open on a LIST chunk whose
// sub-chunks claim sizes reaching beyond the file: a file of a hundred bytes would freeze
// the window that adds it. Such a file cannot be whole, and is refused before
// libsndfile sees it.
#include <QByteArray>
#include <cstdint>
#include <functional>

namespace audio {

// Reads up to `count` bytes at `offset` of the file; fewer at its end.
using ReadAt = std::function<QByteArray(int64_t offset, int count)>;

// Whether every sub-chunk of every LIST chunk of the RIFF or RF64 file of `fileSize`
// bytes ends inside the file. The top-level chunks are walked from offset 12 to the
// file's end, or to a chunk whose size reaches beyond it (a data chunk of a file being
// written, or of RF64, whose real size is elsewhere), which ends the walk. Only the
// 8-byte chunk headers are read, at most MaxChunks of them.
bool ListChunksInsideFile(int64_t fileSize, const ReadAt &readAt);

constexpr int MaxChunks = 4096;

}  // namespace audio
