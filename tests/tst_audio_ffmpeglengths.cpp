// The lengths of what FFmpeg's libraries read. A complete file, however its writer laid it
// out, opens at the length that ffmpeg decodes from it and reads to that length without
// an error; a file whose claims are damaged never reads longer than its container
// promises; a file cut short, or whose packets are lost, promises more than it holds, so
// that its reading ends early. Each file is made by ffmpeg and, where writers differ,
// edited as other writers leave them (mutagen, and a few bytes changed by hand).
#include "audioreader.h"
#include "spawnprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <vector>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A minimal ID3v2.3 tag with one text frame, and 64 bytes of padding.
QByteArray id3v2Tag(const QByteArray &frameId, const QByteArray &text)
{
    const QByteArray body = QByteArray('\0' + text);
    QByteArray frame = frameId + QByteArray(4, '\0') + QByteArray(2, '\0') + body;
    qToBigEndian<quint32>(quint32(body.size()), frame.data() + 4);
    const int size = int(frame.size()) + 64;
    QByteArray header("ID3\x03\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        header += char((size >> shift) & 0x7f);
    return header + frame + QByteArray(64, '\0');
}

int id3v2Length(const QByteArray &bytes)
{
    if (!bytes.startsWith("ID3") || bytes.size() < 10)
        return 0;
    int size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (quint8(bytes[i]) & 0x7f);
    return 10 + size;
}

// The frames that ffmpeg decodes from `path`.
int64_t ffmpegFrames(const QString &path)
{
    const QString raw = path + QStringLiteral(".u8");
    if (spawn::run("ffmpeg", {"-v", "quiet", "-y", "-i", path, "-vn", "-ac", "1", "-f", "u8", raw}) != 0)
        return -1;
    return QFileInfo(raw).size();
}

// The first 32-bit big-endian field of the box `type` in an MP4 file, at `offset` bytes
// after the type.
bool setBoxField(QByteArray &bytes, const char *type, int offset, quint32 value)
{
    const int at = int(bytes.indexOf(type));
    if (at < 0)
        return false;
    qToBigEndian<quint32>(value, bytes.data() + at + offset);
    return true;
}

// Edits the made file as another writer, or a fault, leaves it.
bool edit(const QString &how, const QString &path)
{
    QByteArray bytes = readAll(path);
    if (how.isEmpty())
        return true;
    if (how == QLatin1String("priming 2112")) {
        // An edit list that starts 2112 samples in, as the common AAC encoders prime.
        if (!setBoxField(bytes, "elst", 16, 2112))
            return false;
    } else if (how == QLatin1String("3gp brands") || how == QLatin1String("3g2 brands")) {
        // A telephone's file names only the 3GPP brands.
        const QByteArray brands = how.startsWith(QLatin1String("3gp")) ? "3gp63gp5" : "3g2b3g2a";
        const int at = int(bytes.indexOf("isomiso2"));
        if (at < 0 || at > 32)
            return false;
        bytes.replace(at, 8, brands);
    } else if (how == QLatin1String("mutagen")) {
        static const char *script = "import sys\nfrom mutagen.mp4 import MP4, MP4Cover\nf = MP4(sys.argv[1])\n"
                                    "f['\\xa9nam'] = ['A title' * 200]\n"
                                    "f['covr'] = [MP4Cover(b'\\xff\\xd8\\xff' + bytes(30000))]\nf.save()\n";
        return spawn::run("/usr/bin/python3", {"-c", script, path}) == 0;
    } else if (how == QLatin1String("APEv2 and ID3v1")) {
        static const char *script = "import sys\nfrom mutagen.apev2 import APEv2\nt = APEv2()\n"
                                    "t['Title'] = 'A title'\nt.save(sys.argv[1])\n";
        if (spawn::run("/usr/bin/python3", {"-c", script, path}) != 0)
            return false;
        bytes = readAll(path) + "TAG" + QByteArray(30, 'T') + QByteArray(30, 'A') + QByteArray(30, 'L') + "2001"
                + QByteArray(30, 'C') + '\x05';
    } else if (how == QLatin1String("two ID3v2 tags")) {
        bytes = id3v2Tag("TIT2", "first") + id3v2Tag("TALB", "second") + bytes.mid(id3v2Length(bytes));
    } else if (how == QLatin1String("ID3v1")) {
        bytes += "TAG" + QByteArray(125, '\0');
    } else if (how == QLatin1String("block claims 2^31")) {
        // The first block's sample count.
        qToLittleEndian<quint32>(0x7ffffff0u, bytes.data() + 20);
    } else if (how == QLatin1String("stts claims 2^28")) {
        // The first entry of the sample table's durations: 2^28 samples for each packet.
        if (!setBoxField(bytes, "stts", 16, 1u << 28))
            return false;
    } else if (how == QLatin1String("cut at 60 %")) {
        bytes.truncate(bytes.size() * 6 / 10);
    } else {
        return false;
    }
    return writeAll(path, bytes);
}

enum class Expect {
    Complete,   // ffmpeg's length, read whole
    Bounded,    // damaged claims: no longer than the container promises, read whole
    EndsEarly,  // promises more than it holds: its reading ends early
};

}  // namespace

Q_DECLARE_METATYPE(Expect)

