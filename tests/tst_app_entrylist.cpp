// The input list's rows without a view: what each kind of file is called, its length at
// the edges, each state's text, the ids that outlive row changes, and state changes that
// reach a view only at the refresh pace.
#include "entrylist.h"
#include "entrytexts.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using audio::Container;
using entrylist::EntryListModel;
using entrylist::EntryState;
using entrylist::State;

// Exercises the entry list from the outside: the functions that turn a file's facts and an entry's
// state into text, then the model that holds the rows. The text tests are tables, where a data
// method fills rows of input and expected text and its partner compares one row at a time. The
// model tests append paths, keep the ids that come back, and use those ids to set states or find
// rows after others have gone. A state can be read back as soon as it is set, while the signal
// that tells a view of it waits for the refresh or for a flush. Tests share nothing, since each
// one that needs a model builds its own, so they can run alone or in any order. EntryState is
// declared as a metatype so that it can be a column of such a table.
Q_DECLARE_METATYPE(entrylist::EntryState)

namespace {

// What a reader tells of a file, in the fields the kind is made from.
audio::AudioInfo info(Container kind, const char *format, const char *bits, int rate, int channels,
                      int source = 0, int64_t bitRate = 0, int64_t fileSize = 0, int64_t frames = 0)
{
    audio::AudioInfo i;
    i.Kind = kind;
    i.Format = QString::fromUtf8(format);
    i.Bits = QString::fromLatin1(bits);
    i.SampleRate = rate;
    i.Channels = channels;
    i.SourceChannels = source ? source : channels;
    i.BitRate = bitRate;
    i.FileSize = fileSize;
    i.Frames = frames;
    return i;
}

}  // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data runs first and fills
// the table for the slot of the same name without that ending. A data method renamed without its
// partner would leave the partner with no rows to fetch.
class TestEntryList : public QObject {
    Q_OBJECT

private slots:
    // Each container family as its reader describes it.
    void kindText_data()
    {
        QTest::addColumn<audio::AudioInfo>("read");
        QTest::addColumn<QString>("kind");
        // One minute counted in frames at 44100 Hz, so it stands for 60 seconds only in rows of
        // that rate. At 48000 Hz the same minute is 60 * 48000 frames, and an expected bit rate
        // would come out wrong with this constant.
        const int64_t minute = 60 * 44100;
        QTest::newRow("WAVE") << info(Container::Wave, "PCM", "16", 44100, 2) << "WAVE 16-bit 44.1 kHz stereo";
        QTest::newRow("WAVE mono 8-bit") << info(Container::Wave, "PCM", "8", 8000, 1) << "WAVE 8-bit 8 kHz mono";
        QTest::newRow("WAVE float") << info(Container::Wave, "IEEE float", "32 (float)", 48000, 2)
                                    << "WAVE 32-bit float 48 kHz stereo";
        // Two channels are delivered out of six in the file. When the two counts differ, the text
        // names the source's count and the mix after a comma instead of a plain "stereo".
        QTest::newRow("WAVE 6 ch") << info(Container::Wave, "PCM", "16", 44100, 2, 6)
                                   << "WAVE 16-bit 44.1 kHz, 6 ch mixed to stereo";
        // A coded format puts its own name where PCM shows its bits, so the 8 passed here must not
        // turn up in the text.
        QTest::newRow("WAVE A-law") << info(Container::Wave, "A-law", "8", 8000, 1) << "WAVE A-law 8 kHz mono";
        // The rate keeps the decimals it needs and no more: 22050 Hz is 22.05 kHz, 11025 Hz is
        // 11.025 kHz and 8000 Hz is just 8 kHz.
        QTest::newRow("WAVE IMA ADPCM") << info(Container::Wave, "IMA ADPCM", "4", 22050, 2)
                                        << "WAVE IMA ADPCM 22.05 kHz stereo";
        QTest::newRow("RF64") << info(Container::Rf64, "PCM", "24", 96000, 2) << "RF64 24-bit 96 kHz stereo";
        QTest::newRow("Wave64") << info(Container::Wave64, "PCM", "32", 192000, 2) << "Wave64 32-bit 192 kHz stereo";
        QTest::newRow("AIFF") << info(Container::Aiff, "PCM", "16", 44100, 2) << "AIFF 16-bit 44.1 kHz stereo";
        QTest::newRow("AIFF-C") << info(Container::Aifc, "\u00b5-law", "8", 11025, 1) << "AIFF-C \u00b5-law 11.025 kHz mono";
        QTest::newRow("CAF") << info(Container::Caf, "PCM", "24", 48000, 2) << "CAF 24-bit 48 kHz stereo";
        QTest::newRow("FLAC") << info(Container::Flac, "FLAC", "24", 96000, 2) << "FLAC 24-bit 96 kHz stereo";
        // Ogg files as libsndfile reads them: their average over the file.
        QTest::newRow("Ogg Vorbis") << info(Container::OggVorbis, "Ogg Vorbis", "32 (float)", 44100, 2, 0, 0, 1200000, minute)
                                    << "Ogg Vorbis 160 kbit/s";
        // No bit rate is given, so it is worked out from size and length: 480000 bytes * 8 / 60 s
        // = 64000 bit/s. Beside a bit rate, mono is named but plain stereo is left out, as the
        // Vorbis row above shows.
        QTest::newRow("Ogg Opus mono") << info(Container::OggOpus, "Ogg Opus", "32 (float)", 48000, 1, 0, 0, 480000, 60 * 48000)
                                       << "Ogg Opus 64 kbit/s mono";
        // In MP4 the codec names the kind and the container does not appear. Here the rate told by
        // the reader, 256000 bit/s, is used as it stands.
        QTest::newRow("MP4 AAC") << info(Container::Mp4, "AAC", "32 (float)", 44100, 2, 0, 256000) << "AAC 256 kbit/s";
        QTest::newRow("MP4 AAC 5.1") << info(Container::Mp4, "AAC", "32 (float)", 48000, 2, 6, 384000)
                                     << "AAC 384 kbit/s, 6 ch mixed to stereo";
        // A video's size says nothing of its sound.
        QTest::newRow("MP4 AAC, no rate told") << info(Container::Mp4, "AAC", "32 (float)", 48000, 2, 0, 0, 90000000, minute)
                                               << "AAC 48 kHz";
        // A lossless codec in the same container is described by bits and sample rate, not by a
        // bit rate.
        QTest::newRow("MP4 ALAC") << info(Container::Mp4, "ALAC", "24", 96000, 2) << "ALAC 24-bit 96 kHz stereo";
        QTest::newRow("MP3") << info(Container::MpegAudio, "MP3", "32 (float)", 44100, 2, 0, 320000) << "MP3 320 kbit/s";
        QTest::newRow("MP2 mono") << info(Container::MpegAudio, "MP2", "32 (float)", 48000, 1, 0, 192000)
                                  << "MP2 192 kbit/s mono";
        // A raw AAC stream holds nothing but its sound, so its size can give the rate: 960000 * 8
        // / 60 = 128000 bit/s.
        QTest::newRow("ADTS") << info(Container::Adts, "AAC", "32 (float)", 44100, 2, 0, 0, 960000, minute)
                              << "AAC 128 kbit/s";
        QTest::newRow("WavPack") << info(Container::WavPack, "WavPack", "16", 44100, 2) << "WavPack 16-bit 44.1 kHz stereo";
        QTest::newRow("TrueAudio") << info(Container::TrueAudio, "TrueAudio", "24", 48000, 2) << "TrueAudio 24-bit 48 kHz stereo";
        QTest::newRow("WMA") << info(Container::Asf, "WMA", "32 (float)", 44100, 2, 0, 128000) << "WMA 128 kbit/s";
        QTest::newRow("WMA Lossless") << info(Container::Asf, "WMA Lossless", "16", 44100, 2)
                                      << "WMA Lossless 16-bit 44.1 kHz stereo";
        QTest::newRow("AC-3") << info(Container::Ac3, "AC-3", "32 (float)", 48000, 2, 6, 448000)
                              << "AC-3 448 kbit/s, 6 ch mixed to stereo";
        // Checks the rounding of a computed rate: 1536000 * 8 / 60 = 204800 bit/s, which is shown
        // as 205 and not cut to 204.
        QTest::newRow("E-AC-3") << info(Container::Eac3, "E-AC-3", "32 (float)", 48000, 2, 0, 0, 1536000, 60 * 48000)
                                << "E-AC-3 205 kbit/s";
        QTest::newRow("Matroska FLAC") << info(Container::Matroska, "FLAC", "16", 44100, 2) << "FLAC 16-bit 44.1 kHz stereo";
        QTest::newRow("Matroska PCM") << info(Container::Matroska, "PCM", "24", 48000, 2) << "PCM 24-bit 48 kHz stereo";
        // The word float is in both the format and the bits, yet must come out once, after the bit
        // count.
        QTest::newRow("Matroska PCM float") << info(Container::Matroska, "PCM float", "32 (float)", 48000, 2)
                                            << "PCM 32-bit float 48 kHz stereo";
        // Size and length would give 9000000 * 8 / 60 = 1.2 Mbit/s, which may be mostly picture.
        // As with MP4, the text falls back to the sample rate.
        QTest::newRow("WebM Opus") << info(Container::WebM, "Opus", "32 (float)", 48000, 2, 0, 0, 9000000, 60 * 48000)
                                   << "Opus 48 kHz";
        QTest::newRow("AVI PCM") << info(Container::Avi, "PCM", "16", 48000, 2) << "PCM 16-bit 48 kHz stereo";
        // A default AudioInfo must give an empty text, not a lone separator or a zero rate.
        QTest::newRow("nothing known") << audio::AudioInfo() << QString();
    }
    void kindText()
    {
        QFETCH(audio::AudioInfo, read);
        QFETCH(QString, kind);
        QCOMPARE(entrylist::KindText(read), kind);
        // The facts kept for a row must carry the very same text, so that the list and a direct
        // call to KindText() cannot drift apart.
        QCOMPARE(entrylist::FactsOf(read).Kind, kind);
    }

