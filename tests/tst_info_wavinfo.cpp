// The wave info values: label texts from the first 36 bytes and the data size, or from
// the recording as the audio reader opens it (on the recordings of the catalogue,
// support/recordings.h), the picture line, the read of a file with its share mode, and
// the "?" command that fills and shows the window.
#include "file.h"
#include "loudnessprobe.h"
#include "recordings.h"
#include "testencoder/wavefixture.h"
#include "wavinfo.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace wavefixture;

Q_DECLARE_METATYPE(audio::Container)
Q_DECLARE_METATYPE(TagPicture::Origin)

namespace {

// A view that records what it was given.
struct RecordingView : WavInfoView {
    QList<WavInfoTexts> shown;
    int modalShowings = 0;
    void showWavInfo(const WavInfoTexts &texts) override { shown << texts; }
    void showWavInfoModal() override { ++modalShowings; }
};

}  // namespace

class TestWavInfo : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A file of `totalSize` bytes that starts with `start`; the rest is a hole.
    QString makeFile(const QString &name, const QByteArray &start, qint64 totalSize)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(start) != start.size()
            || !f.resize(qMax<qint64>(totalSize, start.size())))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    }

    void twoDigits_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0u << "00";
        QTest::newRow("7") << 7u << "07";
        QTest::newRow("9") << 9u << "09";
        QTest::newRow("10") << 10u << "10";
        QTest::newRow("12") << 12u << "12";
        QTest::newRow("100") << 100u << "100";
        QTest::newRow("65535") << 65535u << "65535";
    }
    void twoDigits()
    {
        QFETCH(uint, value);
        QFETCH(QString, text);
        QCOMPARE(TwoDigits(value), text);
    }

    // Files with the usual 44-byte header, read from disk. The samples are a hole in
    // the file, so an hour of sound costs no disk space.
    void labels_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("samplerate");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("time");

        const auto header = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, qint64 pcm) {
            return plainWave(Format{tag, channels, rate, bits}, QByteArray(), pcm);
        };
        // 60 s of 16-bit stereo at 44100: 10584000 sample bytes; the 8 bytes of the data
        // chunk header count in the size but do not make another whole second.
        const qint64 minute = 60LL * 44100 * 4;
        QTest::newRow("one minute, stereo 44100")
            << header(1, 2, 44100, 16, minute) << 44 + minute << "Wave PCM" << "44100" << "2 (Stereo)"
            << "16" << QString::number((minute + 8) / 1024) + " kb" << "00:01:00";
        const qint64 longMono = 3723LL * 32000 * 2;
        QTest::newRow("1:02:03, mono 32000")
            << header(1, 1, 32000, 16, longMono) << 44 + longMono << "Wave PCM" << "32000" << "1 (Mono)"
            << "16" << "232687 kb" << "01:02:03";
        QTest::newRow("four channels, mixed to stereo")
            << header(1, 4, 48000, 16, 48000 * 8) << 44LL + 48000 * 8 << "Wave PCM" << "48000"
            << "4 (mixed to stereo)" << "16" << "375 kb" << "00:00:01";
        QTest::newRow("nine channels shown as the count")
            << header(1, 9, 48000, 16, 48000 * 18) << 44LL + 48000 * 18 << "Wave PCM" << "48000" << "9"
            << "16" << "843 kb" << "00:00:01";
        QTest::newRow("under 1024 bytes and under a second")
            << header(1, 2, 44100, 16, 900) << 944LL << "Wave PCM" << "44100" << "2 (Stereo)"
            << "16" << "0 kb" << "00:00:00";
        QTest::newRow("header alone")
            << header(1, 1, 44100, 16, 0) << 36LL << "Wave PCM" << "44100" << "1 (Mono)"
            << "16" << "0 kb" << "00:00:00";
        QTest::newRow("100 hours and more")
            << header(1, 1, 1000, 8, 0) << 36LL + 360000LL * 1000 << "Wave PCM" << "1000" << "1 (Mono)"
            << "8" << "351562 kb" << "100:00:00";
        // Sizes past 2 GiB do not wrap round to negative counts.
        const qint64 large = 12600LL * 176400;
        QTest::newRow("3:30:00 of stereo 44100, beyond 2 GiB")
            << header(1, 2, 44100, 16, 0) << 36 + large << "Wave PCM" << "44100" << "2 (Stereo)"
            << "16" << "2170546 kb" << "03:30:00";
        // A header that would divide by zero: no time, the rest shown.
        QTest::newRow("sample rate 0")
            << header(1, 2, 0, 16, 4000) << 4044LL << "Wave PCM" << "0" << "2 (Stereo)"
            << "16" << "3 kb" << "";
        QTest::newRow("0 channels")
            << header(1, 0, 44100, 16, 4000) << 4044LL << "Wave PCM" << "44100" << "0"
            << "16" << "3 kb" << "";
        QTest::newRow("4 bits per sample")
            << header(1, 1, 44100, 4, 4000) << 4044LL << "Wave PCM" << "44100" << "1 (Mono)"
            << "4" << "3 kb" << "";
        QTest::newRow("sample rate with the top bit set reads negative")
            << header(1, 1, 0xFFFFFFFFu, 16, 4000) << 4044LL << "Wave PCM" << "-1" << "1 (Mono)"
            << "16" << "3 kb" << "";
        // The RIFF identifiers play no part: a 1 at offset 20 is enough.
        QByteArray notWave = header(1, 2, 44100, 16, 176400);
        notWave.replace(0, 4, "JUNK");
        notWave.replace(8, 4, "wave");
        QTest::newRow("no RIFF, no WAVE, format tag 1")
            << notWave << 44LL + 176400 << "Wave PCM" << "44100" << "2 (Stereo)"
            << "16" << "172 kb" << "00:00:01";
        // Any other format tag: the recording as the reader opens it, the whole file in
        // the size.
        QTest::newRow("format tag 3 (float)")
            << header(3, 2, 44100, 32, 4000) << 4044LL << "Wave IEEE float" << "44100" << "2 (Stereo)"
            << "32 (float)" << "3 kb" << "00:00:00";
        QTest::newRow("format tag 65534 (extensible), its format chunk too short")
            << header(65534, 2, 44100, 16, 4000) << 4044LL << "unknown" << "" << "" << "" << "" << "";
        QTest::newRow("35 bytes")
            << header(1, 2, 44100, 16, 0).left(35) << 35LL << "unknown" << "" << "" << "" << "" << "";
        QTest::newRow("empty file") << QByteArray() << 0LL << "unknown" << "" << "" << "" << "" << "";
    }
    void labels()
    {
        QFETCH(QByteArray, start);
        QFETCH(qint64, fileSize);
        const QString path = makeFile("take 1.wav", start, fileSize);
        const WavInfoTexts texts = WavInfo(path, ReadWavInfoBytes(path));
        QCOMPARE(texts.File, QStringLiteral(" take 1.wav"));
        QTEST(texts.Format, "format");
        QTEST(texts.Samplerate, "samplerate");
        QTEST(texts.Channels, "channels");
        QTEST(texts.Bits, "bits");
        QTEST(texts.Size, "size");
        QTEST(texts.Time, "time");
    }

    // A recording the reader opened: its format named by container and encoding, the
    // size of the whole file, the time of its frames in whole seconds.
    void recordingTexts_data()
    {
        QTest::addColumn<audio::Container>("container");
        QTest::addColumn<QString>("encoding");  // AudioInfo::Format
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channelCount");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<QString>("bitsGiven");  // AudioInfo::Bits
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("time");
        using audio::Container;
        QTest::newRow("Wave PCM (extensible)") << Container::Wave << "PCM" << 44100 << 2 << 44100LL * 60 << "24"
                                               << 44100LL * 60 * 6 + 68 << "Wave PCM" << "2 (Stereo)" << "15503 kb"
                                               << "00:01:00";
        QTest::newRow("Wave IEEE float") << Container::Wave << "IEEE float" << 48000 << 1 << 47999LL
                                         << "32 (float)" << 192076LL << "Wave IEEE float" << "1 (Mono)"
                                         << "187 kb" << "00:00:00";
        QTest::newRow("RF64") << Container::Rf64 << "PCM" << 44100 << 2 << 44100LL << "16" << 176480LL
                              << "RF64 PCM" << "2 (Stereo)" << "172 kb" << "00:00:01";
        QTest::newRow("Wave64") << Container::Wave64 << "IEEE float" << 96000 << 2 << 96000LL * 90 << "64 (float)"
                                << 138240128LL << "Wave64 IEEE float" << "2 (Stereo)" << "135000 kb" << "00:01:30";
        QTest::newRow("AIFF") << Container::Aiff << "PCM" << 32000 << 1 << 32000LL * 3723 << "16"
                              << 32000LL * 3723 * 2 + 54 << "AIFF PCM" << "1 (Mono)" << "232687 kb" << "01:02:03";
        QTest::newRow("AIFF-C IMA ADPCM") << Container::Aifc << "IMA ADPCM" << 44100 << 2 << 441000LL << "4"
                                          << 225000LL << "AIFF-C IMA ADPCM" << "2 (Stereo)" << "219 kb"
                                          << "00:00:10";
        QTest::newRow("CAF A-law") << Container::Caf << "A-law" << 8000 << 1 << 8000LL * 3600 * 100 << "8"
                                   << 8000LL * 3600 * 100 + 4096 << "CAF A-law" << "1 (Mono)" << "2812504 kb"
                                   << "100:00:00";
        QTest::newRow("FLAC") << Container::Flac << "FLAC" << 96000 << 2 << 96000LL * 59 + 95999 << "24"
                              << 1023LL << "FLAC" << "2 (Stereo)" << "0 kb" << "00:00:59";
        QTest::newRow("AAC in MP4") << Container::Mp4 << "AAC" << 44100 << 2 << 44100LL * 200 << "32 (float)"
                                    << 6400000LL << "AAC in MP4" << "2 (Stereo)" << "6250 kb" << "00:03:20";
        QTest::newRow("ALAC in MP4") << Container::Mp4 << "ALAC" << 48000 << 1 << 48000LL * 5 << "24"
                                     << 500000LL << "ALAC in MP4" << "1 (Mono)" << "488 kb" << "00:00:05";
        QTest::newRow("FLAC 5.1") << Container::Flac << "FLAC" << 48000 << 6 << 48000LL * 2 << "24"
                                  << 800000LL << "FLAC" << "6 (mixed to stereo)" << "781 kb" << "00:00:02";
        QTest::newRow("WAVE of 8 channels") << Container::Wave << "PCM" << 48000 << 8 << 48000LL << "16"
                                            << 768068LL << "Wave PCM" << "8 (mixed to stereo)" << "750 kb"
                                            << "00:00:01";
        QTest::newRow("Ogg Vorbis") << Container::OggVorbis << "Ogg Vorbis" << 44100 << 2 << 0LL << "32 (float)"
                                    << 1024LL << "Ogg Vorbis" << "2 (Stereo)" << "1 kb" << "00:00:00";
        QTest::newRow("Ogg Opus") << Container::OggOpus << "Ogg Opus" << 48000 << 1 << 48000LL * 600 << "32 (float)"
                                  << 1000000LL << "Ogg Opus" << "1 (Mono)" << "976 kb" << "00:10:00";
    }
    void recordingTexts()
    {
        QFETCH(audio::Container, container);
        QFETCH(QString, encoding);
        QFETCH(int, rate);
        QFETCH(int, channelCount);
        QFETCH(qint64, frames);
        QFETCH(QString, bitsGiven);
        QFETCH(qint64, fileSize);
        audio::AudioInfo info;
        info.Kind = container;
        info.Format = encoding;
        info.SampleRate = rate;
        info.Channels = std::min(channelCount, 2);  // more are mixed down to stereo
        info.SourceChannels = channelCount;
        info.Frames = frames;
        info.Bits = bitsGiven;
        // A header that is not plain PCM (here: none at all) leaves the labels to the
        // recording.
        const WavInfoTexts texts = WavInfo("/music/take 2.flac", WavInfoBytes{QByteArray(), 0, fileSize, info});
        QCOMPARE(texts.File, QStringLiteral(" take 2.flac"));
        QTEST(texts.Format, "format");
        QCOMPARE(AudioFormatText(info), texts.Format);
        QCOMPARE(texts.Samplerate, QString::number(rate));
        QTEST(texts.Channels, "channels");
        QCOMPARE(texts.Bits, bitsGiven);
        QTEST(texts.Size, "size");
        QTEST(texts.Time, "time");
    }

    // Real files. A file whose first 36 bytes hold format tag 1 keeps the header's
    // labels, its size counting the bytes after them; any other is shown as the reader
    // opens it, its size counting the whole file; a file the reader refuses is "unknown".
    void recordings_data()
    {
        QTest::addColumn<recordings::Recording>("recording");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("samplerate");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<int>("sizeAfter");  // the bytes not counted in the size; -1: no size
        QTest::addColumn<QString>("time");

        for (const recordings::Recording &r : recordings::all())
            if (r.info)
                QTest::newRow(qPrintable(r.name)) << r << r.info->format << r.info->samplerate << r.info->channels
                                                  << r.info->bits << r.info->sizeAfter << r.info->time;
    }
    void recordings()
    {
        QFETCH(recordings::Recording, recording);
        QFETCH(int, sizeAfter);

        // Two and a half seconds.
        const QString path = recordings::make(recording, dir.path(), recording.raw.rate * 5 / 2);
        QVERIFY(!path.isEmpty());
        const WavInfoBytes read = ReadWavInfoBytes(path);
        QCOMPARE(read.Audio.has_value(), sizeAfter == 0);
        const WavInfoTexts texts = WavInfo(path, read);
        QCOMPARE(texts.File, QLatin1Char(' ') + recording.file);
        QTEST(texts.Format, "format");
        QTEST(texts.Samplerate, "samplerate");
        QTEST(texts.Channels, "channels");
        QTEST(texts.Bits, "bits");
        QCOMPARE(texts.Size, sizeAfter < 0 ? QString()
                                           : QString::number((QFileInfo(path).size() - sizeAfter) / 1024) + " kb");
        QTEST(texts.Time, "time");
        // None of them has a picture; a file the reader refuses has no picture line.
        QCOMPARE(texts.Picture, read.Picture ? QStringLiteral("none") : QString());
        QCOMPARE(read.Picture.has_value(), read.Audio.has_value() || sizeAfter == 36);
        // The file is closed again.
        platform::File::open(path, platform::Access::ReadWrite, platform::Share::Exclusive);
    }

    // The picture line: kind and pixel size from the picture's header, then where it comes
    // from.
    void pictureText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TagPicture::Origin>("from");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("text");
        using Origin = TagPicture::Origin;
        const QByteArray jpeg = QByteArray::fromHex("ffd8ffc000110802580258030122000211010311010000");
        const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000001f4000001f40802000000");
        const QByteArray gif = QByteArray("GIF89a\x21\0\x11\0", 10);
        QTest::newRow("JPEG in the file") << jpeg << Origin::InFile << "" << "JPEG 600 \u00d7 600, in the file";
        QTest::newRow("PNG beside it")
            << png << Origin::BesideFile << "cover.png" << "PNG 500 \u00d7 500, cover.png beside it";
        QTest::newRow("GIF beside it, its name as it is")
            << gif << Origin::BesideFile << "Folder.JPG" << "GIF 33 \u00d7 17, Folder.JPG beside it";
        QTest::newRow("JPEG whose header gives no size")
            << QByteArray::fromHex("ffd8ffe000104a464946") << Origin::InFile << "" << "JPEG, in the file";
        QTest::newRow("no picture") << QByteArray() << Origin::None << "" << "none";
        QTest::newRow("bytes of no picture") << QByteArray("BM\x36\0\0\0", 6) << Origin::InFile << "" << "none";
    }
    void pictureText()
    {
        QFETCH(QByteArray, bytes);
        TagPicture picture;
        picture.Bytes = bytes;
        QFETCH(TagPicture::Origin, from);
        picture.From = from;
        QFETCH(QString, fileName);
        picture.FileName = fileName;
        QTEST(PictureText(picture), "text");
        WavInfoBytes read{QByteArray(), 0, 0, std::nullopt, picture};
        QTEST(WavInfo("/music/a.wav", read).Picture, "text");
        read.Picture.reset();
        QCOMPARE(WavInfo("/music/a.wav", read).Picture, QString());
    }

    // Size and time count every byte after the first 36, also those of later chunks.
    void bytesAfterTheSamplesCount()
    {
        const QByteArray start = plainWave(Format{1, 1, 32000, 16}, QByteArray(), 64000 - 8);
        const auto bytes = [&](int64_t dataSize) { return WavInfoBytes{start.left(36), dataSize, 36 + dataSize, {}}; };
        QCOMPARE(WavInfo("a.wav", bytes(64000 - 1)).Time, QStringLiteral("00:00:00"));
        QCOMPARE(WavInfo("a.wav", bytes(64000)).Time, QStringLiteral("00:00:01"));
        QCOMPARE(WavInfo("a.wav", bytes(1023)).Size, QStringLiteral("0 kb"));
        QCOMPARE(WavInfo("a.wav", bytes(1024)).Size, QStringLiteral("1 kb"));
    }

    // The data size is the file's size minus the position after the header.
    void readBytes_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<int>("headerBytes");
        QTest::addColumn<qint64>("dataSize");
        QTest::newRow("empty") << 0LL << 0 << 0LL;
        QTest::newRow("one byte short") << 35LL << 35 << 0LL;
        QTest::newRow("exactly the header") << 36LL << 36 << 0LL;
        QTest::newRow("plain header and samples") << 1044LL << 36 << 1008LL;
    }
    void readBytes()
    {
        QFETCH(qint64, fileSize);
        QFETCH(int, headerBytes);
        QFETCH(qint64, dataSize);
        const QByteArray start = patternPcm(int(qMin<qint64>(fileSize, 100)));
        const QString path = makeFile("bytes.wav", start, fileSize);
        const WavInfoBytes bytes = ReadWavInfoBytes(path);
        QCOMPARE(bytes.Header, start.left(headerBytes));
        QCOMPARE(bytes.DataSize, dataSize);
    }

    // Others may read the file meanwhile but not write it; the file is closed afterwards.
    void shareMode()
    {
        const QString path = makeFile("shared.wav", plainWave(Format{}, patternPcm(400)), 0);
        {
            platform::File reader = platform::File::open(path, platform::Access::Read, platform::Share::DenyWrite);
            QCOMPARE(ReadWavInfoBytes(path).Header.size(), 36);
        }
        {
            platform::File writer = platform::File::open(path, platform::Access::ReadWrite, platform::Share::Exclusive);
            QVERIFY_THROWS_EXCEPTION(platform::FileError, ReadWavInfoBytes(path));
        }
        ReadWavInfoBytes(path);
        platform::File writer = platform::File::open(path, platform::Access::ReadWrite, platform::Share::Exclusive);
        QVERIFY(writer.isOpen());
    }

    void commandFillsAndShowsTheWindow()
    {
        const QString path = makeFile("song.wav", plainWave(Format{1, 2, 44100, 16}, QByteArray(), 176400), 44 + 176400);
        RecordingView view;
        ShowWavFileInfo(path, view);
        ShowWavFileInfo(path, view);
        QCOMPARE(view.modalShowings, 2);
        QCOMPARE(view.shown.size(), 2);
        QCOMPARE(view.shown.at(0).File, QStringLiteral(" song.wav"));
        QCOMPARE(view.shown.at(0).Time, QStringLiteral("00:00:01"));
        // The same entry twice shows the same values.
        QCOMPARE(view.shown.at(1).Size, view.shown.at(0).Size);
        QCOMPARE(view.shown.at(1).Time, view.shown.at(0).Time);
    }

    void noSelectionDoesNothing()
    {
        RecordingView view;
        ShowWavFileInfo(QString(), view);
        QCOMPARE(view.modalShowings, 0);
        QVERIFY(view.shown.isEmpty());
    }

    // A file gone since it was listed: the open failure names it and leaves before the
    // window is filled or shown.
    void missingFileRaisesBeforeShowing()
    {
        RecordingView view;
        const QString path = dir.filePath("gone.wav");
        try {
            ShowWavFileInfo(path, view);
            QFAIL("no error raised");
        } catch (const platform::FileError &error) {
            QVERIFY(error.text().contains(path));
        }
        QCOMPARE(view.modalShowings, 0);
        QVERIFY(view.shown.isEmpty());
    }

    // The loudness probe measures on a thread of its own and reports on this one; a probe
    // started again drops the first measurement, a stopped one reports nothing, and one
    // that goes while measuring waits for its thread.
    void loudnessProbe()
    {
        using namespace wavefixture;
        QTemporaryDir here;
        const QString path = here.filePath("tone.wav");
        QByteArray pcm;
        for (int i = 0; i < 3 * 44100; ++i) {
            const int16_t v = int16_t(std::lround(16384.0 * std::sin(2 * M_PI * 997.0 * i / 44100.0)));
            putLe16(pcm, uint16_t(v));
            putLe16(pcm, uint16_t(v));
        }
        QVERIFY(writeFile(path, plainWave(Format{1, 2, 44100, 16}, pcm)));
        LoudnessProbe probe;
        QSignalSpy spy(&probe, &LoudnessProbe::measured);
        probe.start(path);
        probe.start(path);
        QVERIFY(spy.wait(20000));
        QTest::qWait(50);
        QCOMPARE(spy.size(), 1);
        // A 997 Hz sine at half scale in both channels: -6.02 dBFS peak, about -3.0 LUFS.
        QVERIFY2(spy.at(0).at(0).toString().endsWith(QStringLiteral("LUFS, peak -6.02 dBTP")),
                 qPrintable(spy.at(0).at(0).toString()));
        probe.start(path);
        probe.stop();
        QVERIFY(!probe.running());
        QTest::qWait(50);
        QCOMPARE(spy.size(), 1);
        auto *going = new LoudnessProbe;
        going->start(path);
        delete going;
        probe.start(here.filePath("missing.wav"));
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("unknown"));
    }
};

QTEST_GUILESS_MAIN(TestWavInfo)
#include "tst_info_wavinfo.moc"
