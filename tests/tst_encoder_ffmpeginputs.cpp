// Recordings that FFmpeg's libraries read, each made by ffmpeg itself: integer codecs
// (ALAC) give exactly lame's MP3 of ffmpeg's decode as integers of the codec's depth, with
// the tags the container holds; float and lossy codecs (AAC) exactly the program's own MP3
// of ffmpeg's decode as 32-bit floats, so that length and level are what ffmpeg decodes.
// Files that are no sound, protected or damaged are refused, and nothing hangs.
#include "audioreader.h"
#include "bladeencbinding.h"
#include "checkinputfile.h"
#include "encoderecording.h"
#include "lameoracle.h"
#include "quietsink.h"
#include "spawnprocess.h"

#include <QFileInfo>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

using namespace lameoracle;

Q_DECLARE_METATYPE(audio::Container)

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two seconds and a bit of a tone on each channel, as ffmpeg's generator makes it.
QStringList tone(int rate, int channels)
{
    const QString each = QStringLiteral("0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)");
    return {"-f", "lavfi", "-i",
            QStringLiteral("aevalsrc=%1:s=%2:d=2.3").arg(channels == 2 ? each : each.section('|', 0, 0)).arg(rate)};
}

// lame's tags around the program's own frames: lame's ID3v2 tag, the frames, then lame's
// ID3v1 tag when it wrote one.
QByteArray withLameTags(const QByteArray &lameTagged, const QByteArray &frames)
{
    const int front = id3v2Length(lameTagged);
    const bool id3v1 = lameTagged.size() >= front + 128 && lameTagged.right(128).startsWith("TAG");
    return lameTagged.left(front) + frames + (id3v1 ? lameTagged.right(128) : QByteArray());
}

}  // namespace

