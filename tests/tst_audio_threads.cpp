// Readers opened at once on several threads, as the GUI thread, the folder scan and the
// workers open them: each refused file keeps its own reason. libsndfile tells why an open
// failed through one buffer of the whole process, so without the reader's guard one
// thread's reason would be read for another's file (and ThreadSanitizer reports the race).
// Tags and pictures read at once on several threads (TagLib, FFmpeg's attachments, the
// files beside the inputs) are each what they are alone.
#include "audioreader.h"
#include "spawnprocess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <QtEndian>
#include <atomic>
#include <thread>
#include <vector>

using audio::AudioReader;
using audio::Verdict;

namespace {

QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestAudioThreads : public QObject {
    Q_OBJECT

private slots:
    void refusalsKeepTheirOwnReasons()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Two files that pass the gate and that libsndfile refuses for different reasons,
        // and one that it opens.
        const QByteArray pcm(400, '\0');
        const QByteArray fmt = "fmt " + le32(16) + QByteArray::fromHex("01000100401f0000803e000002001000");
        const QByteArray good = "RIFF" + le32(uint32_t(4 + fmt.size() + 8 + pcm.size())) + "WAVE" + fmt + "data"
                                + le32(uint32_t(pcm.size())) + pcm;
        const QByteArray noFormat = "RIFF" + le32(4 + 8 + 400) + "WAVEdata" + le32(400) + pcm;
        const QByteArray badFlac = "fLaC" + QByteArray(60, '\xff');
        const QStringList paths{dir.filePath("good.wav"), dir.filePath("noformat.wav"), dir.filePath("bad.flac")};
        QVERIFY(writeFile(paths[0], good) && writeFile(paths[1], noFormat) && writeFile(paths[2], badFlac));

        QStringList expected;
        for (const QString &path : paths)
            expected << AudioReader::open(path).decoderError();
        QCOMPARE(AudioReader::open(paths[0]).verdict(), Verdict::Opened);
        QVERIFY(expected[0].isEmpty());
        QVERIFY(!expected[1].isEmpty() && !expected[2].isEmpty());
        QVERIFY(expected[1] != expected[2]);

        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 150; ++i) {
                    const int which = (i + t) % 3;
                    const AudioReader reader = AudioReader::open(paths[which], platform::Share::DenyNone);
                    if (reader.decoderError() != expected[which] || reader.isOpen() != (which == 0))
                        ++mismatches;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
    }

    // Files that FFmpeg's libraries read, opened and read whole on four threads at once:
    // each gives the samples it gives alone, and a refused one its own reason.
    void ffmpegReadsOnSeveralThreads()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList tone{"-v", "error", "-f", "lavfi", "-i", "sine=f=440:r=44100:d=1", "-ac", "2"};
        QStringList paths;
        for (const QStringList &make : {QStringList{"-c:a", "libmp3lame", "a.mp3"}, QStringList{"-c:a", "aac", "b.m4a"},
                                        QStringList{"-c:a", "wmav2", "c.wma"}, QStringList{"-c:a", "wavpack", "d.wv"},
                                        QStringList{"-c:a", "libopus", "e.webm"}}) {
            paths << dir.filePath(make.last());
            QCOMPARE(spawn::run("ffmpeg", tone + make.mid(0, 2) + QStringList{paths.last()}), 0);
        }
        paths << dir.filePath("cut.m4a");
        QVERIFY(QFile::copy(paths[1], paths.last()) && QFile::resize(paths.last(), 1500));

