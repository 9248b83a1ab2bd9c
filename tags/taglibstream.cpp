#include "taglibstream.h"

#include <algorithm>
#include <limits>

TagLib::ByteVector TagLibStream::readBlock(unsigned long length)
{
    if (error_ || length == 0 || length > uint64_t(maxRead_))
        return {};
    try {
        const int64_t left = std::max<int64_t>(0, file_.size() - file_.position());
        const int64_t count = std::min<int64_t>(int64_t(length), left);
        TagLib::ByteVector block(static_cast<unsigned int>(count), '\0');
        block.resize(static_cast<unsigned int>(file_.read(block.data(), count)));
        return block;
    } catch (const platform::FileError &error) {
        error_ = error;
        return {};
    }
}

void TagLibStream::seek(long offset, Position from)
{
    // TagLib looks for tags at fixed distances from the end, which a short file does not
    // reach; such a move is ignored, as TagLib's own file stream ignores it.
    try {
        int64_t base = 0;
        if (from == Current)
            base = file_.position();
        else if (from == End)
            base = file_.size();
        if (offset > 0 ? base <= std::numeric_limits<int64_t>::max() - offset : base + offset >= 0)
            file_.seek(base + offset);
    } catch (const platform::FileError &error) {
        error_ = error;
    }
}

long TagLibStream::tell() const
{
    try {
        return long(file_.position());
    } catch (const platform::FileError &) {
        return 0;
    }
}

long TagLibStream::length()
{
    try {
        return long(file_.size());
    } catch (const platform::FileError &error) {
        error_ = error;
        return 0;
    }
}
