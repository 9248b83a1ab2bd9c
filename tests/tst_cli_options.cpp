// The options of `sorvane-mp3 --encode`: every option in its long and short forms, with
// "=" and attached values, bundled short options, a bad value of each with its message,
// "--" before inputs named like options, abbreviations, and what they override of the
// settings.
#include "encodeoptions.h"

#include <QtTest>

using cli::EncodeOptions;
using cli::ExistPolicy;

// Lets a check function be stored as a column of a test table. It has to stand outside any
// namespace and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(std::function<bool(const EncodeOptions &)>)

namespace {

// The folder handed to the parser as the current one. It need not exist, since the expected paths
// are compared as text: "b.flac" becomes "/work/here/b.flac".
const QString Here = QStringLiteral("/work/here");

}  // namespace

class TstCliOptions : public QObject {
    Q_OBJECT
private slots:
    // Decides between the command line and the window. The word may stand anywhere before "--" and
    // must match in full, so "--encoder" does not count.
    void asksForEncode()
    {
        QVERIFY(cli::AsksForEncode({"--encode", "a.wav"}));
        QVERIFY(cli::AsksForEncode({"-q", "a.wav", "--encode"}));
        QVERIFY(!cli::AsksForEncode({"a.wav"}));
        QVERIFY(!cli::AsksForEncode({"--", "--encode"}));  // a file of that name, for the window
        QVERIFY(!cli::AsksForEncode({"--encoder"}));
    }

