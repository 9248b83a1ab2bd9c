#pragma once
// What the fuzz targets share: a reader that takes typed values off the fuzzer's bytes,
// the seed corpus writer, and a check that stops the run with a message.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz {

// Fails the run: libFuzzer keeps the input that got here as a crash artifact.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,     \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

// Reads values off the input from its start; past the end every value is zero.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    size_t remaining() const { return size_ - pos_; }
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    bool flag() { return u8() & 1; }
    // Up to `count` bytes (fewer at the end).
    QByteArray bytes(size_t count)
    {
        const size_t n = count < remaining() ? count : remaining();
        QByteArray out(reinterpret_cast<const char *>(data_ + pos_), qsizetype(n));
        pos_ += n;
        return out;
    }
    QByteArray rest() { return bytes(remaining()); }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Writes the seeds into the folder named by SORVANE_FUZZ_SEEDS, when it is set, as
// seed-00, seed-01, ...; the run script sets it to the target's corpus folder, so the
// corpus starts from inputs that the target's own code describes.
inline void WriteSeeds(const std::vector<QByteArray> &seeds)
{
    const char *folder = std::getenv("SORVANE_FUZZ_SEEDS");
    if (!folder || !*folder)
        return;
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "seed-%02zu", i);
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(seeds[i].constData(), seeds[i].size());
        if (!out) {
            std::fprintf(stderr, "cannot write the seed %s/%s\n", folder, name);
            std::exit(1);
        }
    }
}

inline void appendLe16(QByteArray &out, uint16_t v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

inline void appendLe32(QByteArray &out, uint32_t v)
{
    appendLe16(out, uint16_t(v & 0xffff));
    appendLe16(out, uint16_t(v >> 16));
}

// A folder for the files a target works on, removed at exit: in memory (/dev/shm) where
// there is one, so that the flushes of the file layer cost little.
inline QString ScratchFolder()
{
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/sorvane-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/sorvane-fuzz-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a scratch folder\n");
        std::exit(1);
    }
    return folder.path();
}

}  // namespace fuzz
