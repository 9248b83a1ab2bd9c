#pragma once
// TagLib's view of a file the caller holds open: TagLib reads through it, never opens a
// file and never writes one (every write is refused). TagLib knows no exceptions, so an
// error of the file ends every later read and is kept, for the caller to ask about or to
// raise once TagLib has returned.
#include "file.h"

#include <QByteArray>
#include <taglib/tiostream.h>

#include <cstdint>
#include <optional>

class TagLibStream final : public TagLib::IOStream {
public:
    // The most bytes one read may ask for by default. TagLib reads a tag, an atom, a chunk
    // or a metadata block whole, at the size the file gives for it; a larger size is taken
    // for damage: the read gives nothing, as at the end of the file, and TagLib goes on
    // without that part. It leaves room for a tag that holds a picture of the largest size
    // carried (picturechoice.h).
    static constexpr int64_t MaxRead = int64_t(64) << 20;

    // Reads through `file` under the name `name` (none by default: TagLib is then handed
    // no path at all), each read at most `maxRead` bytes.
    explicit TagLibStream(platform::File &file, QByteArray name = QByteArray(), int64_t maxRead = MaxRead)
        : file_(file), name_(std::move(name)), maxRead_(maxRead)
    {
    }

    // Whether an operation on the file failed.
    bool failed() const { return error_.has_value(); }
    // Raises the first error of the file, if there was one.
    void raiseReadError() const
    {
        if (error_)
            throw *error_;
    }

    TagLib::FileName name() const override { return name_.constData(); }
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
    QByteArray name_;
    int64_t maxRead_;
    std::optional<platform::FileError> error_;
};
