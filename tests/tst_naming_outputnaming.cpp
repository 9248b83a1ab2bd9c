// Output names from a pattern: the fields against sets of tags and input paths, the
// words for missing tags, the folders the pattern makes, and names made fit for the file
// system (characters replaced, nothing empty, hidden or climbing out, long names cut at
// 255 bytes with the extension kept).
#include "inputtags.h"
#include "outputnaming.h"
#include "outputplace.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// "field=text" items: title, artist, album, date, genre, track.
InputTags tagsOf(const QStringList &items)
{
    // The text starts after the first "=" and runs to the end, so it may hold further "=" signs,
    // and blanks are passed on untrimmed. An unknown key stops the whole program, so a misspelt
    // row cannot pass as a missing tag.
    InputTags tags;
    for (const QString &item : items) {
        const QString key = item.section(QLatin1Char('='), 0, 0);
        const QString text = item.section(QLatin1Char('='), 1);
        if (key == QLatin1String("title"))
            tags.Title = text;
        else if (key == QLatin1String("artist"))
            tags.Artist = text;
        else if (key == QLatin1String("album"))
            tags.Album = text;
        else if (key == QLatin1String("date"))
            tags.Date = text;
        else if (key == QLatin1String("genre"))
            tags.Genre = text;
        else if (key == QLatin1String("track"))
            tags.TrackNumber = text;
        else
            qFatal("no tag %s", qPrintable(key));
    }
    return tags;
}

QString times(int count, const QString &text)
{
    // Counts repeats of the text, not bytes: 200 times "é" is 400 bytes in UTF-8, which the rows
    // on long names rely on.
    return text.repeated(count);
}

const QStringList AllTags{"title=Night Drive", "artist=The Band", "album=Roads", "date=2004",
                          "genre=Rock", "track=3"};

}  // namespace

