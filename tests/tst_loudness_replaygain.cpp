// The ReplayGain figures and texts, the albums of a run, and the loudness of a recording
// as it decodes against loudgain's for the same file.
#include "albumgains.h"
#include "loudgainoracle.h"
#include "replaygain.h"
#include "spawnprocess.h"
#include "trackmeter.h"
#include "truepeak.h"

#include <ebur128.h>

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace loudness;

namespace {

// A meter fed with `seconds` of a stereo sine at `amplitude`.
std::shared_ptr<TrackMeter> sineMeter(double amplitude, double seconds = 2.0)
{
    auto meter = std::make_shared<TrackMeter>(2, 44100);
    std::vector<float> samples(size_t(44100 * seconds) * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i)
        samples[2 * i] = samples[2 * i + 1] = float(amplitude * std::sin(2 * M_PI * 997.0 * double(i) / 44100.0));
    meter->addFloat(samples.data(), int64_t(samples.size() / 2));
    return meter;
}

// The frames as "description=value" lines, for comparisons.
QStringList shown(const QList<TxxxText> &frames)
{
    QStringList lines;
    for (const TxxxText &f : frames)
        lines << f.Description + QLatin1Char('=') + f.Value;
    return lines;
}

}  // namespace

class TestLoudnessReplayGain : public QObject {
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        QTest::addColumn<QString>("gain");
        QTest::addColumn<QString>("peakText");
        QTest::newRow("quieter than the reference") << -24.5149 << 0.25 << "6.51 dB" << "0.250000";
        QTest::newRow("louder") << -11.48 << 0.9882349 << "-6.52 dB" << "0.988235";
        QTest::newRow("at the reference") << -18.0 << 1.0 << "0.00 dB" << "1.000000";
        QTest::newRow("just louder: minus zero, as printf writes it") << -17.999 << 1.5 << "-0.00 dB" << "1.500000";
        QTest::newRow("very quiet") << -70.0 << 0.000123 << "52.00 dB" << "0.000123";
    }
    void texts()
    {
        QFETCH(double, lufs);
        QFETCH(double, peak);
        QFETCH(QString, gain);
        QFETCH(QString, peakText);
        const QList<TxxxText> track = TrackFrames(lufs, peak);
        QCOMPARE(track.size(), 2);
        QCOMPARE(track.at(0).Description, QStringLiteral("REPLAYGAIN_TRACK_GAIN"));
        QCOMPARE(track.at(0).Value, gain);
        QCOMPARE(track.at(1).Description, QStringLiteral("REPLAYGAIN_TRACK_PEAK"));
        QCOMPARE(track.at(1).Value, peakText);
        const QList<TxxxText> album = AlbumFrames(lufs, peak);
        QCOMPARE(album.at(0).Description, QStringLiteral("REPLAYGAIN_ALBUM_GAIN"));
        QCOMPARE(album.at(1).Description, QStringLiteral("REPLAYGAIN_ALBUM_PEAK"));
        QCOMPARE(album.at(0).Value, gain);
        // Silence has no gain, and so no frames.
        QVERIFY(TrackFrames(-std::numeric_limits<double>::infinity(), 0).isEmpty());
    }

    void albumKeys_data()
    {
        QTest::addColumn<QStringList>("a");  // input, added from, album
        QTest::addColumn<QStringList>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("one folder added, one album text")
            << QStringList{"/m/A/1.wav", "/m", "Roads"} << QStringList{"/m/A/CD2/2.wav", "/m", "Roads"} << true;
        QTest::newRow("one folder added, two album texts")
            << QStringList{"/m/1.wav", "/m", "Roads"} << QStringList{"/m/2.wav", "/m", "Rivers"} << false;
        QTest::newRow("two folders added, one album text")
            << QStringList{"/m/1.wav", "/m", "Roads"} << QStringList{"/n/2.wav", "/n", "Roads"} << false;
        QTest::newRow("no album texts, one folder")
            << QStringList{"/m/1.wav", "/m", ""} << QStringList{"/m/2.wav", "", ""} << true;
        QTest::newRow("no album texts, sub-folders of one added folder")
            << QStringList{"/m/A/1.wav", "/m", ""} << QStringList{"/m/B/2.wav", "/m", ""} << false;
        QTest::newRow("added on their own, one folder and album")
            << QStringList{"/m/1.wav", "", "Roads"} << QStringList{"/m/./2.wav", "", "Roads"} << true;
        QTest::newRow("an album text and none") << QStringList{"/m/1.wav", "", "Roads"} << QStringList{"/m/2.wav", "", ""}
                                                << false;
    }
    void albumKeys()
    {
        QFETCH(QStringList, a);
        QFETCH(QStringList, b);
        QFETCH(bool, same);
        QCOMPARE(AlbumKey(a[0], a[1], a[2]) == AlbumKey(b[0], b[1], b[2]), same);
    }

    // The albums of a group (the entries added from one folder, or lying in one folder
    // when added on their own) are finished when the group's last entry ends, whatever the
    // order and however the others ended; each album's loudness is that of its measured
    // files together, its peak their highest.
    void albumsFinishWithTheirGroup()
    {
        AlbumGains albums({{"/m/A/1.wav", "/m"}, {"/lone/x.wav", ""}, {"/m/B/2.wav", "/m"}, {"/m/A/3.wav", "/m"},
                           {"/m/A/4.wav", "/m"}});
        const auto loud = sineMeter(0.5), quiet = sineMeter(0.25), other = sineMeter(0.9), fourth = sineMeter(0.3);
        QVERIFY(albums.Finish(0, QStringLiteral("/o/1.mp3"), loud, QStringLiteral("Roads")).empty());
        QVERIFY(albums.Finish(3, QStringLiteral("/o/3.mp3"), quiet, QStringLiteral("Roads")).empty());
        QVERIFY(albums.Finish(3, QStringLiteral("/o/3.mp3"), quiet, QStringLiteral("Roads")).empty());  // ended already
        const std::vector<FinishedAlbum> lone = albums.Finish(1, QStringLiteral("/o/x.mp3"), other, QString());
        QCOMPARE(lone.size(), size_t(1));
        QCOMPARE(lone[0].Files, std::vector<QString>{QStringLiteral("/o/x.mp3")});
        QCOMPARE(shown(lone[0].Frames), shown(AlbumFrames(other->loudness(), other->truePeak())));
        // Entry 2 (in B, album "Roads" too) ends without a file; entry 4 has another album.
        QVERIFY(albums.Finish(2, QString(), nullptr, QString()).empty());
        const std::vector<FinishedAlbum> m = albums.Finish(4, QStringLiteral("/o/4.mp3"), fourth, QStringLiteral("Rivers"));
        QCOMPARE(m.size(), size_t(2));
        QCOMPARE(m[0].Files, std::vector<QString>({QStringLiteral("/o/1.mp3"), QStringLiteral("/o/3.mp3")}));
        const double together = TrackMeter::albumLoudness({loud.get(), quiet.get()});
        QVERIFY(together < loud->loudness() && together > quiet->loudness());
        QCOMPARE(shown(m[0].Frames), shown(AlbumFrames(together, loud->truePeak())));
        QCOMPARE(m[1].Files, std::vector<QString>{QStringLiteral("/o/4.mp3")});
        QCOMPARE(shown(m[1].Frames), shown(AlbumFrames(fourth->loudness(), fourth->truePeak())));
        QVERIFY(albums.Finish(7, QString(), nullptr, QString()).empty());
        // A group whose entries all ended without a file has nothing to write.
        AlbumGains none(std::vector<AlbumEntry>{{"/z/1.wav", ""}});
        QVERIFY(none.Finish(0, QString(), nullptr, QString()).empty());
    }

    // The true peak is libebur128's, to a few parts in a million: signals whose peaks
    // fall between samples (a sine at a quarter of the rate, shifted; a square wave; full
    // scale noise), at the rates of each oversampling factor, fed in uneven pieces.
    void truePeakIsLibebur128s_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("signal");  // 0 sine between samples, 1 square, 2 noise, 3 loudest sample last
        QTest::addColumn<int>("factor");
        QTest::newRow("44.1 kHz stereo sine") << 44100 << 2 << 0 << 4;
        QTest::newRow("48 kHz mono square") << 48000 << 1 << 1 << 4;
        QTest::newRow("44.1 kHz stereo noise") << 44100 << 2 << 2 << 4;
        QTest::newRow("96 kHz stereo sine") << 96000 << 2 << 0 << 2;
        QTest::newRow("88.2 kHz mono square") << 88200 << 1 << 1 << 4;
        QTest::newRow("192 kHz stereo noise: the samples") << 192000 << 2 << 2 << 1;
        // The interpolator's outputs lag the input; the samples at the very end count all
        // the same, as the sample peak that libebur128's true peak never falls below.
        QTest::newRow("44.1 kHz mono, loudest sample last") << 44100 << 1 << 3 << 4;
        QTest::newRow("96 kHz stereo, loudest sample last") << 96000 << 2 << 3 << 2;
    }
    void truePeakIsLibebur128s()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, signal);
        QFETCH(int, factor);
        const int frames = rate * 3 / 2;
        std::vector<float> s(size_t(frames * channels));
        uint32_t seed = 99;
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                float v = 0;
                if (signal == 0)
                    v = float(0.9 * std::sin(2 * M_PI * double(i) / 4.0 + M_PI / 4 + c));
                else if (signal == 1)
                    v = (i / 37 + c) % 2 ? 0.8f : -0.8f;
                else if (signal == 3)
                    v = i == frames - 1 && c == channels - 1 ? -0.95f : float(0.3 * std::sin(2 * M_PI * i / 200.0));
                else {
                    seed = seed * 1664525u + 1013904223u;
                    v = float(int32_t(seed) / 2147483648.0);
                }
                s[size_t(i * channels + c)] = v;
            }
        }
        TruePeakMeter ours(channels, rate);
        QCOMPARE(ours.factor(), factor);
        ebur128_state *theirs = ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_TRUE_PEAK);
        QVERIFY(theirs);
        for (int at = 0, piece = 1; at < frames; at += piece, piece = piece * 3 % 2047 + 1) {
            const int n = std::min(piece, frames - at);
            ours.add(s.data() + at * channels, n);
            QCOMPARE(ebur128_add_frames_float(theirs, s.data() + at * channels, size_t(n)), int(EBUR128_SUCCESS));
        }
        double expected = 0;
        for (int c = 0; c < channels; ++c) {
            double p = 0;
            QCOMPARE(ebur128_true_peak(theirs, unsigned(c), &p), int(EBUR128_SUCCESS));
            expected = std::max(expected, p);
        }
        ebur128_destroy(&theirs);
        QVERIFY2(std::abs(ours.peak() - expected) <= 2e-6 * expected,
                 qPrintable(QStringLiteral("%1 against %2").arg(ours.peak(), 0, 'g', 9).arg(expected, 0, 'g', 9)));
        // The sine's samples reach 0.64; its peak of 0.9 lies between them.
        if (signal == 0 && factor == 4)
            QVERIFY(ours.peak() > 0.85);
        if (signal == 3)
            QVERIFY(ours.peak() >= 0.95f);
    }

    // Fed as a 16-bit decode gives the samples: each rounded to a step of 1/32768, halves
    // to the even step, and clipped; the meter's figures are those of the rounded samples
    // fed as they are. Values on and beside the halves and beyond full scale, in a count
    // that leaves a remainder after groups of four.
    void sixteenBitRounding()
    {
        std::vector<float> samples, rounded;
        for (int i = 0; i < 2 * 44100 + 3; ++i) {
            const double t = double(i) / 44100.0;
            float v = float(1.3 * std::sin(2 * M_PI * 220.0 * t));
            if (i % 7 == 0)
                v = float((std::floor(v * 32768.0) + 0.5) / 32768.0);  // exactly half a step
            samples.push_back(v);
            const long step = std::lrint(double(v) * 32768.0);
            rounded.push_back(float(std::clamp(step, -32768L, 32767L)) / 32768.0f);
        }
        TrackMeter as16(1, 44100), plain(1, 44100);
        as16.addFloatAs16Bit(samples.data(), int64_t(samples.size()));
        plain.addFloat(rounded.data(), int64_t(rounded.size()));
        QCOMPARE(as16.loudness(), plain.loudness());
        QCOMPARE(as16.truePeak(), plain.truePeak());
        QVERIFY(plain.truePeak() < 1.1);  // clipped at full scale, not 1.3
    }

    // A recording measured as it decodes (16-bit and 24-bit WAVE, mono, 96 kHz, FLAC):
    // loudgain's loudness within 0.05 dB and true peak within 0.5 %.
    void fileMatchesLoudgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("sox");
        QTest::newRow("16-bit stereo") << "a.wav" << QStringList{"-r", "44100", "-c", "2", "-b", "16", "synth", "5",
                                                                 "pinknoise", "gain", "-9"};
        QTest::newRow("mono") << "b.wav" << QStringList{"-r", "44100", "-c", "1", "-b", "16", "synth", "5", "sine",
                                                        "1000", "gain", "-20"};
        QTest::newRow("96 kHz 24-bit") << "c.wav" << QStringList{"-r", "96000", "-c", "2", "-b", "24", "synth", "4",
                                                                 "brownnoise", "gain", "-3"};
        QTest::newRow("FLAC") << "d.flac" << QStringList{"-r", "48000", "-c", "2", "-b", "16", "synth", "4",
                                                         "whitenoise", "gain", "-15"};
    }
    void fileMatchesLoudgain()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, sox);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QStringList args{"-n"};
        args << sox.mid(0, 6) << path << sox.mid(6);
        QCOMPARE(spawn::run(QStringLiteral("sox"), args), 0);
        const std::optional<FileLoudness> measured = MeasureFile(path, Measure::AsDecoded);
        QVERIFY(measured);
        const QMap<QString, loudgainoracle::Figures> oracle = loudgainoracle::measure({path}, false);
        QVERIFY(oracle.contains(path));
        QVERIFY2(std::abs(measured->Loudness - oracle[path].loudness) <= 0.05,
                 qPrintable(QStringLiteral("%1 LUFS, loudgain %2").arg(measured->Loudness).arg(oracle[path].loudness)));
        QVERIFY2(std::abs(measured->Peak - oracle[path].peak) <= 0.005 * oracle[path].peak,
                 qPrintable(QStringLiteral("peak %1, loudgain %2").arg(measured->Peak).arg(oracle[path].peak)));
    }

    // A file the reader does not take is no measurement; a stop ends it and says so.
    void refusedAndStopped()
    {
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("notes.wav"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not a recording") > 0);
        f.close();
        QVERIFY(!MeasureFile(text, Measure::AsDecoded));
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        QCOMPARE(spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440"}), 0);
        bool stopped = false;
        QVERIFY(!MeasureFile(wav, Measure::AsDecoded, [] { return true; }, &stopped));
        QVERIFY(stopped);
        QVERIFY(MeasureFile(wav, Measure::AsDecoded, [] { return false; }, &stopped));
        QVERIFY(!stopped);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessReplayGain)
#include "tst_loudness_replaygain.moc"
