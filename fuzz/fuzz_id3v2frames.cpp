// The frame walker and the tag editor's frame-by-frame rewrite of an ID3v2 tag: any bytes
// as the start of a file, one field changed. Either the rewrite is refused with a reason,
// or the new tag walks clean, keeps its version, and holds every frame of another field
// byte for byte in its order.
#include "fuzzsupport.h"
#include "id3v2frames.h"
#include "id3v2tag.h"

#include <QFile>

using tagedit::TagFields;

namespace {

QByteArray Synchsafe(uint32_t value)
{
    return id3v2::synchsafe(value);
}

// Version 2.2 has three-letter ids, a three-byte size and no flag bytes. Later versions use four
// of each plus two flag bytes, and the size is plain big-endian in 2.3 but synchsafe in 2.4: a
// body of 200 bytes is 00 00 00 C8 in one and 00 00 01 48 in the other.
QByteArray Frame(int major, const char *id, const QByteArray &body, uint8_t formatFlags = 0)
{
    if (major == 2)
        return QByteArray(id, 3) + char(body.size() >> 16) + char(body.size() >> 8) + char(body.size()) + body;
    const uint32_t n = uint32_t(body.size());
    const QByteArray size = major == 4 ? Synchsafe(n)
                                       : QByteArray(1, char(n >> 24)) + char(n >> 16) + char(n >> 8) + char(n);
    return QByteArray(id, 4) + size + '\0' + char(formatFlags) + body;
}

// The size field counts frames and padding but neither the 10-byte header nor the footer. Flag
// 0x10 adds that footer, the header's own fields again under "3DI". MPEG frame headers follow, so
// the tag is not the end of the file.
QByteArray Tag(int major, uint8_t flags, const QByteArray &frames, int padding)
{
    const QByteArray body = frames + QByteArray(padding, '\0');
    const QByteArray head = QByteArray("ID3", 3) + char(major) + '\0' + char(flags) + Synchsafe(uint32_t(body.size()));
    return head + body + (flags & 0x10 ? "3DI" + head.mid(3) : QByteArray()) + QByteArray("\xff\xfb\x90\x64", 4).repeated(8);
}

// The first byte picks the field and its value; the rest is the file.
std::vector<QByteArray> Seeds()
{
    // TENC holds an encoding byte and half a byte order mark: malformed text in a field not being
    // edited must survive too.
    const QByteArray v23 = Frame(3, "TIT2", QByteArray("\0Title", 6)) + Frame(3, "TENC", QByteArray("\x01\xff", 2))
                         + Frame(3, "COMM", QByteArray("\0eng\0Note", 9)) + Frame(3, "TCON", QByteArray("\0(80)", 5))
                         + Frame(3, "TXXX", QByteArray("\0REPLAYGAIN_TRACK_GAIN\0-1 dB", 28));
    // Format flag 0x02 marks TPE1 as unsynchronised: FF 00 FE 41 00 stands for FF FE 41 00, a
    // UTF-16 "A". The literals are split because "\02019" would read as the octal escape \020, and
    // "\xfeA" as one hex escape.
    const QByteArray v24 = Frame(4, "TIT2", QByteArray("\x03T\xc3\xaftle", 7)) + Frame(4, "TDRC", QByteArray("\0" "2019", 5))
                         + Frame(4, "TPE1", QByteArray("\x01\xff\0\xfe" "A\0", 6), 0x02);
    const QByteArray v22 = Frame(2, "TT2", QByteArray("\0Title", 6)) + Frame(2, "COM", QByteArray("\0eng\0Note", 9))
                         + Frame(2, "TDA", QByteArray("\0" "0104", 5));
    return {
        QByteArray(1, '\x00') + Tag(3, 0, v23, 64),  QByteArray(1, '\x04') + Tag(3, 0, v23, 0),
        QByteArray(1, '\x13') + Tag(4, 0x10, v24, 0), QByteArray(1, '\x21') + Tag(4, 0x80, v24, 32),
        QByteArray(1, '\x33') + Tag(2, 0, v22, 16),  QByteArray(1, '\x45') + Tag(3, 0x40, QByteArray(6, '\0') + v23, 0),
    };
}

// An empty value asks for the field to be removed. Choice 2 has characters outside Latin-1, so it
// cannot be stored in that encoding. Choice 3 takes the input's last bytes and drops zeros, since
// a zero ends a text in a frame.
QString Value(uint8_t choice, const QByteArray &rest)
{
    switch (choice & 3) {
    case 0: return {};
    case 1: return QStringLiteral("New");
    case 2: return QStringLiteral("\u00ff\u00e0 \u6771\u4eac");
    default: return QString::fromLatin1(rest.right(8)).remove(QChar(0)).left(30);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::WriteSeeds(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Returning -1 tells libFuzzer to keep the input out of the corpus.
    if (size > 64 * 1024)
        return -1;
    fuzz::Input in(data, size);
    const uint8_t ops = in.u8();
    const QByteArray content = in.rest();
    // The high four bits pick the field, wrapping at six, and bits 2 and 3 the value: 0x45 gives
    // the comment and "New".
    const int field = (ops >> 4) % 6;
    // Both sides start equal and differ in the chosen field alone; "x" need not be what the file
    // holds.
    TagFields before;
    before.genre = -1;
    TagFields now = before;
    const QString value = Value(ops >> 2, content);
    switch (field) {
    case 0: now.title = value; before.title = QStringLiteral("x"); break;
    case 1: now.artist = value; before.artist = QStringLiteral("x"); break;
    case 2: now.album = value; before.album = QStringLiteral("x"); break;
    case 3: now.year = value.left(4); before.year = QStringLiteral("x"); break;
    case 4: now.comment = value; before.comment = QStringLiteral("x"); break;
    // A value that is not empty needs bit 2 or 3 set, so the genre runs from 28 to 105 and cannot
    // equal the old 1.
    default: now.genre = value.isEmpty() ? -1 : (ops & 0x0f) * 7; before.genre = 1; break;
    }

    const QString path = fuzz::ScratchFolder() + QStringLiteral("/take.mp3");
    {
        // The block closes the file, flushing its bytes, before it is opened again for reading.
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(content) == content.size());
    }
    platform::File file = platform::File::open(path, platform::Access::Read, platform::Share::DenyWrite);
    const std::optional<tagedit::Id3v2Update> update = tagedit::updateId3v2(file, before, now);
    file.close();
    const std::optional<id3v2::TagHeader> header = id3v2::parseTagHeader(content);
    if (!update) {
        // No result is accepted only when there is no header, its size is not synchsafe, or the
        // tag runs past the end of the content.
        FUZZ_CHECK(!header || !header->synchsafeSize || header->tagSize() > content.size());
        return 0;
    }
    FUZZ_CHECK(header);
    FUZZ_CHECK(update->oldSize == header->tagSize());
    FUZZ_CHECK(update->version == header->major);
    FUZZ_CHECK(update->changed);
    if (!update->refusal.isEmpty()) {
        FUZZ_CHECK(update->tag.isEmpty());
        return 0;
    }

    // The frames of the old tag; those of other fields stay in their order, byte for byte.
    const QByteArray oldTag = content.left(qsizetype(header->tagSize()));
    id3v2::BytesTagReader oldReader(oldTag);
    const id3v2::FrameWalk oldWalk = id3v2::walkFrames(oldReader, *header);
    // A rewrite that was not refused implies that the old tag could be walked to its end.
    FUZZ_CHECK(oldWalk.ok());
    const char *const ids[6][3] = {{"TT2", "TIT2", "TIT2"}, {"TP1", "TPE1", "TPE1"}, {"TAL", "TALB", "TALB"},
                                   {"TYE", "TYER", "TDRC"}, {"COM", "COMM", "COMM"}, {"TCO", "TCON", "TCON"}};
    // Needs a major version of 2 to 4; the year in version 4 gives ids[3][2], "TDRC".
    const QByteArray id = ids[field][header->major - 2];
    // Each slice starts at the frame's header, so changed flags or sizes count as a difference, as
    // does a changed order.
    const auto others = [&id](const QByteArray &tag, const id3v2::FrameWalk &walk) {
        QList<QByteArray> out;
        for (const id3v2::FrameHeader &frame : walk.frames) {
            if (frame.id != id)
                out << tag.mid(qsizetype(frame.offset), qsizetype(frame.end() - frame.offset));
        }
        return out;
    };
    const QList<QByteArray> kept = others(oldTag, oldWalk);
    // An empty tag without a refusal means the whole tag goes, which is right only if no other
    // field had a frame.
    if (update->tag.isEmpty()) {
        FUZZ_CHECK(kept.isEmpty());
        return 0;
    }
    const std::optional<id3v2::TagHeader> newHeader = id3v2::parseTagHeader(update->tag);
    FUZZ_CHECK(newHeader);
    FUZZ_CHECK(newHeader->major == header->major && newHeader->flags == header->flags);
    FUZZ_CHECK(newHeader->tagSize() == update->tag.size());
    // A tag that stays may grow but not shrink, even when a frame was removed.
    FUZZ_CHECK(update->tag.size() >= oldTag.size());
    id3v2::BytesTagReader newReader(update->tag);
    const id3v2::FrameWalk newWalk = id3v2::walkFrames(newReader, *newHeader);
    FUZZ_CHECK(newWalk.ok());
    FUZZ_CHECK(others(update->tag, newWalk) == kept);
    // The field's frame holds the value typed.
    if (!value.isEmpty() && field != 5) {
        // Removal and genre are left out; for the rest, one matching frame is enough.
        bool found = false;
        for (const id3v2::FrameHeader &frame : newWalk.frames) {
            if (frame.id != id)
                continue;
            const QByteArray bytes = update->tag.mid(qsizetype(frame.offset), qsizetype(frame.end() - frame.offset));
            const std::optional<QByteArray> text = id3v2::frameContent(bytes, frame, header->major);
            if (!text || text->isEmpty())
                continue;
            // Text starts after the encoding byte, and in a comment also after the three-letter
            // language. There the first read takes the description and moves the position on: in
            // "\0eng\0New" it goes from 4 to 5, where the value begins. Comments with a
            // description are passed over.
            qsizetype at = field == 4 ? 4 : 1;
            if (field == 4 && id3v2::readText(*text, uint8_t(text->at(0)), at).size() != 0)
                continue;
            if (id3v2::readText(*text, uint8_t(text->at(0)), at) == (field == 3 ? value.left(4) : value)) {
                found = true;
                break;
            }
        }
        FUZZ_CHECK(found);
    }
    return 0;
}