class TestOutputNaming : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        // A row gives the pattern, the input's path, the folder it was added from (empty when it
        // was added on its own), the tags as tagsOf takes them, and the relative path expected.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("addedFrom");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("path");
        const QString song = QStringLiteral("/in/song.wav");
        const QStringList none;

        // The empty pattern: the input's own name, as without a pattern.
        QTest::newRow("no pattern") << "" << song << "" << AllTags << "song.mp3";
        // The last extension alone is replaced, so the earlier dot stays part of the name.
        QTest::newRow("no pattern, two dots") << "" << "/wav/live.set.wav" << "" << none << "live.set.mp3";
        QTest::newRow("no pattern, no dot") << "" << "/my.dir/song" << "" << none << "song.mp3";
        // Without a pattern even a hidden name is left as it is. The same input with "{name}"
        // gives "Untitled.mp3" further down.
        QTest::newRow("no pattern, only an extension") << "" << "/wav/.wav" << "" << none << ".mp3";
        QTest::newRow("no pattern, folder ignored") << "" << "/m/Live/a.wav" << "/m" << none << "a.mp3";

        // Every field.
        QTest::newRow("name") << "{name}" << "/wav/live.set.wav" << "" << AllTags << "live.set.mp3";
        QTest::newRow("artist, album, track, title")
            << "{artist}/{album}/{track} {title}" << song << "" << AllTags << "The Band/Roads/03 Night Drive.mp3";
        QTest::newRow("year and genre") << "{year} - {genre}" << song << "" << AllTags << "2004 - Rock.mp3";
        QTest::newRow("field names in any case") << "{Artist} - {TITLE}" << song << "" << AllTags
                                                 << "The Band - Night Drive.mp3";
        QTest::newRow("a field twice") << "{name}/{name}" << song << "" << none << "song/song.mp3";

        // Missing tags.
        QTest::newRow("no tags") << "{artist}/{album}/{track} {title}" << song << "" << none
                                 << "Unknown artist/Unknown album/00 song.mp3";
        QTest::newRow("no year, no genre") << "{year} - {genre}" << song << "" << none << "0000 - Unknown genre.mp3";
        QTest::newRow("blank tags are missing") << "{artist} - {title}" << song << ""
                                                << QStringList{"artist=  ", "title=\t"} << "Unknown artist - song.mp3";
        QTest::newRow("tags trimmed") << "{artist}-{title}" << song << ""
                                      << QStringList{"artist= The Band ", "title= Intro "} << "The Band-Intro.mp3";

        // The track in two digits.
        for (const auto &[track, shown] : QList<QPair<QString, QString>>{
                 {"3", "03"}, {"3/12", "03"}, {"03", "03"}, {"12", "12"}, {"123", "123"}, {"007", "07"},
                 {"0", "00"}, {" 4 / 9 ", "04"}, {"A1", "A1"}, {"side 2/4", "side 2_4"}, {"1a", "1a"}}) {
            // A number, alone or before "/" and a total, loses its leading zeros and is filled up
            // to two digits: "3/12" gives 03, "007" gives 07, and "123" stays. Anything else is
            // kept as text, so "side 2/4" keeps its total and its slash becomes "_".
            QTest::addRow("track \"%s\"", qPrintable(track))
                << "{track}" << song << "" << QStringList{"track=" + track} << shown + ".mp3";
        }
        // The year from the date.
        for (const auto &[date, shown] : QList<QPair<QString, QString>>{
                 {"2004", "2004"}, {"2004-05-01", "2004"}, {"20041231", "2004"}, {" 1999 ", "1999"},
                 {"Spring 2004", "Spring 2004"}, {"04/05/2004", "04_05_2004"}, {"99", "99"}}) {
            // Four digits at the start are the year, so "20041231" gives 2004. A date that begins
            // otherwise is kept whole: "99" stays 99, and "04/05/2004" just has its slashes
            // replaced.
            QTest::addRow("date \"%s\"", qPrintable(date))
                << "{year}" << song << "" << QStringList{"date=" + date} << shown + ".mp3";
        }

        // The folder below the one the input was added from.
        const QString deep = QStringLiteral("/music/Live/1999/a.wav");
        QTest::newRow("folder, two deep") << "{folder}/{name}" << deep << "/music" << none << "Live/1999/a.mp3";
        QTest::newRow("folder, added with its slash") << "{folder}/{name}" << deep << "/music/" << none
                                                      << "Live/1999/a.mp3";
        // From "/" the whole path of folders lies below, so "music" itself becomes part of the
        // name.
        QTest::newRow("folder, added from the root") << "{folder}/{name}" << deep << "/" << none
                                                     << "music/Live/1999/a.mp3";
        // Here {folder} is empty, and the empty part goes together with its slash instead of
        // leaving "/a.mp3".
        QTest::newRow("folder, the added folder itself") << "{folder}/{name}" << "/music/a.wav" << "/music" << none
                                                         << "a.mp3";
        QTest::newRow("folder, added on its own") << "{folder}/{name}" << deep << "" << none << "a.mp3";
        QTest::newRow("folder, not inside") << "{folder}/{name}" << "/other/x/a.wav" << "/music" << none << "a.mp3";
        // "/music2" begins with the text "/music" but is not inside that folder, so a comparison
        // of the bare text would go wrong here.
        QTest::newRow("folder, a longer name beside") << "{folder}/{name}" << "/music2/x/a.wav" << "/music" << none
                                                      << "a.mp3";
        // The field brings its own slashes along, so the text after it joins the last folder's
        // name: "Live" becomes a folder and "1999 - a" the file.
        QTest::newRow("folder within a name") << "{folder} - {name}" << deep << "/music" << none
                                              << "Live/1999 - a.mp3";
        QTest::newRow("folder, hidden") << "{folder}/{name}" << "/music/.hidden/a.wav" << "/music" << none
                                        << "_hidden/a.mp3";
        // The path is tidied before the folders are compared: "/music/./Live/../Live" is
        // "/music/Live", which leaves "Live".
        QTest::newRow("folder, dotted path") << "{folder}/{name}" << "/music/./Live/../Live/a.wav" << "/music" << none
                                             << "Live/a.mp3";

        // "/" in the pattern makes folders, in a tag it is a character.
        QTest::newRow("slash in a title") << "{title}" << song << "" << QStringList{"title=AC/DC Live"}
                                          << "AC_DC Live.mp3";
        // The tag's slash is replaced before the result is divided into folders; otherwise "AC"
        // would become a folder of its own.
        QTest::newRow("slash in an artist folder") << "{artist}/{title}" << song << ""
                                                   << QStringList{"artist=AC/DC", "title=Thunder"} << "AC_DC/Thunder.mp3";
        QTest::newRow("absolute tag") << "{title}" << song << "" << QStringList{"title=/etc/passwd"} << "_etc_passwd.mp3";
        // The leading slash is dropped, so the result stays relative and can be put after any
        // output folder.
        QTest::newRow("leading slash in the pattern") << "/abs/{name}" << song << "" << none << "abs/song.mp3";
        QTest::newRow("doubled slash") << "a//b/{name}" << song << "" << none << "a/b/song.mp3";
        // The slash ends a folder and leaves the file without a name, so the input's own name is
        // used.
        QTest::newRow("trailing slash") << "{name}/" << song << "" << none << "song/song.mp3";

        // Nothing climbs out of the folder written to.
        QTest::newRow("dot dot in the pattern") << "../../{name}" << song << "" << none << "song.mp3";
        QTest::newRow("dot in the pattern") << "./{name}" << song << "" << none << "song.mp3";
        // An artist of dots leaves nothing to name a folder with, so that level disappears; a
        // title of dots, in the next row, falls back to the input's name.
        QTest::newRow("dot dot as an artist") << "{artist}/{title}" << song << ""
                                              << QStringList{"artist=..", "title=x"} << "x.mp3";
        QTest::newRow("dot dot as a title") << "{title}" << song << "" << QStringList{"title=.."} << "song.mp3";
        // The slashes turn into "_" first, giving ".._.._etc", and then the leading dot does too,
        // which gives "_._.._etc". The dots further in are harmless in one name and stay.
        QTest::newRow("climbing artist") << "{artist}/{title}" << song << ""
                                         << QStringList{"artist=../../etc", "title=x"} << "_._.._etc/x.mp3";

        // Characters that cannot stand in a name.
        QTest::newRow("reserved characters") << "{title}" << song << "" << QStringList{"title=a\\b:c*d?e\"f<g>h|i"}
                                             << "a_b_c_d_e_f_g_h_i.mp3";
        // The literal is broken after \x7f because the "d" that follows is a hexadecimal digit and
        // would be read into the escape. U+0085 is a control character beyond ASCII and is
        // replaced as well.
        QTest::newRow("control characters") << "{title}" << song << ""
                                            << QStringList{QStringLiteral("title=a\tb\nc\x7f" "d\u0085" "e")}
                                            << "a_b_c_d_e.mp3";
        // The colon, both stars and the question mark each become "_", and the blank stays, which
        // gives "song_ _live__".
        QTest::newRow("reserved in the pattern") << "{name}: *live*?" << song << "" << none << "song_ _live__.mp3";
        // Dots and blanks are taken from the end of folders and file names alike, while the dot
        // inside "Mr. Big" stays.
        QTest::newRow("trailing dots and blanks") << "{artist}/{title}" << song << ""
                                                  << QStringList{"artist=Mr. Big.", "title=Intro .."}
                                                  << "Mr. Big/Intro.mp3";
        QTest::newRow("letters of other scripts kept") << "{artist}/{title}" << song << ""
                                                       << QStringList{"artist=Åsa Øberg", "title=東京の夜"}
                                                       << "Åsa Øberg/東京の夜.mp3";

        // Never empty, never hidden.
        QTest::newRow("hidden title") << "{title}" << song << "" << QStringList{"title=.hidden"} << "_hidden.mp3";
        QTest::newRow("hidden by the pattern") << ".{name}" << song << "" << none << "_song.mp3";
        // Blanks are not the empty pattern: the result is still made fit and checked, but with
        // nothing left of it the input's name steps in.
        QTest::newRow("blank pattern") << "  " << song << "" << none << "song.mp3";
        QTest::newRow("only a folder") << "mp3/" << song << "" << none << "mp3/song.mp3";
        // Before its extension this input has no name at all, so the last fallback, a fixed word,
        // is used.
        QTest::newRow("no name at all") << "{name}" << "/in/.wav" << "" << none << "Untitled.mp3";
        QTest::newRow("no title and no name") << "{title}" << "/in/.wav" << "" << none << "Untitled.mp3";
        // Two fallbacks in a row: the title of dots gives nothing, and the input's name ".hidden"
        // then has its leading dot replaced.
        QTest::newRow("hidden input name") << "x/{title}" << "/in/.hidden.wav" << "" << QStringList{"title=.."}
                                           << "x/_hidden.mp3";
        // Without ".wav" the name is "..", which leaves nothing once the dots are gone.
        QTest::newRow("input name of dots") << "{name}" << "/in/...wav" << "" << none << "Untitled.mp3";

        // The extension.
        QTest::newRow("extension not doubled") << "{title}.mp3" << song << "" << AllTags << "Night Drive.mp3";
        // The pattern's own ".mp3" is recognised in any case and ends up in small letters; another
        // extension, as in the next row, is taken for part of the name.
        QTest::newRow("extension in capitals") << "{title}.MP3" << song << "" << AllTags << "Night Drive.mp3";
        QTest::newRow("other extension kept") << "{title}.wav" << song << "" << AllTags << "Night Drive.wav.mp3";

        // Text in braces that names no field.
        QTest::newRow("unknown field") << "{name} {bpm}" << song << "" << none << "song {bpm}.mp3";
        QTest::newRow("brace not closed") << "{name" << song << "" << none << "{name.mp3";
        // The inner braces are the field, and the outer pair stays as plain text.
        QTest::newRow("doubled braces") << "{{name}}" << song << "" << none << "{song}.mp3";

        // Long names: 255 bytes of UTF-8 at most, cut at the end of a character; the file
        // name keeps its extension.
        QTest::newRow("long title") << "{title}" << song << "" << QStringList{"title=" + times(300, "x")}
                                    << times(251, "x") + ".mp3";
        QTest::newRow("long title, just fits") << "{title}" << song << "" << QStringList{"title=" + times(251, "x")}
                                               << times(251, "x") + ".mp3";
        // A folder has no extension to make room for and may use all 255 bytes.
        QTest::newRow("long folder") << "{artist}/{name}" << song << "" << QStringList{"artist=" + times(300, "y")}
                                     << times(255, "y") + "/song.mp3";
        // 251 bytes hold 125 letters of two bytes (250); half a letter is never written. In a
        // folder, the next row, 255 bytes hold 127.
        QTest::newRow("two-byte letters") << "{title}" << song << "" << QStringList{"title=" + times(200, "é")}
                                          << times(125, "é") + ".mp3";
        QTest::newRow("two-byte letters in a folder") << "{album}/{name}" << song << ""
                                                      << QStringList{"album=" + times(200, "é")}
                                                      << times(127, "é") + "/song.mp3";
        // 83 letters of three bytes make 249; one more would need 252.
        QTest::newRow("three-byte letters") << "{title}" << song << "" << QStringList{"title=" + times(100, "日")}
                                            << times(83, "日") + ".mp3";
        QTest::newRow("four-byte letters") << "{title}" << song << ""
                                           << QStringList{"title=" + times(70, QStringLiteral("\U0001F600"))}
                                           << times(62, QStringLiteral("\U0001F600")) + ".mp3";
        // The "x" shifts where the letters begin: 1 + 62 * 4 = 249 bytes, and another letter would
        // make 253. These letters also take two QChars each, which the cut may not part.
        QTest::newRow("one byte before a four-byte letter")
            << "{title}" << song << "" << QStringList{"title=x" + times(70, QStringLiteral("\U0001F600"))}
            << "x" + times(62, QStringLiteral("\U0001F600")) + ".mp3";
        // "e" and its accent are three bytes together, so 83 pairs make 249. The two bytes left
        // would hold another "e", but without its accent, so the pair is dropped whole.
        QTest::newRow("accents kept with their letter")
            << "{title}" << song << "" << QStringList{"title=" + times(100, QStringLiteral("e\u0301"))}
            << times(83, QStringLiteral("e\u0301")) + ".mp3";
        // This single letter is 401 bytes long and cannot be kept whole, so the cut falls between
        // its accents instead: 1 + 125 * 2 = 251.
        QTest::newRow("one letter longer than a name")
            << "{title}" << song << "" << QStringList{"title=e" + times(200, QStringLiteral("\u0301"))}
            << "e" + times(125, QStringLiteral("\u0301")) + ".mp3";
        // The cut at 251 bytes leaves the blank as the last character, so blanks at the end must
        // be removed after the cut, not just before it.
        QTest::newRow("blank laid bare by the cut") << "{title}" << song << ""
                                                    << QStringList{"title=" + times(250, "x") + " " + times(10, "y")}
                                                    << times(250, "x") + ".mp3";
        QTest::newRow("long input name") << "{name}" << "/in/" + times(300, "n") + ".wav" << "" << none
                                         << times(251, "n") + ".mp3";
    }
    void names()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, input);
        QFETCH(QString, addedFrom);
        QFETCH(QStringList, tags);
        QFETCH(QString, path);
        const QString made = naming::OutputRelativePath(pattern, input, addedFrom, tagsOf(tags));
        QCOMPARE(made, path);
        // The rules below do not hold for the empty pattern, whose result may be ".mp3".
        if (pattern.isEmpty())
            return;
        for (const QString &part : made.split(QLatin1Char('/'))) {
            QVERIFY2(!part.isEmpty() && !part.startsWith(QLatin1Char('.')), qPrintable(made));
            // Measured in UTF-8 bytes, as the file system counts them; the number of characters
            // would be too small for other scripts.
            QVERIFY2(part.toUtf8().size() <= naming::MaxNameBytes, qPrintable(made));
        }
        QVERIFY(made.endsWith(QLatin1String(".mp3")));
    }

    void readsTags_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("reads");
        // {name} and {folder} come from the input's path, so a pattern with just these needs no
        // tags. Neither does one whose braces name no field or are not closed, as they stay plain
        // text.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("name and folder") << "{folder}/{name}" << false;
        QTest::newRow("unknown field") << "{bpm} {name}" << false;
        QTest::newRow("brace not closed") << "{title" << false;
        for (const char *field : {"artist", "album", "title", "track", "year", "genre", "Title"})
            QTest::addRow("%s", field) << QStringLiteral("{name} {%1}").arg(QLatin1String(field)) << true;
    }
    void readsTags()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, reads);
        QCOMPARE(naming::PatternReadsTags(pattern), reads);
    }

    // Where each output goes: below the output directory (with or without its "/"), or
    // beside the input in its own folder, where {folder} is empty; the folders between.
    // The empty pattern keeps the input's own name with ".mp3" for its extension.
    void places_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/wav/song.wav" << "song.mp3";
        QTest::newRow("two dots") << "/wav/live.set.wav" << "live.set.mp3";
        QTest::newRow("no dot") << "/wav/song" << "song.mp3";
        QTest::newRow("dot only in a directory") << "/my.dir/song" << "song.mp3";
        QTest::newRow("only an extension") << "/wav/.wav" << ".mp3";
        QTest::newRow("trailing dot") << "/wav/song." << "song.mp3";
        QTest::newRow("dots everywhere") << "/a.b/c.d.e" << "c.d.mp3";
        QTest::newRow("no directory") << "take.WAV" << "take.mp3";
        // With the empty pattern the name is not made fit, so the backslash stays; a pattern would
        // turn it into "_".
        QTest::newRow("backslash is a character here") << "/wav/a\\b.wav" << "a\\b.mp3";
    }
    void places()
    {
        QFETCH(QString, input);
        QFETCH(QString, name);
        for (const QString &dir : {QStringLiteral("/mp3/"), QStringLiteral("/mp3")}) {
            // The settings are, in order, the output directory, whether to write beside the input,
            // and the pattern.
            const naming::OutputPlace place = naming::PlaceOutput({dir, false, QString()}, input, QString(), InputTags());
            QCOMPARE(place.Folder, QStringLiteral("/mp3/"));
            QCOMPARE(place.Path, QStringLiteral("/mp3/") + name);
            QVERIFY(naming::FoldersBelowOutputFolder(place).isEmpty());
        }
    }

    void placesWithAPattern()
    {
        const InputTags tags = tagsOf({"artist=The Band", "album=Roads", "title=Night", "track=3"});
        const QString pattern = QStringLiteral("{artist}/{album}/{folder}/{track} {title}");
        const QString input = QStringLiteral("/music/Live/1999/a.wav");
        const naming::OutputPlace out =
            naming::PlaceOutput({QStringLiteral("/out"), false, pattern}, input, QStringLiteral("/music"), tags);
        QCOMPARE(out.Folder, QStringLiteral("/out/"));
        QCOMPARE(out.Path, QStringLiteral("/out/The Band/Roads/Live/1999/03 Night.mp3"));
        // The folders are full paths, outermost first, so making them in this order finds each
        // parent in place. The output folder itself is not among them.
        QCOMPARE(naming::FoldersBelowOutputFolder(out),
                 QStringList({"/out/The Band", "/out/The Band/Roads", "/out/The Band/Roads/Live",
                              "/out/The Band/Roads/Live/1999"}));

        // Beside the input the output directory plays no part and {folder} is empty.
        const naming::PlaceSettings beside{QStringLiteral("/out"), true, pattern};
        const naming::OutputPlace there = naming::PlaceOutput(beside, input, QStringLiteral("/music"), tags);
        // The folder is now the input's own. As {folder} is empty, its level drops out of the path
        // instead of repeating "Live/1999".
        QCOMPARE(there.Folder, QStringLiteral("/music/Live/1999/"));
        QCOMPARE(there.Path, QStringLiteral("/music/Live/1999/The Band/Roads/03 Night.mp3"));
        // The relative path is the full one without the folder it starts from, under the same
        // settings.
        QCOMPARE(naming::RelativeOutputPath(beside, input, QStringLiteral("/music"), tags),
                 QStringLiteral("The Band/Roads/03 Night.mp3"));
    }
};

QTEST_GUILESS_MAIN(TestOutputNaming)
#include "tst_naming_outputnaming.moc"