    void lengthText_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 s") << qint64(0) << 44100 << "0:00";
        QTest::newRow("0.4 s") << qint64(17640) << 44100 << "0:00";
        // Exactly half a second rounds up: 22050 / 44100 = 0.5 gives 0:01, while the 0.4 s above
        // stays at 0:00.
        QTest::newRow("0.5 s") << qint64(22050) << 44100 << "0:01";
        // Rounding comes before the split into minutes and seconds. 59.9 s becomes 60 s and then
        // 1:00; splitting first would show 0:60.
        QTest::newRow("59.9 s") << qint64(59 * 44100 + 39690) << 44100 << "1:00";
        QTest::newRow("59.4 s") << qint64(59 * 48000 + 19200) << 48000 << "0:59";
        QTest::newRow("10 min") << qint64(600 * 8000) << 8000 << "10:00";
        QTest::newRow("59:59") << qint64(3599 * 44100) << 44100 << "59:59";
        QTest::newRow("1 h") << qint64(3600 * 44100) << 44100 << "1:00:00";
        // The same carry over the hour: 3599.9 s rounds to 3600 s, which also brings in the hours
        // field.
        QTest::newRow("1 h less 0.1 s") << qint64(3600 * 44100 - 4410) << 44100 << "1:00:00";
        // The frame count, 8646240000, does not fit in 32 bits, so the first factor is made a
        // qint64 before multiplying. Hours run on past 24 rather than turning into days: 90065 s =
        // 25 * 3600 + 65.
        QTest::newRow("25 h 1 min 5 s") << qint64(90065) * 96000 << 96000 << "25:01:05";
        // Without a rate there is nothing to divide by, and a negative frame count means the
        // length is not known. Both give an empty text, unlike a known length of 0, which gives
        // 0:00.
        QTest::newRow("rate unknown") << qint64(1000) << 0 << QString();
        QTest::newRow("frames unknown") << qint64(-1) << 44100 << QString();
    }
    void lengthText()
    {
        QFETCH(qint64, frames);
        QFETCH(int, rate);
        QFETCH(QString, text);
        QCOMPARE(entrylist::LengthText(frames, rate), text);
    }

    void stateText_data()
    {
        QTest::addColumn<EntryState>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << EntryState() << QString();
        QTest::newRow("waiting") << EntryState::Waiting() << "Waiting";
        QTest::newRow("encoding 0") << EntryState::Encoding(0) << "Encoding 0 %";
        QTest::newRow("encoding 42") << EntryState::Encoding(42) << "Encoding 42 %";
        // Progress past the end is held at 100 in the text.
        QTest::newRow("encoding above 100") << EntryState::Encoding(130) << "Encoding 100 %";
        QTest::newRow("done, bytes") << EntryState::Done(812) << "Done, 812 bytes";
        // Sizes step by 1024: 319488 / 1024 = 312 exactly. From MB on one decimal is shown, as
        // 4299162 / 1048576 = 4.1.
        QTest::newRow("done, KB") << EntryState::Done(319488) << "Done, 312 KB";
        QTest::newRow("done, MB") << EntryState::Done(4299162) << "Done, 4.1 MB";
        QTest::newRow("done, GB") << EntryState::Done(int64_t(1288490189)) << "Done, 1.2 GB";
        QTest::newRow("skipped, exists") << EntryState::Skipped(QStringLiteral("the output exists"))
                                         << "Skipped: the output exists";
        QTest::newRow("skipped, No") << EntryState::Skipped(QStringLiteral("the user said No"))
                                     << "Skipped: the user said No";
        // A box's text keeps its carriage returns; a row shows one line.
        QTest::newRow("failed") << EntryState::Failed(QStringLiteral("The samples end early: the file is damaged or was cut.\r"))
                                << "Failed: The samples end early: the file is damaged or was cut.";
        // A carriage return between two lines becomes a space, while one at the end, as in the row
        // above, is dropped.
        QTest::newRow("failed, two lines") << EntryState::Failed(QStringLiteral("Cannot create file.\rNo space left"))
                                           << "Failed: Cannot create file. No space left";
        QTest::newRow("not reached") << EntryState::NotReached() << "Not reached";
    }
    void stateText()
    {
        QFETCH(EntryState, state);
        QFETCH(QString, text);
        QCOMPARE(entrylist::StateText(state), text);

        // The row's state column shows the same text.
        EntryListModel model;
        // A state is set by id, so the entry has to be in the list first. The cells are then read
        // without a flush, because only the signal to views is delayed, not the data.
        const entrylist::EntryId id = model.Append(QStringLiteral("/m/a.wav"), QString());
        QVERIFY(model.SetState(id, state));
        QCOMPARE(model.index(0, EntryListModel::StateColumn).data().toString(), text);
        QCOMPARE(model.index(0, EntryListModel::StateColumn).data(Qt::AccessibleTextRole).toString(), text);
        QCOMPARE(model.data(model.index(0, 0), EntryListModel::StateRole).toInt(), int(state.What));
    }

    // Each cell's text, the path in the tooltip and in the name's accessible text, and
    // the whole row for a reader of a list that shows only the names.
    void rowTexts()
    {
        EntryListModel model;
        // The tester listens to the model's signals and checks its structure at every change, for
        // instance that rows announced as inserted really arrive. In this mode a broken rule fails
        // the test. It is declared after the model so that it is destroyed first.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // 96000 * 185 frames at 96000 Hz are 185 s, the 3:05 expected below.
        entrylist::EntryFacts facts{QStringLiteral("FLAC 24-bit 96 kHz stereo"), 96000 * 185, 96000};
        model.Append(QStringLiteral("/music/Album/01 - Intro.flac"), QStringLiteral("/music"), facts);
        model.Append(QStringLiteral("/loose.wav"), QString());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 4);
        const QStringList cells{QStringLiteral("01 - Intro.flac"), QStringLiteral("FLAC 24-bit 96 kHz stereo"),
                                QStringLiteral("3:05"), QString()};
        for (int column = 0; column < 4; ++column)
            QCOMPARE(model.index(0, column).data().toString(), cells[column]);
        // The path, but where a kind or a state may not fit.
        const QStringList tips{QStringLiteral("/music/Album/01 - Intro.flac"), cells[1],
                               QStringLiteral("/music/Album/01 - Intro.flac"), QStringLiteral("/music/Album/01 - Intro.flac")};
        for (int column = 0; column < 4; ++column)
            QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(), tips[column]);
        QCOMPARE(model.index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("/music/Album/01 - Intro.flac"));
        QCOMPARE(model.index(0, 1).data(Qt::AccessibleTextRole).toString(), cells[1]);
        // The empty state adds no trailing comma: only the cells that have text are joined.
        QCOMPARE(model.index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("01 - Intro.flac, FLAC 24-bit 96 kHz stereo, 3:05"));
        // With a state set, the row text gains a fourth part and the state cell's tooltip changes
        // from the path to the state's full text.
        model.SetState(model.IdAt(0), EntryState::Failed(QStringLiteral("Invalid wave file.")));
        QCOMPARE(model.RowText(0), QStringLiteral("01 - Intro.flac, FLAC 24-bit 96 kHz stereo, 3:05, Failed: Invalid wave file."));
        // This entry was added without facts, so its row text is the bare name.
        QCOMPARE(model.RowText(1), QStringLiteral("loose.wav"));
        QCOMPARE(model.index(0, EntryListModel::StateColumn).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Failed: Invalid wave file."));
        QCOMPARE(model.PathAt(0), QStringLiteral("/music/Album/01 - Intro.flac"));
        QCOMPARE(model.FolderAt(0), QStringLiteral("/music"));
        QCOMPARE(model.FolderAt(1), QString());
        QCOMPARE(model.index(1, 0).data(EntryListModel::FolderRole).toString(), QString());
        // Rows 0 and 1 exist; asking for a row past the end gives an empty path.
        QCOMPARE(model.PathAt(2), QString());
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Length"));
        // Entries of one kind share its text, made once for each of them.
        for (const char *name : {"02.flac", "03.flac"}) {
            // fromLatin1() allocates a new string on each pass, so the two kinds passed in share
            // no memory. Sharing found below can then come only from the model. A string literal
            // would share its static data anyway and prove nothing.
            facts.Kind = QString::fromLatin1("FLAC 16-bit 44.1 kHz stereo");
            model.Append(QStringLiteral("/music/Album/") + QLatin1String(name), QStringLiteral("/music"), facts);
        }
        QVERIFY(model.FactsAt(3).Kind.isSharedWith(model.FactsAt(2).Kind));
    }

    // Ids are never row numbers: they stay with their entries while rows before them go,
    // and an id is not given again.
    void idsOutliveRowChanges()
    {
        EntryListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<entrylist::EntryId> ids;
        for (int i = 0; i < 5; ++i)
            ids << model.Append(QStringLiteral("/w/%1.wav").arg(i), QString());
        QCOMPARE(model.RowOf(ids[3]), 3);
        // Rows close up after each removal. Taking row 1 and then row 0 removes entries 1 and 0,
        // which leaves entries 2, 3 and 4 at rows 0, 1 and 2.
        model.RemoveRow(1);
        model.RemoveRow(0);
        QCOMPARE(model.RowOf(ids[0]), -1);
        QCOMPARE(model.RowOf(ids[3]), 1);
        QCOMPARE(model.PathAt(model.RowOf(ids[4])), QStringLiteral("/w/4.wav"));
        QCOMPARE(model.IdAt(0), ids[2]);
        // The id of a removed entry is refused with false and must not touch the entry that has
        // moved into its row.
        QVERIFY(!model.SetState(ids[1], EntryState::Waiting()));
        // A row past the end is ignored, so the count stays at 3.
        model.RemoveRow(7);
        QCOMPARE(model.Count(), 3);
        const entrylist::EntryId next = model.Append(QStringLiteral("/w/5.wav"), QString());
        QVERIFY(!ids.contains(next));
        model.Clear();
        QCOMPARE(model.Count(), 0);
        // Clearing the list does not start the ids over. A late state change for an old entry
        // could otherwise land on a new one.
        QVERIFY(!ids.contains(model.Append(QStringLiteral("/w/6.wav"), QString())));
        // One row is left, so row 5 does not exist, and 0 is the id that stands for no entry.
        QVERIFY(model.IdAt(5) == 0);
    }

    // Removing by ids, in runs of neighbours or scattered over many runs: the others stay
    // in their order with their ids.
    void removeByIds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");  // every step-th entry goes
        // Of 10 entries, rows 0, 3, 6 and 9 go: four separate runs of one row. The next row of the
        // table removes 200 single rows out of 400, so that removal is checked for both few and
        // many gaps.
        QTest::newRow("a few runs") << 10 << 3;
        QTest::newRow("many runs") << 400 << 2;
    }
    void removeByIds()
    {
        QFETCH(int, count);
        QFETCH(int, step);
        EntryListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        std::vector<entrylist::EntryId> gone;
        QList<entrylist::EntryId> kept;
        QStringList keptPaths;
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("/w/%1.wav").arg(i);
            const entrylist::EntryId id = model.Append(path, QString());
            if (i % step == 0) {
                gone.push_back(id);
            } else {
                kept << id;
                keptPaths << path;
            }
        }
        // A repeated id must not remove a second entry, and an id not in the list must not remove
        // one either.
        gone.push_back(gone.front());  // twice
        gone.push_back(9999);          // not listed
        // Gives a surviving entry a state, so that the last check can tell that removing others
        // cleared it.
        model.SetState(kept.first(), EntryState::Done(1));
        model.RemoveIds(gone);
        QCOMPARE(model.Count(), int(kept.size()));
        for (int row = 0; row < model.Count(); ++row) {
            QCOMPARE(model.IdAt(row), kept[row]);
            QCOMPARE(model.PathAt(row), keptPaths[row]);
        }
        QCOMPARE(model.StateOf(kept.first()).What, State::None);
    }

    // States stay until the list changes or they are cleared for a new run.
    void statesStayUntilTheListChanges()
    {
        EntryListModel model;
        const entrylist::EntryId a = model.Append(QStringLiteral("/w/a.wav"), QString());
        const entrylist::EntryId b = model.Append(QStringLiteral("/w/b.wav"), QString());
        model.SetState(a, EntryState::Done(2048));
        model.SetState(b, EntryState::Failed(QStringLiteral("Invalid wave file.")));
        // Flushing only sends the pending signal; the states themselves must still be there
        // afterwards.
        model.FlushStates();
        QCOMPARE(model.StateOf(a).What, State::Done);
        QCOMPARE(model.StateOf(b).Reason, QStringLiteral("Invalid wave file."));

        model.ClearStates();
        QCOMPARE(model.StateOf(a).What, State::None);
        QCOMPARE(model.StateOf(b).What, State::None);

        // Appending or removing any entry drops the states of those that stay: a loses its state
        // when c is added, and b loses its own when the row before it goes.
        model.SetState(a, EntryState::NotReached());
        model.Append(QStringLiteral("/w/c.wav"), QString());
        QCOMPARE(model.StateOf(a).What, State::None);
        model.SetState(b, EntryState::Skipped(QStringLiteral("the output exists")));
        model.RemoveRow(0);
        QCOMPARE(model.StateOf(b).What, State::None);
    }

    // A thousand state changes in a burst reach a view as one change of the rows they
    // touched, once the refresh comes; nothing before it.
    void stateChangesAreShownTogether()
    {
        EntryListModel model;
        QList<entrylist::EntryId> ids;
        for (int i = 0; i < 20; ++i)
            ids << model.Append(QStringLiteral("/w/%1.wav").arg(i), QString());
        // The spy is made after the rows are added, so its counts cover state changes alone.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Only rows 5, 6 and 7 are touched, in turn, with percentages from 0 to 99.
        for (int percent = 0; percent < 1000; ++percent)
            model.SetState(ids[5 + percent % 3], EntryState::Encoding(percent / 10));
        model.SetState(ids[12], EntryState::Done(1));
        // No events have been handled since the first change, so the refresh cannot have run yet.
        // QTRY_COMPARE below handles events until the signal arrives.
        QCOMPARE(changed.count(), 0);
        QVERIFY(model.StatesPending());
        QTRY_COMPARE(changed.count(), 1);
        // The one change spans from the first touched row to the last, 5 to 12, and so takes in
        // rows 8 to 11 although nothing changed there.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 5);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 12);
        QCOMPARE(changed.first().at(1).toModelIndex().column(), int(EntryListModel::StateColumn));
        QVERIFY(!model.StatesPending());
        // Row 7 gets the passes where percent % 3 is 2. The last of them is 998, and 998 / 10 is
        // 99.
        QCOMPARE(model.index(7, EntryListModel::StateColumn).data().toString(), QStringLiteral("Encoding 99 %"));

        // Nothing pending: nothing sent. A flush on demand sends at once.
        QTest::qWait(2 * EntryListModel::StateRefreshMs);
        QCOMPARE(changed.count(), 1);
        model.SetState(ids[0], EntryState::Waiting());
        model.FlushStates();
        QCOMPARE(changed.count(), 2);
        // Rows removed after a change: the change ends within the rows there are.
        model.SetState(ids[19], EntryState::Waiting());
        // Takes the list from 20 rows to 15, so row 19, whose change was still waiting, now lies
        // past the last row, 14.
        for (int i = 0; i < 5; ++i)
            model.RemoveRow(model.Count() - 1);
        model.FlushStates();
        QVERIFY(changed.last().at(1).toModelIndex().isValid());
    }
};

QTEST_MAIN(TestEntryList)
#include "tst_app_entrylist.moc"