class TestFfmpegInputs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
        SetBladeEncLibraryPath(QString());
        const LibraryLoad load = LoadBladeEnc();
        QVERIFY2(load, qPrintable(load.Error));
    }

    void kinds_data()
    {
        QTest::addColumn<QStringList>("make");     // ffmpeg's options after the input
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<audio::Container>("kind");  // as the gate names the container
        QTest::addColumn<QString>("format");       // as the reader names the codec
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("decodeAs");     // ffmpeg's codec for the oracle's WAVE file
        QTest::addColumn<Mode>("m");
        using audio::Container;
        const QString flt = QStringLiteral("32 (float)");
        const QStringList video{"-f", "lavfi", "-i", "testsrc=s=64x48:d=2.3", "-c:v", "mpeg4", "-shortest"};
        const auto row = [](const char *name, const QStringList &make, const char *file, int rate, int channels,
                            Container kind, const char *format, const QString &bits, const char *decodeAs,
                            const Mode &m) {
            QTest::newRow(name) << make << QString::fromLatin1(file) << rate << channels << kind
                                << QString::fromLatin1(format) << bits << QString::fromLatin1(decodeAs) << m;
        };
        // Integer codecs: lame's MP3 of ffmpeg's decode at the codec's depth.
        row("ALAC 16-bit in M4A", {"-c:a", "alac", "-sample_fmt", "s16p"}, "alac16.m4a", 44100, 2, Container::Mp4,
            "ALAC", "16", "pcm_s16le", mode(2, 44100, -1, 160, false));
        row("ALAC 24-bit in M4A, VBR", {"-c:a", "alac", "-sample_fmt", "s32p"}, "alac24.m4a", 48000, 2,
            Container::Mp4, "ALAC", "24", "pcm_s24le", mode(2, 48000, 2, 160, false));
        row("ALAC 16-bit mono at 96 kHz", {"-c:a", "alac", "-sample_fmt", "s16p"}, "alac96.m4a", 96000, 1,
            Container::Mp4, "ALAC", "16", "pcm_s16le", mode(1, 96000, -1, 128, true));
        row("WavPack 16-bit", {"-c:a", "wavpack", "-sample_fmt", "s16p"}, "pack16.wv", 44100, 2, Container::WavPack,
            "WavPack", "16", "pcm_s16le", mode(2, 44100, -1, 160, false));
        row("WavPack 24-bit, VBR", {"-c:a", "wavpack", "-sample_fmt", "s32p", "-bits_per_raw_sample", "24"},
            "pack24.wv", 48000, 2, Container::WavPack, "WavPack", "24", "pcm_s24le", mode(2, 48000, 2, 160, true));
        row("TrueAudio 24-bit", {"-c:a", "tta"}, "true24.tta", 44100, 2, Container::TrueAudio, "TrueAudio", "24",
            "pcm_s24le", mode(2, 44100, -1, 192, false));
        row("TrueAudio 16-bit mono", {"-c:a", "tta", "-sample_fmt", "s16"}, "true16.tta", 22050, 1,
            Container::TrueAudio, "TrueAudio", "16", "pcm_s16le", mode(1, 22050, -1, 64, false));
        row("FLAC in Matroska", {"-c:a", "flac", "-sample_fmt", "s16"}, "flac.mka", 44100, 2, Container::Matroska,
            "FLAC", "16", "pcm_s16le", mode(2, 44100, -1, 160, false));
        row("the sound of an AVI video, PCM", video + QStringList{"-c:a", "pcm_s16le"}, "video.avi", 44100, 2,
            Container::Avi, "PCM", "16", "pcm_s16le", mode(2, 44100, -1, 160, false));
        // Float and lossy codecs: the program's own MP3 of ffmpeg's decode as floats.
        row("AAC in M4A at 44.1 kHz", {"-c:a", "aac", "-b:a", "256k"}, "aac44.m4a", 44100, 2, Container::Mp4, "AAC",
            flt, "pcm_f32le", mode(2, 44100, -1, 192, false));
        row("AAC in M4A at 48 kHz, mono, VBR", {"-c:a", "aac", "-b:a", "128k"}, "aac48.m4a", 48000, 1,
            Container::Mp4, "AAC", flt, "pcm_f32le", mode(1, 48000, 4, 160, false));
        row("AAC in 3GPP", {"-c:a", "aac", "-b:a", "128k", "-f", "3gp"}, "aac.3gp", 44100, 2, Container::Mp4, "AAC",
            flt, "pcm_f32le", mode(2, 44100, -1, 160, false));
        row("AAC in 3GPP2, mono", {"-c:a", "aac", "-b:a", "96k", "-f", "3g2"}, "aac.3g2", 48000, 1, Container::Mp4,
            "AAC", flt, "pcm_f32le", mode(1, 48000, -1, 128, false));
        row("AAC in ADTS", {"-c:a", "aac", "-b:a", "128k"}, "adts.aac", 44100, 2, Container::Adts, "AAC", flt,
            "pcm_f32le", mode(2, 44100, -1, 160, false));
        row("the sound of an MP4 video", video + QStringList{"-c:a", "aac"}, "video.mp4", 44100, 2, Container::Mp4,
            "AAC", flt, "pcm_f32le", mode(2, 44100, -1, 160, true));
        row("MP3 at a constant bit rate", {"-c:a", "libmp3lame", "-b:a", "192k"}, "cbr.mp3", 44100, 2,
            Container::MpegAudio, "MP3", flt, "pcm_f32le", mode(2, 44100, -1, 128, false));
        row("MP3 of VBR with its info frame, VBR", {"-c:a", "libmp3lame", "-q:a", "2"}, "vbr.mp3", 48000, 2,
            Container::MpegAudio, "MP3", flt, "pcm_f32le", mode(2, 48000, 3, 128, true));
        row("MP3 of MPEG-2 without an info frame, mono", {"-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0"},
            "mpeg2.mp3", 22050, 1, Container::MpegAudio, "MP3", flt, "pcm_f32le", mode(1, 22050, -1, 64, false));
        row("MP2", {"-c:a", "mp2", "-b:a", "192k"}, "layer2.mp2", 48000, 2, Container::MpegAudio, "MP2", flt,
            "pcm_f32le", mode(2, 48000, -1, 160, false));
        row("WMA", {"-c:a", "wmav2", "-b:a", "128k"}, "windows.wma", 44100, 2, Container::Asf, "WMA", flt,
            "pcm_f32le", mode(2, 44100, -1, 160, false));
        row("E-AC-3", {"-c:a", "eac3", "-b:a", "192k"}, "plus.eac3", 48000, 2, Container::Eac3, "E-AC-3", flt,
            "pcm_f32le", mode(2, 48000, -1, 160, false));
        row("AC-3 stereo", {"-c:a", "ac3", "-b:a", "192k"}, "dolby.ac3", 48000, 2, Container::Ac3, "AC-3", flt,
            "pcm_f32le", mode(2, 48000, -1, 160, false));
        row("Opus in WebM", {"-c:a", "libopus", "-b:a", "96k"}, "opus.webm", 48000, 2, Container::WebM, "Opus", flt,
            "pcm_f32le", mode(2, 48000, -1, 160, false));
        row("Vorbis in Matroska", {"-c:a", "libvorbis", "-q:a", "4"}, "vorbis.mka", 44100, 2, Container::Matroska,
            "Vorbis", flt, "pcm_f32le", mode(2, 44100, -1, 160, false));
        row("the sound of an MKV video, Vorbis", video + QStringList{"-c:a", "libvorbis"}, "video.mkv", 44100, 2,
            Container::Matroska, "Vorbis", flt, "pcm_f32le", mode(2, 44100, -1, 160, false));
    }
    void kinds()
    {
        QFETCH(QStringList, make);
        QFETCH(QString, file);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(audio::Container, kind);
        QFETCH(QString, format);
        QFETCH(QString, bits);
        QFETCH(QString, decodeAs);
        QFETCH(Mode, m);
        const QString in = dir_.filePath(file);
        QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + tone(rate, channels) + make + QStringList{in}),
                 0);
        // ffmpeg's own decode, at the codec's depth or as floats.
        const QString wav = in + QStringLiteral(".wav");
        QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-y", "-i", in, "-vn", "-c:a", decodeAs, wav}), 0);
        {
            const audio::AudioReader reader = audio::AudioReader::open(in);
            QVERIFY2(reader.verdict() == audio::Verdict::Opened, qPrintable(reader.decoderError()));
            QCOMPARE(reader.info().Kind, kind);
            QCOMPARE(reader.info().Format, format);
            QCOMPARE(reader.info().Bits, bits);
            QCOMPARE(reader.info().SampleRate, rate);
            QCOMPARE(reader.info().Channels, channels);
            // The length is what ffmpeg decodes, encoder delay and padding removed.
            QCOMPARE(reader.info().Frames, audio::AudioReader::open(wav).info().Frames);
        }
        QVERIFY(CheckInputFile(in, LimitsOfLoadedLibrary()).Accepted());

        EncodeConfig config;
        applyMode(config, m);
        QuietSink sink;
        const EncodeOutcome outcome = EncodeRecording(in, in + QStringLiteral(".mp3"), config, sink);
        QVERIFY2(outcome.Outcome == EncodeOutcome::Done, qPrintable(outcome.Message.Text));
        QVERIFY(sink.warnings.isEmpty());
        const QByteArray ours = readAll(in + QStringLiteral(".mp3"));
        QByteArray expected;
        if (decodeAs == QLatin1String("pcm_f32le")) {
            QCOMPARE(int(EncodeRecording(wav, wav + QStringLiteral(".mp3"), config, sink).Outcome),
                     int(EncodeOutcome::Done));
            expected = readAll(wav + QStringLiteral(".mp3"));
        } else {
            expected = runLame(wideLameArgs(m), wav, wav + QStringLiteral(".lame.mp3"));
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ours.size(), expected.size());
        QVERIFY(ours == expected);
    }

    // An MP3 file with a damaged stretch in the middle is encoded whole: the frames that
    // cannot be decoded become silence of their length, so that the length is the one
    // told when the file was added (a frame whose header the damage took is no frame).
    // The MP3 frames before the damage are the ones made of the undamaged file.
    void damagedMp3()
    {
        const QString whole = dir_.filePath(QStringLiteral("whole.mp3"));
        const QString damaged = dir_.filePath(QStringLiteral("damaged.mp3"));
        QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + tone(44100, 2)
                                          + QStringList{"-c:a", "libmp3lame", "-b:a", "128k", whole}),
                 0);
        QVERIFY(QFile::copy(whole, damaged));
        {
            QFile file(damaged);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(file.size() / 2));
            QByteArray junk(900, '\0');
            for (int i = 0; i < junk.size(); ++i)
                junk[i] = char(i * 37 % 256);
            QCOMPARE(file.write(junk), qint64(junk.size()));
        }
        const int64_t frames = audio::AudioReader::open(whole).info().Frames;
        const int64_t left = audio::AudioReader::open(damaged).info().Frames;
        QVERIFY(left <= frames && left >= frames - 2 * 1152);
        EncodeConfig config;
        QuietSink sink;
        for (const QString &in : {whole, damaged}) {
            const EncodeOutcome outcome = EncodeRecording(in, in + QStringLiteral(".out.mp3"), config, sink);
            QVERIFY2(outcome.Outcome == EncodeOutcome::Done, qPrintable(outcome.Message.Text));
        }
        const QByteArray fromWhole = readAll(whole + QStringLiteral(".out.mp3"));
        const QByteArray fromDamaged = readAll(damaged + QStringLiteral(".out.mp3"));
        QVERIFY(fromDamaged.size() >= fromWhole.size() - 2 * 418 && fromDamaged.size() <= fromWhole.size());
        QVERIFY(fromDamaged.left(fromWhole.size() / 3) == fromWhole.left(fromWhole.size() / 3));
    }

    // A damaged block may claim any length: a block of an 8-channel WavPack file whose
    // sample count says 2 147 483 632 cannot be decoded, and stands for silence of its
    // real length (up to the next block's start, and never more than one block may
    // hold), so that the file keeps the length its header promises, not hours.
    void damagedBlockOfAnyLength()
    {
        const QString path = dir_.filePath(QStringLiteral("huge-block.wv"));
        const QString tone = QStringLiteral("0.4*sin(2*PI*440*t)");
        QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                  QStringLiteral("aevalsrc=%1:s=44100:d=1:c=7.1")
                                                      .arg(QStringList(8, tone).join('|')),
                                                  "-c:a", "wavpack", "-sample_fmt", "s16p", path}),
                 0);
        // The first frame: a block for each pair of channels, each with the frame's
        // sample count at byte 20, and its size after the first 8 bytes at byte 4.
        qint64 firstFrame = 0;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            for (qint64 block = 0, pair = 0; pair < 4; ++pair) {
                QVERIFY(file.seek(block));
                const QByteArray header = file.read(32);
                QVERIFY(header.startsWith("wvpk"));
                firstFrame = qFromLittleEndian<quint32>(header.constData() + 20);
                QVERIFY(file.seek(block + 20));
                QCOMPARE(file.write(QByteArray("\xf0\xff\xff\x7f", 4)), qint64(4));
                block += 8 + qFromLittleEndian<quint32>(header.constData() + 4);
            }
        }
        audio::AudioReader reader = audio::AudioReader::open(path);
        QVERIFY2(reader.isOpen(), qPrintable(reader.decoderError()));
        QCOMPARE(reader.info().Frames, int64_t(44100));
        std::vector<int32_t> samples(2 * size_t(firstFrame), 1);  // mixed down to stereo
        QCOMPARE(reader.readInt(samples.data(), firstFrame), firstFrame);
        QVERIFY(std::all_of(samples.begin(), samples.end(), [](int32_t v) { return v == 0; }));
        int64_t read = firstFrame;
        for (int64_t n = 0; (n = reader.readInt(samples.data(), firstFrame)) > 0;)
            read += n;
        QCOMPARE(read, int64_t(44100));
    }

    // A file cut short whose container promises more (an M4A with its index first) ends
    // in its box, not counted as encoded; its MP3 holds what could be decoded.
    void cutFileEndsEarly()
    {
        const QString in = dir_.filePath(QStringLiteral("cut-short.m4a"));
        QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + tone(44100, 2)
                                          + QStringList{"-c:a", "aac", "-movflags", "+faststart", in}),
                 0);
        QVERIFY(QFile::resize(in, QFileInfo(in).size() * 6 / 10));
        QVERIFY(CheckInputFile(in, LimitsOfLoadedLibrary()).Accepted());
        QuietSink sink;
        const QString out = in + QStringLiteral(".mp3");
        const EncodeOutcome outcome = EncodeRecording(in, out, EncodeConfig(), sink);
        QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Failed));
        QCOMPARE(outcome.Message.Text, in + QStringLiteral(":\rThe samples end early: the file is damaged or was cut."));
        QVERIFY(QFileInfo(out).size() > 10000);
    }

    // The container's texts (MP4 atoms, ID3v2, APEv2, ASF attributes, Matroska tags) reach
    // the MP3 as lame writes them for the texts ffprobe shows.
    void tags_data()
    {
        QTest::addColumn<QStringList>("codec");  // ffmpeg's options for the sound
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("decodeAs");
        QTest::newRow("M4A") << QStringList{"-c:a", "alac", "-sample_fmt", "s16p"} << "tagged.m4a" << "pcm_s16le";
        QTest::newRow("MP3") << QStringList{"-c:a", "libmp3lame", "-id3v2_version", "3"} << "tagged.mp3" << "pcm_f32le";
        QTest::newRow("WavPack") << QStringList{"-c:a", "wavpack", "-sample_fmt", "s16p"} << "tagged.wv" << "pcm_s16le";
        QTest::newRow("WMA") << QStringList{"-c:a", "wmav2"} << "tagged.wma" << "pcm_f32le";
        QTest::newRow("Matroska") << QStringList{"-c:a", "flac", "-sample_fmt", "s16"} << "tagged.mka" << "pcm_s16le";
    }
    void tags()
    {
        QFETCH(QStringList, codec);
        QFETCH(QString, file);
        QFETCH(QString, decodeAs);
        const QString in = dir_.filePath(file);
        QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + tone(44100, 2) + codec
                                          + QStringList{"-metadata", "title=Tōkyō Nights", "-metadata",
                                                        "artist=The Band", "-metadata", "album=Roads", "-metadata",
                                                        "date=2004", "-metadata", "comment=Live", "-metadata",
                                                        "genre=Rock", "-metadata", "track=3/12", in}),
                 0);
        QByteArray shown;
        QCOMPARE(spawn::run("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", in}, &shown),
                 0);
        const auto tag = [&shown](const char *key) {
            for (const QByteArray &line : shown.split('\n'))
                if (line.toLower().startsWith(QByteArray("tag:") + key + '='))  // Matroska's are upper case
                    return QString::fromUtf8(line.mid(int(qstrlen(key)) + 5));
            return QString();
        };
        const InputTags texts = lameoracle::texts(tag("title"), tag("artist"), tag("album"), tag("date"), tag("comment"),
                                                  tag("track"), tag("genre"));
        QCOMPARE(texts.Title, QStringLiteral("Tōkyō Nights"));
        QVERIFY(!texts.TrackNumber.isEmpty());

        const Mode m = mode(2, 44100, -1, 160, false);
        EncodeConfig config;
        applyMode(config, m);
        QuietSink sink;
        QCOMPARE(int(EncodeRecording(in, in + QStringLiteral(".out.mp3"), config, sink).Outcome),
                 int(EncodeOutcome::Done));
        // lame reads the integer decode; the float decode goes through the program without
        // tags, then lame's tag of the same texts is put in front of its frames.
        const QString wav = in + QStringLiteral(".wav");
        QCOMPARE(spawn::run("ffmpeg", {"-v", "error", "-y", "-i", in, "-map_metadata", "-1", "-c:a", decodeAs, wav}),
                 0);
        QByteArray expected;
        if (decodeAs == QLatin1String("pcm_s16le")) {
            expected = runLameUtf8(wideLameArgs(m) + tagArgs(texts), wav, wav + QStringLiteral(".mp3"));
        } else {
            QCOMPARE(int(EncodeRecording(wav, wav + QStringLiteral(".mp3"), config, sink).Outcome),
                     int(EncodeOutcome::Done));
            expected = withLameTags(runLameUtf8(wideLameArgs(m) + tagArgs(texts), wav, wav + QStringLiteral(".lame.mp3")),
                                    readAll(wav + QStringLiteral(".mp3")));
        }
        QVERIFY(!expected.isEmpty());
        QVERIFY(readAll(in + QStringLiteral(".out.mp3")) == expected);
    }

    // Refused when added, each with its box, and by the encoder; none of them hangs.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("make");  // ffmpeg's options; empty: the bytes
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("keep");          // bytes kept of the made file; 0 all
        QTest::addColumn<QString>("text");
        const QString invalid = QStringLiteral("Invalid wave file.");
        const QStringList aac{"-c:a", "aac"};
        // A valid MPEG-1 layer III frame header (128 kbit/s, 44.1 kHz) over a frame of
        // noise, then noise: a first frame alone is no MP3 file.
        QByteArray noise(6000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("a video with no sound")
            << QStringList{"-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-c:v", "mpeg4"} << QByteArray() << "silent.mp4"
            << 0 << invalid;
        QTest::newRow("an encrypted MP4")
            << tone(44100, 2) + aac + QStringList{"-encryption_scheme", "cenc-aes-ctr", "-encryption_key",
                                                  "76a6c65c5ea762046bd749a2e632ccbb", "-encryption_kid",
                                                  "a7e61c373e219033c21091fa607bf3b8"}
            << QByteArray() << "protected.mp4" << 0 << QStringLiteral("Unsupported sample format. (the file is protected)");
        QTest::newRow("an MP4 cut before its index") << tone(44100, 2) + aac << QByteArray() << "cut.m4a" << 2000
                                                     << invalid;
        QTest::newRow("random bytes after an ftyp box")
            << QStringList() << QByteArray("\0\0\0\x18" "ftypM4A \0\0\0\0M4A isom", 24) + QByteArray(4000, '\x5a')
            << "random.m4a" << 0 << invalid;
        QTest::newRow("random bytes after a valid MP3 frame header")
            << QStringList() << QByteArray("\xff\xfb\x90\x64", 4) + noise << "random.mp3" << 0 << invalid;
        QTest::newRow("a raw stream the gate does not know (DTS)")
            << tone(48000, 2) + QStringList{"-c:a", "dca", "-strict", "-2"} << QByteArray() << "raw.dts" << 0 << invalid;
        QTest::newRow("a MOV of a codec not taken here (IMA ADPCM)")
            << tone(44100, 2) + QStringList{"-c:a", "adpcm_ima_qt"} << QByteArray() << "adpcm.mov" << 0 << invalid;
        QTest::newRow("an MKV video with no sound")
            << QStringList{"-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-c:v", "mpeg4"} << QByteArray() << "silent.mkv"
            << 0 << invalid;
    }
    void refusals()
    {
        QFETCH(QStringList, make);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, file);
        QFETCH(int, keep);
        QFETCH(QString, text);
        const QString in = dir_.filePath(file);
        if (make.isEmpty()) {
            QFile out(in);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        } else {
            QCOMPARE(spawn::run("ffmpeg", QStringList{"-v", "error", "-y"} + make + QStringList{in}), 0);
        }
        if (keep)
            QVERIFY(QFile::resize(in, keep));
        QElapsedTimer clock;
        clock.start();
        const InputFileCheck check = CheckInputFile(in, LimitsOfLoadedLibrary());
        QVERIFY(!check.Accepted());
        QCOMPARE(check.WarningText, text);
        QuietSink sink;
        const EncodeOutcome outcome = EncodeRecording(in, in + QStringLiteral(".mp3"), EncodeConfig(), sink);
        QCOMPARE(int(outcome.Outcome), int(EncodeOutcome::Failed));
        QVERIFY(!QFile::exists(in + QStringLiteral(".mp3")));
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestFfmpegInputs)
#include "tst_encoder_ffmpeginputs.moc"
