// Fuzz target: the ID3v1 tag — the 128 bytes parsed and rendered, the body shown in the
// editor's fields and stored back, Windows-1252 text both ways, and the tag operations
// on a file holding the input.
#include "ansi.h"
#include "file.h"
#include "fuzzsupport.h"
#include "id3v1.h"
#include "tagfile.h"

#include <QDir>
#include <QFile>

using namespace tagedit;

namespace {

// The editor as the tag operations see it.
class Editor : public TagEditorFields {
public:
    QString path;
    bool loaded = true;
    TagFields fields;
    QString tagFileName() const override { return path; }
    bool isFileLoaded() const override { return loaded; }
    TagFields tagFields() const override { return fields; }
    void showTagFields(const TagFields &shown) override { fields = shown; }
};

QByteArray Tag(const char *title, const char *artist, const char *year, const QByteArray &comment,
               uint8_t genre)
{
    TTagBody body{};
    const auto put = [&](Slot slot, const QByteArray &text) {
        std::copy_n(text.constData(), std::min<int>(int(text.size()), slot.width), body.begin() + slot.offset);
    };
    put(TitleSlot, title);
    put(ArtistSlot, artist);
    put(YearSlot, year);
    put(CommentSlot, comment);
    body[GenreOffset] = genre;
    return renderTag(body);
}

std::vector<QByteArray> Seeds()
{
    // The first byte chooses the operations on the file (bit 0: a file is loaded, 1: save,
    // 2: remove), the second the genre (less 8); the rest is the file, the body and, as
    // UTF-16, the field texts.
    const QByteArray audio = QByteArray("\xff\xfb\x90\x64", 4).repeated(40);
    const QByteArray track = QByteArray("Live", 4) + QByteArray(24, '\0') + QByteArray("\0\x07", 2);
    const QByteArray full30 = QByteArray(30, 'x');
    const QString texts = QString::fromUtf8("T\xc3\xadtulo\nK\xc3\xbcnstler\nAlbum\n2001\n\xe2\x82\xac \xf0\x9f\x8e\xb5");
    const QByteArray utf16(reinterpret_cast<const char *>(texts.utf16()), texts.size() * 2);
    return {
        QByteArray("\x07\x09", 2) + audio + Tag("Song", "Band", "1999", "fine", 17),
        QByteArray("\x03\x08", 2) + audio + Tag("Caf\xe9 \x80", "\x93q\x94", "2024", track, 200),
        QByteArray("\x05\x7a", 2) + Tag(full30.constData(), full30.constData(), "12345", full30, 114),
        QByteArray("\x01\x07", 2) + audio,
        QByteArray("\x07\x08TAG short", 11),
        QByteArray("\x07\x08tag", 5) + QByteArray(125, 'a'),
        QByteArray("\x06\x08", 2),
        QByteArray("\x03\x20", 2) + utf16,
        // An ID3v2.3 tag with a title frame and padding, before the audio and an ID3v1 tag.
        QByteArray("\x07\x09", 2) + QByteArray("ID3\x03\x00\x00\x00\x00\x00\x1f", 10)
            + QByteArray("TIT2\x00\x00\x00\x05\x00\x00\x00Song", 15) + QByteArray(16, '\0') + audio
            + Tag("Song", "Band", "1999", "fine", 17),
    };
}

// The bytes of a slot up to its first zero.
QByteArray SlotText(const TTagBody &body, Slot slot)
{
    const QByteArray raw(reinterpret_cast<const char *>(body.data()) + slot.offset, slot.width);
    const int zero = int(raw.indexOf('\0'));
    return zero < 0 ? raw : raw.left(zero);
}

const Slot Slots[] = {TitleSlot, ArtistSlot, AlbumSlot, YearSlot, CommentSlot};

void CheckBody(const TTagBody &body)
{
    const TagFields fields = fieldsFromBody(body);
    const QString texts[] = {fields.title, fields.artist, fields.album, fields.year, fields.comment};
    for (int i = 0; i < 5; ++i) {
        FUZZ_CHECK(readSlot(body, Slots[i]) == texts[i]);
        FUZZ_CHECK(toAnsi(texts[i]) == SlotText(body, Slots[i]));
    }
    FUZZ_CHECK(fields.genre == (body[GenreOffset] < GenreCount ? body[GenreOffset] : -1));

    // Saving what is shown keeps every text and the ID3v1.1 track number.
    const TTagBody saved = bodyFromFields(fields, body);
    FUZZ_CHECK(fieldsFromBody(saved) == fields);
    FUZZ_CHECK(saved[GenreOffset] == (fields.genre < 0 ? NoGenre : body[GenreOffset]));
    const bool hadTrack = body[TrackZeroOffset] == 0 && body[TrackOffset] != 0;
    for (const Slot slot : Slots) {
        const int text = int(SlotText(body, slot).size());
        for (int i = slot.offset; i < slot.offset + slot.width; ++i) {
            if (i < slot.offset + text)
                FUZZ_CHECK(saved[i] == body[i]);
            else if (i == TrackOffset && hadTrack)
                FUZZ_CHECK(saved[i] == body[i]);
            else
                FUZZ_CHECK(saved[i] == 0);
        }
    }
}

void CheckFields(const QList<QString> &texts, int genre, const TTagBody &previous)
{
    TagFields fields;
    QString *const fieldSlots[] = {&fields.title, &fields.artist, &fields.album, &fields.year, &fields.comment};
    for (int i = 0; i < 5 && i < texts.size(); ++i)
        *fieldSlots[i] = texts[i];
    fields.genre = genre;
    const TTagBody body = bodyFromFields(fields, previous);
    const TagFields shown = fieldsFromBody(body);
    const QString shownTexts[] = {shown.title, shown.artist, shown.album, shown.year, shown.comment};
    for (int i = 0; i < 5; ++i) {
        // Cut at the slot's width in bytes, and at the first NUL on the way back.
        QByteArray stored = toAnsi(*fieldSlots[i]).left(Slots[i].width);
        const int zero = int(stored.indexOf('\0'));
        if (zero >= 0)
            stored.truncate(zero);
        FUZZ_CHECK(shownTexts[i] == fromAnsi(stored));
    }
    FUZZ_CHECK(shown.genre == (genre >= 0 && genre < GenreCount ? genre : -1));
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

// No copy that a save or remove wrote beside the file is left in the scratch folder.
void CheckNoCopyLeft()
{
    FUZZ_CHECK(QDir(fuzz::ScratchFolder()).entryList({QStringLiteral("*.tagsave")}, QDir::Files | QDir::Hidden).isEmpty());
}

// The operations on a file holding `content`, checked against the file's bytes. A file
// that begins with "ID3" may have an ID3v2 tag, which TagLib renders anew: Save and
// Remove then write the file through a copy (tst_tagedit_id3v2 checks what it holds);
// here they must not fail, the saved file ends in the new ID3v1 tag, and no copy is left.
void CheckFile(const QByteArray &content, uint8_t ops, const TagFields &fields)
{
    Editor editor;
    editor.path = fuzz::ScratchFolder() + QStringLiteral("/take.mp3");
    editor.loaded = ops & 1;
    WriteFile(editor.path, content);
    const qsizetype size = content.size();
    const bool tagged = editor.loaded
                        && (size >= TagSize ? startsWithMarker(QByteArrayView(content).sliced(size - TagSize))
                                            : startsWithMarker(content));
    const bool shortTagged = tagged && size < TagSize;
    const QByteArray audio = tagged && !shortTagged ? content.left(size - TagSize) : content;
    const bool id3v2 = editor.loaded && content.startsWith("ID3");

    FUZZ_CHECK(TagExists(editor) == tagged);

    TagBody.fill(0xAA);
    bool loadFailed = false;
    try {
        LoadTag(editor);
    } catch (const TagLoadError &) {
        loadFailed = true;
    }
    FUZZ_CHECK(loadFailed == shortTagged);
    TTagBody expected{};
    if (tagged && !shortTagged)
        std::copy_n(content.constData() + size - BodySize, BodySize, expected.begin());
    else if (!tagged && editor.loaded)
        expected[GenreOffset] = NoGenre;
    FUZZ_CHECK(TagBody == expected);
    FUZZ_CHECK(ReadFile(editor.path) == content);

    if (ops & 2) {
        editor.fields = fields;
        ControlsToTag(editor);
        const TTagBody written = TagBody;
        bool failed = false;
        bool refused = false;
        try {
            WriteTag(editor);
        } catch (const platform::FileError &) {
            failed = true;
        } catch (const tagedit::TagSaveRefused &) {
            refused = true;
        }
        // A short file that begins with "TAG" has no place for the tag: it stays as it was.
        // An ID3v2 tag that cannot be rewritten safely is refused: nothing is written.
        FUZZ_CHECK(refused ? id3v2 : failed == shortTagged);
        const QByteArray now = ReadFile(editor.path);
        CheckNoCopyLeft();
        if (!editor.loaded || failed || refused)
            FUZZ_CHECK(now == content);
        else if (id3v2)
            FUZZ_CHECK(now.endsWith(renderTag(written)));
        else
            FUZZ_CHECK(now == audio + renderTag(written));
        if (ops & 4) {
            // Remove what was written: the audio is left as it was.
            failed = false;
            try {
                RemoveTag(editor);
            } catch (const platform::FileError &) {
                failed = true;
            }
            FUZZ_CHECK(failed == shortTagged);
            CheckNoCopyLeft();
            if (!id3v2)
                FUZZ_CHECK(ReadFile(editor.path) == (shortTagged || !editor.loaded ? content : audio));
        }
    } else if (ops & 4) {
        bool failed = false;
        try {
            RemoveTag(editor);
        } catch (const platform::FileError &) {
            failed = true;
        }
        FUZZ_CHECK(failed == shortTagged);
        CheckNoCopyLeft();
        if (!id3v2)
            FUZZ_CHECK(ReadFile(editor.path) == (shortTagged ? content : audio));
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
    if (size > 64 * 1024)
        return -1;
    fuzz::Input in(data, size);
    const uint8_t ops = in.u8();
    const int genre = int(in.u8()) - 8;
    const QByteArray rest = in.rest();

    // The 128 bytes: read only with the marker, and written back as they were.
    TTagBody body{};
    const bool isTag = parseTag(rest, &body);
    FUZZ_CHECK(isTag == (rest.size() == TagSize && rest.startsWith("TAG")));
    if (isTag)
        FUZZ_CHECK(renderTag(body) == rest);

    // Any 125 bytes as a body.
    body.fill(0);
    std::copy_n(rest.constData(), std::min<qsizetype>(rest.size(), BodySize), body.begin());
    CheckBody(body);

    // Every byte is a character and back.
    FUZZ_CHECK(toAnsi(fromAnsi(rest)) == rest);
    FUZZ_CHECK(fromAnsi(rest).size() == rest.size());

    // Any text in the fields, lone surrogates included.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(rest.constData()), rest.size() / 2);
    FUZZ_CHECK(toAnsi(text).size() == text.toUcs4().size());
    const QList<QString> texts = text.split(QLatin1Char('\n'));
    CheckFields(texts, genre, body);

    TagFields fields;
    fields.title = texts.value(0);
    fields.comment = texts.value(1);
    fields.genre = genre;
    CheckFile(rest, ops, fields);
    return 0;
}