class TestFfmpegLengths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void lengths_data()
    {
        QTest::addColumn<QStringList>("make");  // ffmpeg's options after the input
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("rate");
        QTest::addColumn<Expect>("expect");
        QTest::addColumn<int64_t>("promised");  // frames the container promises; 0 unchecked
        const QStringList aac{"-c:a", "aac"};
        const QStringList mp3{"-c:a", "libmp3lame"};
        const auto row = [](const char *name, const QStringList &make, const char *file, const char *edit, int rate,
                            Expect expect, int64_t promised = 0) {
            QTest::newRow(name) << make << QString::fromLatin1(file) << QString::fromLatin1(edit) << rate << expect
                                << promised;
        };
        row("AAC in M4A", aac, "plain.m4a", "", 44100, Expect::Complete);
        row("AAC in M4A, index first", aac + QStringList{"-movflags", "+faststart"}, "fast.m4a", "", 44100,
            Expect::Complete);
        row("AAC in M4A without an edit list", aac + QStringList{"-use_editlist", "0"}, "noedit.m4a", "", 44100,
            Expect::Complete);
        row("AAC in M4A primed by 2112 samples", aac, "primed.m4a", "priming 2112", 44100, Expect::Complete);
        row("AAC in M4A retagged with a cover", aac, "retagged.m4a", "mutagen", 48000, Expect::Complete);
        row("AAC in 3GPP", aac + QStringList{"-f", "3gp"}, "phone.3gp", "3gp brands", 44100, Expect::Complete);
        row("AAC in 3GPP2", aac + QStringList{"-f", "3g2"}, "phone.3g2", "3g2 brands", 44100, Expect::Complete);
        row("AAC in ADTS", aac, "stream.aac", "", 44100, Expect::Complete);
        row("MP3, MPEG-1", mp3, "mpeg1.mp3", "", 44100, Expect::Complete);
        row("MP3, MPEG-2", mp3, "mpeg2.mp3", "", 22050, Expect::Complete);
        row("MP3, MPEG-2.5", mp3, "mpeg25.mp3", "", 11025, Expect::Complete);
        row("MP3 with APEv2 and ID3v1 tags at its end", mp3, "apetail.mp3", "APEv2 and ID3v1", 44100,
            Expect::Complete);
        row("MP3 after two ID3v2 tags", mp3, "twotags.mp3", "two ID3v2 tags", 44100, Expect::Complete);
        row("WavPack with an ID3v1 tag at its end", {"-c:a", "wavpack"}, "tagged.wv", "ID3v1", 44100,
            Expect::Complete);
        row("ALAC in M4A", {"-c:a", "alac"}, "lossless.m4a", "", 44100, Expect::Complete);
        row("WavPack whose first block claims 2^31 samples", {"-c:a", "wavpack"}, "claims.wv",
            "block claims 2^31", 44100, Expect::Bounded, 110250);
        row("ALAC whose sample table claims 2^28 samples a packet", {"-c:a", "alac"}, "claims.m4a",
            "stts claims 2^28", 44100, Expect::EndsEarly, 110250);
        row("AAC in M4A, index first, cut", aac + QStringList{"-movflags", "+faststart"}, "cut.m4a", "cut at 60 %",
            44100, Expect::EndsEarly, 110250);
        row("MP3 with its info frame, cut", mp3, "cut.mp3", "cut at 60 %", 44100, Expect::EndsEarly, 110250);
        row("WavPack, cut", {"-c:a", "wavpack"}, "cut.wv", "cut at 60 %", 44100, Expect::EndsEarly, 110250);
        row("TrueAudio, cut", {"-c:a", "tta"}, "cut.tta", "cut at 60 %", 44100, Expect::EndsEarly, 110250);
        row("FLAC in Matroska, cut", {"-c:a", "flac"}, "cut-flac.mka", "cut at 60 %", 44100, Expect::EndsEarly,
            110250);
        row("Vorbis in Matroska, cut", {"-c:a", "libvorbis"}, "cut.mka", "cut at 60 %", 44100, Expect::EndsEarly,
            110250);
    }
    void lengths()
    {
        QFETCH(QStringList, make);
        QFETCH(QString, file);
        QFETCH(QString, edit);
        QFETCH(int, rate);
        QFETCH(Expect, expect);
        QFETCH(int64_t, promised);
        const QString in = dir_.filePath(file);
        const QStringList tone{"-f", "lavfi", "-i",
                               QStringLiteral("aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=%1:d=2.5").arg(rate)};
        QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + tone + make + QStringList{in}), 0);
        QVERIFY(::edit(edit, in));

        audio::AudioReader reader = audio::AudioReader::open(in);
        QVERIFY2(reader.isOpen(), qPrintable(reader.decoderError()));
        const int64_t frames = reader.info().Frames;
        std::vector<float> samples(4096 * size_t(reader.info().Channels));
        int64_t read = 0;
        for (int64_t n = 0; (n = reader.readFloat(samples.data(), 4096)) > 0;)
            read += n;
        switch (expect) {
        case Expect::Complete:
            QCOMPARE(frames, ffmpegFrames(in));
            QCOMPARE(read, frames);
            QCOMPARE(reader.decoderError(), QString());
            break;
        case Expect::Bounded:
            QVERIFY2(frames <= promised, qPrintable(QString::number(frames)));
            QCOMPARE(read, frames);
            break;
        case Expect::EndsEarly:
            QVERIFY2(read < frames, qPrintable(QStringLiteral("%1 of %2").arg(read).arg(frames)));
            QVERIFY2(frames <= promised + 4096, qPrintable(QString::number(frames)));
            break;
        }
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestFfmpegLengths)
#include "tst_audio_ffmpeglengths.moc"
