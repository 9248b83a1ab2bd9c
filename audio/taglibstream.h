#pragma once
// TagLib's view of the file that the audio reader holds open: TagLib reads through it and
// never sees a path (its name is empty), never opens a file and never writes one. TagLib
// knows no exceptions, so an error of the file ends every later read and is kept for the
// caller.
#include "file.h"

#include <taglib/tiostream.h>

#include <cstdint>

namespace audio {

class TagLibStream final : public TagLib::IOStream {
public:
    // The most bytes one read may ask for. TagLib reads a tag, an atom, a chunk or a
    // metadata block whole, at the size the file gives for it; a larger size is taken for
    // damage: the read gives nothing, as at the end of the file, and TagLib goes on
    // without that part. It leaves room for a tag that holds a picture of the largest size
    // carried (picturechoice.h).
    static constexpr int64_t MaxRead = int64_t(64) << 20;

    explicit TagLibStream(platform::File &file) : file_(file) {}

    // Whether an operation on the file failed.
    bool failed() const { return failed_; }

    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return file_.isOpen(); }
    void seek(long offset, Position from) override;
    long tell() const override;
    long length() override;
    void truncate(long) override {}

private:
    platform::File &file_;
    bool failed_ = false;
};

}  // namespace audio
