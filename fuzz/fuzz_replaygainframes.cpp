// Fuzz target: the ReplayGain frames written in place into an MP3 file's ID3v2.3 tag. The
// input is the file (its tag header made valid when the first byte asks for it, with a
// size that the input gives), and some of the first byte's sets of values are written
// into it. A refused write leaves the file byte for byte; a written one changes no byte
// before the run of REPLAYGAIN_ frames or after the region it rewrote, and the writer's
// own walk reads back the run that its rules give.
#include "fuzzsupport.h"
#include "replaygainframes.h"

#include <QFile>

#include <algorithm>

namespace {

QByteArray Be32(uint32_t v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

QByteArray Synchsafe(uint32_t v)
{
    return QByteArray(1, char(v >> 21 & 0x7f)) + char(v >> 14 & 0x7f) + char(v >> 7 & 0x7f) + char(v & 0x7f);
}

QByteArray Frame(const QByteArray &id, const QByteArray &body)
{
    return id + Be32(uint32_t(body.size())) + QByteArray(2, '\0') + body;
}

QByteArray Txxx(const QByteArray &description, const QByteArray &value)
{
    return Frame("TXXX", '\0' + description + '\0' + value);
}

// A tag of `frames` and `room` zero bytes, before a few MPEG frame headers.
QByteArray Tagged(const QByteArray &frames, int room, char major = 3)
{
    const QByteArray body = frames + QByteArray(room, '\0');
    return QByteArray("ID3", 3) + major + QByteArray(2, '\0') + Synchsafe(uint32_t(body.size())) + body
         + QByteArray("\xff\xfb\x90\x64", 4).repeated(8);
}

// The first byte chooses the values and whether the tag header is made valid (bit 7,
// with the size that the next two bytes give); the rest is the file.
QByteArray Seed(uint8_t ops, const QByteArray &file)
{
    return QByteArray(1, char(ops)) + QByteArray(2, '\0') + file;
}

std::vector<QByteArray> Seeds()
{
    const QByteArray lame = Frame("TSSE", QByteArray("\0LAME 64bits version 3.100 (http://lame.sf.net)", 48))
                          + Frame("TIT2", QByteArray("\x01\xff\xfeT\0", 5)) + Frame("TLEN", QByteArray("\0001000", 5));
    const QByteArray track = Txxx("REPLAYGAIN_TRACK_GAIN", "-6.52 dB") + Txxx("REPLAYGAIN_TRACK_PEAK", "0.988235");
    const QByteArray album = Txxx("REPLAYGAIN_ALBUM_GAIN", "-7.10 dB") + Txxx("REPLAYGAIN_ALBUM_PEAK", "1.000000");
    const QByteArray utf16 = Frame("TXXX", QByteArray("\x01\xff\xfer\0g\0_\0\0\0\xff\xfe" "1\0", 15));
    const QByteArray picture = Frame("APIC", QByteArray("\0image/jpeg\0\0\0\xff\xd8\xff\xe0\0\x10JFIF\0", 24));
    return {
        Seed(0x01, Tagged(lame, 256)),
        Seed(0x02, Tagged(lame + track, 256 - 82)),
        Seed(0x0b, Tagged(lame + track + album, 40)),
        Seed(0x05, Tagged(lame + picture, 256)),
        Seed(0x03, Tagged(lame + Frame("TXXX", QByteArray("\0replaygain_track_gain\0-1 dB", 28)), 128)),
        Seed(0x01, Tagged(lame + utf16 + track, 200)),
        Seed(0x01, Tagged(lame + track + Frame("TPE1", QByteArray("\0Band", 5)), 100)),
        Seed(0x01, Tagged(lame, 0)),
        Seed(0x01, Tagged(lame, 256, 4)),
        Seed(0x81, Tagged(lame, 64)),
        Seed(0x10, Tagged(lame, 256)),
        Seed(0x01, QByteArray("\xff\xfb\x90\x64", 4).repeated(8)),
    };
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

bool SameDescription(const QString &a, const QString &b)
{
    const auto upper = [](QString s) {
        for (QChar &c : s) {
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        }
        return s;
    };
    return upper(a) == upper(b);
}

// The run that the writer's rules give: the old run without later copies of a
// description, each given text set where its description is, or added after.
QList<TxxxText> Merged(const QList<TxxxText> &run, const QList<TxxxText> &texts)
{
    QList<TxxxText> out;
    const auto find = [&out](const QString &description) -> qsizetype {
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (SameDescription(out[i].Description, description))
                return i;
        }
        return -1;
    };
    for (const TxxxText &text : run) {
        if (find(text.Description) < 0)
            out.append(text);
    }
    for (const TxxxText &text : texts) {
        const qsizetype at = find(text.Description);
        if (at < 0)
            out.append(text);
        else
            out[at] = text;
    }
    return out;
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
    const uint16_t tagSize = in.u16();
    QByteArray content = in.rest();
    if (ops & 0x80 && content.size() >= 10) {
        content.replace(0, 6, QByteArray("ID3\x03\0\0", 6));
        content.replace(6, 4, Synchsafe(std::min<uint32_t>(tagSize, uint32_t(content.size() - 10))));
    }

    // The values: track, album, track again (shorter, one in lower case), and a value
    // of the input's last bytes (any Latin-1 text, or one that cannot be written).
    QList<TxxxText> texts;
    if (ops & 1)
        texts << TxxxText{"REPLAYGAIN_TRACK_GAIN", "-6.52 dB"} << TxxxText{"REPLAYGAIN_TRACK_PEAK", "0.988235"};
    if (ops & 2)
        texts << TxxxText{"REPLAYGAIN_ALBUM_GAIN", "-7.10 dB"} << TxxxText{"REPLAYGAIN_ALBUM_PEAK", "1.000000"};
    if (ops & 4)
        texts << TxxxText{"replaygain_track_gain", "+1 dB"};
    if (ops & 8)
        texts << TxxxText{"REPLAYGAIN_REFERENCE_LOUDNESS", QString::fromLatin1(content.right(ops & 0x70))};
    if (ops & 0x10 && !(ops & 0x0f))
        texts << TxxxText{"MOOD", "calm"};

    const QString path = fuzz::ScratchFolder() + QStringLiteral("/take.mp3");
    WriteFile(path, content);
    const ReplayGainTagLayout before = ReadReplayGainFrames(path);
    FUZZ_CHECK(ReadFile(path) == content);
    bool textsValid = true;
    for (const TxxxText &text : texts) {
        if (!text.Description.startsWith(QLatin1String("REPLAYGAIN_"), Qt::CaseInsensitive) || RenderTxxxFrame(text).isEmpty())
            textsValid = false;
    }

    const ReplayGainWriteResult result = WriteReplayGainFrames(path, texts);
    const QByteArray after = ReadFile(path);
    FUZZ_CHECK(result.Status != ReplayGainStatus::IoError);
    FUZZ_CHECK(result.Reason.isEmpty() == result.written());
    if (!textsValid)
        FUZZ_CHECK(result.Status == ReplayGainStatus::BadText);
    else if (before.Status != ReplayGainStatus::Done)
        FUZZ_CHECK(result.Status == before.Status);
    if (!result.written()) {
        FUZZ_CHECK(after == content);
        return 0;
    }

    FUZZ_CHECK(before.Status == ReplayGainStatus::Done);
    const ReplayGainTagLayout now = ReadReplayGainFrames(path);
    FUZZ_CHECK(now.Status == ReplayGainStatus::Done);
    FUZZ_CHECK(now.TagEnd == before.TagEnd);
    FUZZ_CHECK(now.RunStart == before.RunStart);
    const QList<TxxxText> expected = Merged(before.Run, texts);
    FUZZ_CHECK(now.Run.size() == expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(now.Run[i].Description == expected[i].Description);
        FUZZ_CHECK(now.Run[i].Value == expected[i].Value);
    }
    // Only the region from the run's start to the end of the old frames or of the new ones,
    // whichever is further, changed; what the new frames leave of it is zeros.
    const int64_t regionEnd = std::max(before.RoomStart, now.RoomStart);
    FUZZ_CHECK(now.RoomStart <= now.TagEnd);
    FUZZ_CHECK(after.size() == content.size());
    FUZZ_CHECK(after.left(before.RunStart) == content.left(before.RunStart));
    FUZZ_CHECK(after.mid(regionEnd) == content.mid(regionEnd));
    const QByteArray left = after.mid(now.RoomStart, regionEnd - now.RoomStart);
    FUZZ_CHECK(left.count('\0') == left.size());
    const QByteArray run = after.mid(before.RunStart, now.RoomStart - before.RunStart);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const bool givenAgain = std::any_of(texts.begin() + i + 1, texts.end(), [&](const TxxxText &later) {
            return SameDescription(later.Description, texts[i].Description);
        });
        if (!givenAgain)
            FUZZ_CHECK(run.contains(RenderTxxxFrame(texts[i])));
    }
    return 0;
}