        // What each gives alone: the sum of its samples, or its reason.
        const auto readWhole = [](const QString &path) {
            AudioReader reader = AudioReader::open(path, platform::Share::DenyNone);
            if (!reader.isOpen())
                return reader.decoderError();
            std::vector<float> buffer(4096 * size_t(reader.info().Channels));
            double sum = 0;
            int64_t frames = 0;
            while (const int64_t n = reader.readFloat(buffer.data(), 4096)) {
                for (int64_t i = 0; i < n * reader.info().Channels; ++i)
                    sum += double(buffer[size_t(i)]) * double((i % 97) + 1);
                frames += n;
            }
            return QStringLiteral("%1 frames, %2").arg(frames).arg(sum, 0, 'g', 17);
        };
        QStringList expected;
        for (const QString &path : paths)
            expected << readWhole(path);
        QVERIFY(expected.last().contains(QLatin1String("FFmpeg")));

        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 6; ++i) {
                    const int which = (i + t) % int(paths.size());
                    if (readWhole(paths[which]) != expected[which])
                        ++mismatches;
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
    }

    void tagsAndPicturesOnSeveralThreads()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString jpeg = dir.filePath("p.jpg");
        const QString wav = dir.filePath("tone.wav");
        const QStringList ffmpeg{"-v", "error", "-y"};
        QCOMPARE(spawn::run("ffmpeg", ffmpeg + QStringList{"-f", "lavfi", "-i", "testsrc=s=64x48", "-frames:v", "1",
                                                           jpeg}),
                 0);
        QCOMPARE(spawn::run("ffmpeg", ffmpeg + QStringList{"-f", "lavfi", "-i", "sine=f=440:r=44100:d=1", wav}), 0);
        // Each input in a folder of its own: a FLAC file with a front cover, an MP3 with
        // APIC, an M4A with covr, a Matroska file with a cover.jpg attachment, a WAVE file
        // with its track in IPRT and Folder.jpg beside it.
        QStringList paths;
        const auto input = [&](const QString &name) {
            QDir().mkpath(dir.filePath(name + ".d"));
            paths << dir.filePath(name + ".d/" + name);
            return paths.last();
        };
        const QStringList withJpeg{"-i", jpeg, "-map", "0", "-map", "1", "-c:v", "copy", "-disposition:v",
                                   "attached_pic"};
        QString in = input("a.flac");
        QCOMPARE(spawn::run("flac", {"-s", "-f", "-T", "DESCRIPTION=Described", wav, "-o", in}), 0);
        QCOMPARE(spawn::run("metaflac", {"--import-picture-from=3||||" + jpeg, in}), 0);
        QCOMPARE(spawn::run("lame", {"--quiet", "--tt", "Titled", "--ti", jpeg, wav, input("b.mp3")}), 0);
        QCOMPARE(spawn::run("ffmpeg", ffmpeg + QStringList{"-i", wav} + withJpeg
                                          + QStringList{"-metadata", "title=Titled", "-c:a", "aac", input("c.m4a")}),
                 0);
        QCOMPARE(spawn::run("ffmpeg", ffmpeg + QStringList{"-i", wav, "-attach", jpeg, "-metadata:s:t",
                                                           "mimetype=image/jpeg", "-metadata:s:t", "filename=cover.jpg",
                                                           "-c:a", "flac", input("d.mka")}),
                 0);
        in = input("e.wav");
        QCOMPARE(spawn::run("ffmpeg", ffmpeg + QStringList{"-i", wav, "-metadata", "track=4", in}), 0);
        QVERIFY(QFile::copy(jpeg, QFileInfo(in).path() + "/Folder.jpg"));
        // Folders long unchanged, whose listings are kept and shared by the threads.
        for (const QString &path : paths)
            QCOMPARE(spawn::run("touch", {"-d", "1 hour ago", QFileInfo(path).path()}), 0);

        // What each gives alone: its texts, and the picture's origin and digest.
        const auto tagsOf = [](const QString &path) {
            const AudioReader reader = AudioReader::open(path, platform::Share::DenyNone);
            const InputTags &t = reader.tags();
            return QStringList{t.Title, t.Comment, t.TrackNumber, t.Picture.MimeType, t.Picture.FileName,
                               QString::number(int(t.Picture.From)),
                               QCryptographicHash::hash(t.Picture.Bytes, QCryptographicHash::Sha1).toHex()}
                .join('|');
        };
        QStringList expected;
        for (const QString &path : paths) {
            expected << tagsOf(path);
            QVERIFY2(expected.last().contains("image/jpeg"), qPrintable(path + ": " + expected.last()));
        }

        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 10; ++i) {
                    const int which = (i + t) % int(paths.size());
                    if (tagsOf(paths[which]) != expected[which])
                        ++mismatches;
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAudioThreads)
#include "tst_audio_threads.moc"