    // Each row holds the arguments after --encode and a function that looks only at the fields the
    // row is about. A field that was not given can be told from one given as zero or empty, which
    // several of the checks rely on.
    void accepted_data()
    {
        using Check = std::function<bool(const EncodeOptions &)>;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Check>("check");
        // Puts --encode in front, so the rows also show that the parser accepts that word and does
        // not take it for an input.
        const auto row = [](const char *name, QStringList arguments, Check check) {
            QTest::newRow(name) << (QStringList{"--encode"} + arguments) << check;
        };
        // Relative names are joined to the folder but not resolved further: the leading "./" goes,
        // while "x/.." and the slash at the end stay. An absolute name is kept as it is.
        row("inputs made absolute, in order", {"b.flac", "/m/a.wav", "./x/../y/"}, [](const EncodeOptions &o) {
            return o.Inputs == QStringList{"/work/here/b.flac", "/m/a.wav", "/work/here/x/../y/"};
        });
        row("-o DIR", {"-o", "out", "a"}, [](const EncodeOptions &o) { return o.OutputDir == "/work/here/out"; });
        row("-oDIR", {"-o/tmp/o", "a"}, [](const EncodeOptions &o) { return o.OutputDir == "/tmp/o"; });
        row("--output=DIR", {"--output=/o", "a"}, [](const EncodeOptions &o) { return o.OutputDir == "/o"; });
        row("--output DIR", {"--output", "/o", "a"}, [](const EncodeOptions &o) { return o.OutputDir == "/o"; });
        // Choosing the input's own folder leaves the output folder unset, since the two exclude
        // each other.
        row("--beside", {"--beside", "a"}, [](const EncodeOptions &o) { return o.Beside && !o.OutputDir; });
        row("--pattern", {"--pattern", "{artist}/{title}", "a"},
            [](const EncodeOptions &o) { return o.Pattern == "{artist}/{title}"; });
        // An empty pattern is a value like any other and not the same as leaving the option out:
        // overridesTheSettings() shows it replacing the pattern of the settings.
        row("--pattern= (empty)", {"--pattern=", "a"}, [](const EncodeOptions &o) { return o.Pattern == ""; });
        row("-b 192", {"-b", "192", "a"}, [](const EncodeOptions &o) { return o.Bitrate == 192 && !o.Vbr; });
        row("--bitrate=32", {"--bitrate=32", "a"}, [](const EncodeOptions &o) { return o.Bitrate == 32; });
        // 0 is the best quality, not a sign for "off", so a test for a non-zero value would lose
        // it. The bit rate must stay unset beside it.
        row("-V0", {"-V0", "a"}, [](const EncodeOptions &o) { return o.Vbr == 0 && !o.Bitrate; });
        row("--vbr 9", {"--vbr", "9", "a"}, [](const EncodeOptions &o) { return o.Vbr == 9; });
        // Both options write the same field, so the later one decides: on, then off, gives false.
        row("info frame on, off, last wins", {"--info-frame", "--no-info-frame", "a"},
            [](const EncodeOptions &o) { return o.InfoFrame == false; });
        row("--info-frame", {"--info-frame", "a"}, [](const EncodeOptions &o) { return o.InfoFrame == true; });
        row("--tags --no-cover", {"--tags", "--no-cover", "a"},
            [](const EncodeOptions &o) { return o.Tags == true && o.Cover == false; });
        row("--no-tags --cover", {"--no-tags", "--cover", "a"},
            [](const EncodeOptions &o) { return o.Tags == false && o.Cover == true; });
        // The three words are stored as numbers: off is 0, track is 1 and album is 2.
        row("--replaygain off", {"--replaygain", "off", "a"}, [](const EncodeOptions &o) { return o.ReplayGain == 0; });
        row("--replaygain=track", {"--replaygain=track", "a"}, [](const EncodeOptions &o) { return o.ReplayGain == 1; });
        row("--replaygain album", {"--replaygain", "album", "a"},
            [](const EncodeOptions &o) { return o.ReplayGain == 2; });
        row("-j 0 (automatic)", {"-j", "0", "a"}, [](const EncodeOptions &o) { return o.Threads == 0; });
        // The highest count that is accepted; 17 is among the refused rows.
        row("-j16", {"-j16", "a"}, [](const EncodeOptions &o) { return o.Threads == 16; });
        row("--threads=3", {"--threads=3", "a"}, [](const EncodeOptions &o) { return o.Threads == 3; });
        row("--exists skip", {"--exists", "skip", "a"},
            [](const EncodeOptions &o) { return o.Exists == ExistPolicy::Skip; });
        row("--exists=overwrite", {"--exists=overwrite", "a"},
            [](const EncodeOptions &o) { return o.Exists == ExistPolicy::Overwrite; });
        row("--exists ask", {"--exists", "ask", "a"}, [](const EncodeOptions &o) { return o.Exists == ExistPolicy::Ask; });
        row("--exists fail", {"--exists", "fail", "a"},
            [](const EncodeOptions &o) { return o.Exists == ExistPolicy::Fail; });
        row("--mp3-in-folders", {"--mp3-in-folders", "a"}, [](const EncodeOptions &o) { return o.Mp3InFolders; });
        row("--report FILE", {"--report", "r.tsv", "a"},
            [](const EncodeOptions &o) { return o.Report == "/work/here/r.tsv"; });
        // "-" means standard output here and must not be joined to the folder, unlike a report's
        // file name in the row above.
        row("--report -", {"--report", "-", "a"}, [](const EncodeOptions &o) { return o.Report == "-"; });
        row("-q", {"-q", "a"}, [](const EncodeOptions &o) { return o.Quiet; });
        row("--quiet", {"--quiet", "a"}, [](const EncodeOptions &o) { return o.Quiet; });
        // q takes no value, so reading goes on to j, which takes the rest of the argument, "2", as
        // its value.
        row("bundled -qj2", {"-qj2", "a"}, [](const EncodeOptions &o) { return o.Quiet && o.Threads == 2; });
        // Nothing follows b inside the bundle, so its value is the next argument.
        row("bundled -qb 128", {"-qb", "128", "a"}, [](const EncodeOptions &o) { return o.Quiet && o.Bitrate == 128; });
        // A long option may be shortened as long as only one name begins that way. "--repl" is
        // enough for --replaygain, whereas "--rep" also fits --report and is refused below.
        row("abbreviated --out, --repl", {"--out", "/o", "--repl=track", "a"},
            [](const EncodeOptions &o) { return o.OutputDir == "/o" && o.ReplayGain == 1; });
        row("-- before inputs named like options", {"-q", "--", "-b", "--help", "--encode"},
            [](const EncodeOptions &o) {
                // All three words after "--" are taken as file names, even --help and a second
                // --encode, while the -q before it still counts as an option.
                return o.Quiet && !o.Bitrate && !o.Help
                       && o.Inputs == QStringList{"/work/here/-b", "/work/here/--help", "/work/here/--encode"};
            });
        // As an input a lone "-" is a file of that name, not standard input, so it is joined to
        // the folder like any other name.
        row("a lone - is an input", {"-"}, [](const EncodeOptions &o) { return o.Inputs == QStringList{"/work/here/-"}; });
        row("options after inputs", {"a", "-b", "64"},
            [](const EncodeOptions &o) { return o.Inputs == QStringList{"/work/here/a"} && o.Bitrate == 64; });
        // Without --help the same line would be refused for having no input, as the first refused
        // row shows.
        row("--help needs no input", {"--help"}, [](const EncodeOptions &o) { return o.Help; });
        row("-h", {"-h"}, [](const EncodeOptions &o) { return o.Help; });
        row("--version needs no input", {"--version"}, [](const EncodeOptions &o) { return o.Version; });
    }
    // The parser's error is checked first, so a row that is wrongly refused prints its message
    // instead of failing on fields that were never filled in.
    void accepted()
    {
        QFETCH(QStringList, arguments);
        // The type is written out because the short name Check exists only inside accepted_data();
        // it has to be the same type as the column's.
        QFETCH(std::function<bool(const EncodeOptions &)>, check);
        const cli::ParsedEncode parsed = cli::ParseEncodeArguments(arguments, Here);
        QVERIFY2(parsed.ok(), qPrintable(parsed.Error));
        QVERIFY(check(parsed.Options));
    }

    // The messages are compared in full, so any change of wording, quotes or order of names in the
    // program has to be made here too. Those about unknown, ambiguous or incomplete options have
    // the form known from GNU getopt.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        const auto row = [](const char *name, QStringList arguments, const char *error) {
            QTest::newRow(name) << (QStringList{"--encode"} + arguments) << QString::fromUtf8(error);
        };
        row("no input", {"-q"}, "no input files or folders given");
        row("unknown long", {"--fast", "a"}, "unrecognized option '--fast'");
        row("unknown short", {"-x", "a"}, "invalid option -- 'x'");
        row("ambiguous --rep", {"--rep", "a"}, "option '--rep' is ambiguous; possibilities: '--replaygain' '--report'");
        // The possible names are part of the text, so the order in which the parser lists them
        // matters as well.
        row("ambiguous", {"--no", "a"},
            "option '--no' is ambiguous; possibilities: '--no-info-frame' '--no-tags' '--no-cover'");
        row("flag with a value", {"--quiet=yes", "a"}, "option '--quiet' doesn't allow an argument");
        // The option stands last, so there is no further argument to take as its value.
        row("long without its value", {"a", "--output"}, "option '--output' requires an argument");
        row("short without its value", {"a", "-j"}, "option requires an argument -- 'j'");
        // An empty value after "=" counts as given and is then judged by the option: refused for a
        // folder, accepted for --pattern.
        row("empty output", {"--output=", "a"}, "invalid value '' for --output: a folder is expected");
        // The message names the long form even though the short one was typed.
        row("bit rate not offered", {"-b", "100", "a"},
            "invalid value '100' for --bitrate: one of 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, "
            "320 is expected");
        row("bit rate not a number", {"--bitrate=fast", "a"},
            "invalid value 'fast' for --bitrate: one of 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, "
            "320 is expected");
        // One above the highest quality number; the next row tries one below the lowest.
        row("VBR quality 10", {"-V", "10", "a"},
            "invalid value '10' for --vbr: a quality from 0 (best) to 9 (smallest) is expected");
        row("VBR quality negative", {"--vbr=-1", "a"},
            "invalid value '-1' for --vbr: a quality from 0 (best) to 9 (smallest) is expected");
        row("ReplayGain kind", {"--replaygain", "loud", "a"},
            "invalid value 'loud' for --replaygain: off, track or album is expected");
        row("threads over the most", {"-j", "17", "a"},
            "invalid value '17' for --threads: 0 (one per processor core) to 16 is expected");
        // The whole value has to be a number: "2x" is refused and not read as 2.
        row("threads not a number", {"-j", "2x", "a"},
            "invalid value '2x' for --threads: 0 (one per processor core) to 16 is expected");
        row("exists policy", {"--exists", "rename", "a"},
            "invalid value 'rename' for --exists: skip, overwrite, ask or fail is expected");
        row("empty report", {"--report=", "a"}, "invalid value '' for --report: a file, or - for standard output, is expected");
        // Each option is valid by itself; only the pair is refused, and the order in which they
        // are given does not decide a winner as it does for --info-frame and --no-info-frame.
        row("output and beside", {"-o", "/o", "--beside", "a"}, "--output and --beside cannot be given together");
        row("bit rate and VBR", {"-b", "128", "-V", "2", "a"}, "--bitrate and --vbr cannot be given together");
        // An empty name is refused before it can be joined to the folder, where it would come to
        // mean the folder itself.
        row("empty input", {""}, "an empty input name");
    }
    // Only the error is looked at; what the options hold after a refused line is left open.
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QCOMPARE(cli::ParseEncodeArguments(arguments, Here).Error, error);
    }

    // What is given overrides the settings; what is not stays as the settings say.
    void overridesTheSettings()
    {
        // The values are chosen to differ from what the second call asks for, so that a field the
        // options failed to change would show.
        TKonfig settings;
        settings.OutputDir = QStringLiteral("/music/mp3/");
        settings.Bitrate = 160;
        settings.Vbr = 2;
        settings.InfoFrame = true;
        settings.WriteTags = true;
        settings.WriteCover = true;
        settings.ReplayGain = 2;
        settings.Threads = 4;
        settings.ExistAction = 2;
        settings.FileNamePattern = QStringLiteral("{artist}/{title}");
        settings.AddMp3InFolders = true;

        // Only an input is given, so the result should repeat the settings, with the one exception
        // checked at the end of this group.
        const TKonfig same = cli::ApplyOptions(settings, cli::ParseEncodeArguments({"--encode", "a"}, Here).Options);
        QCOMPARE(same.OutputDir, settings.OutputDir);
        QCOMPARE(same.Vbr, 2);
        QCOMPARE(same.Bitrate, 160);
        QCOMPARE(same.ExistAction, 2);
        QCOMPARE(same.FileNamePattern, settings.FileNamePattern);
        QCOMPARE(same.ReplayGain, 2);
        QVERIFY(!same.AddMp3InFolders);  // MP3 files in folders only with --mp3-in-folders

        // Overrides nearly everything at once, including values that are easily mistaken for "not
        // given": ReplayGain off, which is 0, and an empty pattern.
        const TKonfig changed = cli::ApplyOptions(
            settings, cli::ParseEncodeArguments({"--encode", "--beside", "-b", "320", "--no-info-frame", "--no-tags",
                                                 "--no-cover", "--replaygain=off", "-j1", "--exists=overwrite",
                                                 "--pattern=", "--mp3-in-folders", "a"},
                                                Here)
                          .Options);
        QVERIFY(changed.OutputBesideInput);
        QCOMPARE(changed.Bitrate, 320);
        QCOMPARE(changed.Vbr, -1);  // a bit rate asks for constant bit rate
        QVERIFY(!changed.InfoFrame && !changed.WriteTags && !changed.WriteCover);
        QCOMPARE(changed.ReplayGain, 0);
        QCOMPARE(changed.Threads, 1);
        // Overwriting is stored as 0, so this shows that a policy of 0 replaces the 2 of the
        // settings.
        QCOMPARE(changed.ExistAction, 0);
        QCOMPARE(changed.FileNamePattern, QString());
        QVERIFY(changed.AddMp3InFolders);

        // The opposite direction: the settings say beside the input, and -o has to switch that off
        // as well as set the folder, or the folder would have no effect. The quality goes from 2
        // to 5 in the same call.
        settings.OutputBesideInput = true;
        const TKonfig intoFolder =
            cli::ApplyOptions(settings, cli::ParseEncodeArguments({"--encode", "-o", "/o", "-V", "5", "a"}, Here).Options);
        QVERIFY(!intoFolder.OutputBesideInput);
        QCOMPARE(intoFolder.OutputDir, QStringLiteral("/o"));
        QCOMPARE(intoFolder.Vbr, 5);
    }
};

QTEST_GUILESS_MAIN(TstCliOptions)
#include "tst_cli_options.moc"
