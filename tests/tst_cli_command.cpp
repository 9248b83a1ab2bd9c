// `sorvane-mp3 --encode` run in this process, as the program's main runs it, through the
// real encoder library: its exit status and what it prints on standard error and standard
// output, by table (all done, one failed, one refused, nothing to do, a usage error, the
// library missing, the output folder missing, an existing output with each policy); an
// interruption by SIGINT and by SIGTERM while files are encoded; the settings read and
// never written.
#include "bladeencbinding.h"
#include "encodecommand.h"
#include "spawnprocess.h"
#include "testencoder/wavefixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdio>

namespace {

// What one run of the command leaves behind. Status starts at -1, so a Result that was never
// filled in cannot pass for a successful run with status 0.
struct Result {
    int Status = -1;
    QString Out;
    // Blank lines are dropped when the text is split, so sizes and positions in this list count
    // only lines that hold text.
    QStringList Err;  // its lines
};

// Reads a stream from its start to its end and closes it, so the caller must not touch the file
// afterwards. The command leaves the position at the end of what it wrote; without the rewind the
// loop would find nothing to read.
QString readAll(std::FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    size_t n = 0;
    // Collects the bytes in pieces until fread returns 0: 5000 bytes arrive as 4096, then 904.
    // Decoding waits until all are there, so a character of several bytes that straddles two
    // pieces is not broken.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, int(n));
    std::fclose(file);
    return QString::fromLocal8Bit(bytes);
}

}  // namespace

class TstCliCommand : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test. The settings are looked up under XDG_CONFIG_HOME, so
    // pointing it at a temporary folder keeps the user's own settings from changing the results,
    // and settingsReadOnly can put its own file there.
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    // Qt Test calls this before each row of a table as well as before each plain test, so every
    // run begins with an empty in/ and out/. Replacing the pointer deletes the folder of the row
    // before.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("in")) && QDir(dir_->path()).mkpath(QStringLiteral("out")));
    }
    // Runs after each row, a failed one too. The library path is set for the whole process, so
    // without this the path from the "library missing" row would still hold in the rows after it.
    void cleanup() { SetBladeEncLibraryPath(QString()); }

    // In the lines, IN and OUT stand for the two folders of the row; in the options only OUT is
    // replaced. LIBRARY-MISSING is no option of the program but a mark that exitStatus() takes out
    // and acts on. The wanted lines are beginnings, looked for in any order.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("inputs");      // names under in/, "cut.flac", "junk.wav", "empty/"
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("existing");    // outputs there before the run
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");       // each must begin one line of standard error
        QTest::addColumn<QStringList>("written");     // outputs the run must have made

        // The summary is matched only up to "0:0", which leaves the last digit of the time free,
        // as it differs from run to run.
        QTest::newRow("all done") << QStringList{"a.wav", "b.wav"} << QStringList() << QStringList() << 0
                                  << QStringList{"done: IN/a.wav -> OUT/a.mp3", "done: IN/b.wav -> OUT/b.mp3",
                                                 "sorvane-mp3: 2 encoded in 0:0"}
                                  << QStringList{"a.mp3", "b.mp3"};
        QTest::newRow("one failed") << QStringList{"cut.flac", "b.wav"} << QStringList() << QStringList() << 1
                                    << QStringList{"failed: IN/cut.flac -> OUT/cut.mp3: The samples end early",
                                                   "done: IN/b.wav", "sorvane-mp3: 1 encoded, 1 failed in"}
                                    << QStringList{"b.mp3"};
        QTest::newRow("one refused") << QStringList{"junk.wav", "b.wav"} << QStringList() << QStringList() << 1
                                     << QStringList{"sorvane-mp3: IN/junk.wav: Invalid wave file.", "done: IN/b.wav",
                                                    "sorvane-mp3: 1 encoded, 1 refused in"}
                                     << QStringList{"b.mp3"};
        QTest::newRow("a missing input refused") << QStringList{"gone.wav", "b.wav"} << QStringList() << QStringList()
                                                 << 1 << QStringList{"sorvane-mp3: IN/gone.wav: Cannot open file", "done:"}
                                                 << QStringList{"b.mp3"};
        QTest::newRow("nothing to do") << QStringList{"empty/"} << QStringList() << QStringList() << 0
                                       << QStringList{"sorvane-mp3: nothing to encode"} << QStringList();
        // 100 is a whole number but not a bit rate on offer. exitStatus() takes its own -b out for
        // this row, so this is the only rate the command sees.
        QTest::newRow("usage error") << QStringList{"a.wav"} << QStringList{"--bitrate", "100"} << QStringList() << 2
                                     << QStringList{"sorvane-mp3: invalid value '100' for --bitrate",
                                                    "Try 'sorvane-mp3 --help' for more information."}
                                     << QStringList();
        // Standard input is a temporary file in runCommand(), not a terminal, so the question
        // could not be answered. The run is refused before any file is encoded, even though no
        // output exists yet that would need the question.
        QTest::newRow("ask without a terminal") << QStringList{"a.wav"} << QStringList{"--exists", "ask"}
                                                << QStringList() << 2
                                                << QStringList{"sorvane-mp3: --exists ask needs a terminal"}
                                                << QStringList();
        QTest::newRow("library missing") << QStringList{"a.wav"} << QStringList{"LIBRARY-MISSING"} << QStringList()
                                         << 2 << QStringList{"sorvane-mp3: cannot load the encoder library:"}
                                         << QStringList();
        // The row brings its own -o, so exitStatus() does not add the usual one. The folder out/
        // exists, but gone/ inside it does not.
        QTest::newRow("output folder missing") << QStringList{"a.wav"} << QStringList{"-o", "OUT/gone"}
                                               << QStringList() << 2
                                               << QStringList{"sorvane-mp3: the output folder OUT/gone does not exist"}
                                               << QStringList();
        // a.mp3 is listed as existing but not as written, which makes exitStatus() check that its
        // old content is still there. A skipped file leaves the status at 0, whereas with "fail"
        // in the next row the same situation gives 1.
        QTest::newRow("exists, skip") << QStringList{"a.wav", "b.wav"} << QStringList{"--exists", "skip"}
                                      << QStringList{"a.mp3"} << 0
                                      << QStringList{"skipped: IN/a.wav -> OUT/a.mp3: The output file exists.",
                                                     "done: IN/b.wav", "sorvane-mp3: 1 encoded, 1 skipped in"}
                                      << QStringList{"b.mp3"};
        QTest::newRow("exists, fail") << QStringList{"a.wav", "b.wav"} << QStringList{"--exists", "fail"}
                                      << QStringList{"a.mp3"} << 1
                                      << QStringList{"failed: IN/a.wav -> OUT/a.mp3: OUT/a.mp3 already exists.",
                                                     "done: IN/b.wav", "sorvane-mp3: 1 encoded, 1 failed in"}
                                      << QStringList{"b.mp3"};
        // a.mp3 is both existing and written here, so the size check at the end shows that the old
        // five bytes were replaced.
        QTest::newRow("exists, overwrite") << QStringList{"a.wav"} << QStringList{"--exists=overwrite"}
                                           << QStringList{"a.mp3"} << 0 << QStringList{"done: IN/a.wav"}
                                           << QStringList{"a.mp3"};
        QTest::newRow("quiet: failures only") << QStringList{"cut.flac", "b.wav"} << QStringList{"-q"}
                                              << QStringList() << 1 << QStringList{"failed: IN/cut.flac"}
                                              << QStringList{"b.mp3"};
    }
    // Builds the command line from the row, runs it, then checks the status, the printed lines and
    // the files in out/. The inputs are made here and not in the table, because the table is
    // filled before the row's folder exists.
    void exitStatus()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, options);
        QFETCH(QStringList, existing);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, written);
        const QString in = dir_->filePath(QStringLiteral("in"));
        const QString out = dir_->filePath(QStringLiteral("out"));
        for (const QString &name : existing)
            QVERIFY(wavefixture::writeFile(out + QLatin1Char('/') + name, "older"));
        // The fixed rate makes the size of an output predictable: one second at 128 kbit/s is
        // about 16000 bytes, well above the 1000 asked for below.
        QStringList arguments{QStringLiteral("--encode"), QStringLiteral("-b"), QStringLiteral("128")};
        if (!options.contains(QStringLiteral("-o")))
            arguments << QStringLiteral("-o") << out;
        for (const QString &option : options) {
            if (option == QLatin1String("LIBRARY-MISSING"))
                SetBladeEncLibraryPath(dir_->filePath(QStringLiteral("no-such-library.so")));
            else
                arguments << QString(option).replace(QLatin1String("OUT"), out);
        }
        // Leaves the row's --bitrate as the only rate. The value goes first, while -b is still
        // there to find it by: "-b 128 -o DIR --bitrate 100" becomes "-o DIR --bitrate 100".
        if (options.contains(QStringLiteral("--bitrate")))
            arguments.removeAt(arguments.indexOf(QStringLiteral("-b")) + 1), arguments.removeOne(QStringLiteral("-b"));
        // The path is passed on even when makeInput() makes no file for the name, which is how
        // gone.wav reaches the command as a missing input.
        for (const QString &name : inputs)
            arguments << makeInput(name);

        const Result result = runCommand(arguments);
        QCOMPARE(result.Status, status);
        QVERIFY2(result.Out.isEmpty(), qPrintable(result.Out));
        // Files end in any order with several workers; the counts come last.
        for (const QString &wanted : lines) {
            // The replacement heeds case, so words of the messages such as "Invalid" or "in" are
            // left alone.
            const QString expanded = QString(wanted).replace(QLatin1String("IN"), in).replace(QLatin1String("OUT"), out);
            int at = 0;
            // Stops at the first line that begins with the wanted text; if there is none, the
            // index ends equal to the size, and the check below prints all the lines.
            while (at < result.Err.size() && !result.Err.at(at).startsWith(expanded))
                ++at;
            QVERIFY2(at < result.Err.size(),
                     qPrintable(QStringLiteral("no line \"%1\" in:\n%2").arg(expanded, result.Err.join('\n'))));
            // Only the summary with the counts has to be the last line. "nothing to encode" does
            // not contain " encoded" and so is not held to a place.
            if (wanted.startsWith(QLatin1String("sorvane-mp3: ")) && wanted.contains(QLatin1String(" encoded")))
                QCOMPARE(at, result.Err.size() - 1);
        }
        // One comparison covers two cases: the size of a missing file is 0, and a file still
        // holding "older" has 5 bytes.
        for (const QString &name : written)
            QVERIFY2(QFileInfo(out + QLatin1Char('/') + name).size() > 1000, qPrintable(name));
        for (const QString &name : existing)
            if (!written.contains(name))
                QCOMPARE(wavefixture::readFile(out + QLatin1Char('/') + name), QByteArray("older"));
        // Status 2 means that the run was refused as a whole, so out/ must hold no more files than
        // were put there before it.
        if (status == 2)
            QCOMPARE(QDir(out).entryList(QDir::Files).size(), existing.size());
    }

    // The report: on standard output with "-", the window's text with a line per input.
    void reportOnStandardOutput()
    {
        // One input that can be encoded and one that is refused, which is why the status is 1
        // although the only file that was started is done.
        const Result result = runCommand({QStringLiteral("--encode"), QStringLiteral("-q"), QStringLiteral("--report"),
                                          QStringLiteral("-"), QStringLiteral("-o"), dir_->filePath(QStringLiteral("out")),
                                          makeInput(QStringLiteral("a.wav")), makeInput(QStringLiteral("junk.wav"))});
        QCOMPARE(result.Status, 1);
        const QStringList lines = result.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The heading and a.wav; the refused junk.wav gets no line in the report and is named on
        // standard error only.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QStringLiteral("File\tState\tReason\tOutput file\tTime (s)"));
        // The two tabs after "Done" enclose an empty reason.
        QVERIFY2(lines.at(1).startsWith(makeInput(QStringLiteral("a.wav")) + QStringLiteral("\tDone\t\t")),
                 qPrintable(lines.at(1)));
        QCOMPARE(result.Err.size(), 1);  // quiet: only the refused input
    }

    // A signal while a file is encoded: it ends as an abort ends it, the others are not
    // reached, the report and the last line say so, and the status is 128
    // and the signal's number.
    void interrupted_data()
    {
        // The numbers come from the system's constants. On Linux SIGINT is 2 and SIGTERM is 15, so
        // the expected statuses are 130 and 143.
        QTest::addColumn<int>("signo");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGINT") << SIGINT << QStringLiteral("SIGINT");
        QTest::newRow("SIGTERM") << SIGTERM << QStringLiteral("SIGTERM");
    }
    void interrupted()
    {
        QFETCH(int, signo);
        QFETCH(QString, name);
        // With a single worker the files are taken one after another, so exactly one is running
        // when the signal comes and the other three have not been started.
        QStringList arguments{QStringLiteral("--encode"), QStringLiteral("-j1"), QStringLiteral("--report"),
                              dir_->filePath(QStringLiteral("report.txt")), QStringLiteral("-o"),
                              dir_->filePath(QStringLiteral("out"))};
        // Thirty seconds of sound each, so that the first file is still being encoded when the
        // timer next looks at it.
        for (int k = 0; k < 4; ++k)
            arguments << makeInput(QStringLiteral("long%1.wav").arg(k), 30);
        // The signal once the first file is being encoded: its MP3 has begun.
        QTimer poll;
        const QString first = dir_->filePath(QStringLiteral("out/long0.mp3"));
        // The timer has to be set up before runCommand(), which returns only when the run is over;
        // it fires while the command handles events in this thread. By the time the output has
        // grown, the command's own handler must be in place, or the signal would end the test
        // program. Stopping the timer first makes sure the signal is raised once.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QFileInfo(first).size() > 0) {
                poll.stop();
                std::raise(signo);
            }
        });
        poll.start(10);
        const Result result = runCommand(arguments);
        QCOMPARE(result.Status, 128 + signo);
        QVERIFY2(result.Err.last().startsWith(QStringLiteral("sorvane-mp3: interrupted by %1: 0 encoded").arg(name)),
                 qPrintable(result.Err.join('\n')));
        // The file that was running ends as an abort ends it.
        QVERIFY2(result.Err.last().contains(QStringLiteral("1 aborted, 3 not reached")), qPrintable(result.Err.join('\n')));
        // Here the whole line is compared, not its beginning. makeInputPath() gives the name
        // without writing the long file again.
        QVERIFY(result.Err.contains(QStringLiteral("aborted: %1 -> %2").arg(makeInputPath(QStringLiteral("long0.wav")),
                                                                            dir_->filePath(QStringLiteral("out/long0.mp3")))));
        QFile report(dir_->filePath(QStringLiteral("report.txt")));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        // The aborted file is counted too: its state is also "Not reached", and only the reason
        // "Aborted." sets it apart from the other three.
        QCOMPARE(text.count(QStringLiteral("\tNot reached\t")), 4);
        QVERIFY(text.contains(QStringLiteral("long0.wav\tNot reached\tAborted.\t")));
        for (int k = 1; k < 4; ++k)
            QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("out/long%1.mp3").arg(k))));
        // The handlers are the system's again.
        struct sigaction now {};
        // With a null new action, sigaction only reports the handler in force and changes nothing.
        sigaction(signo, nullptr, &now);
        QVERIFY(now.sa_handler == SIG_DFL);
    }

    // The settings give the defaults and are never written: a missing file stays missing,
    // a broken one is named and left as it is.
    void settingsReadOnly()
    {
        const QString out = dir_->filePath(QStringLiteral("out"));
        const QString input = makeInput(QStringLiteral("a.wav"));
        // Takes away the whole settings folder, so the first run finds none and would have to
        // create it in order to write anything.
        QDir(config_.path()).removeRecursively();
        Result result = runCommand({QStringLiteral("--encode"), QStringLiteral("-o"), out, input});
        QCOMPARE(result.Status, 0);
        QVERIFY(!QFileInfo::exists(config_.path()));

        // The settings file as the window writes it, with a value of the wrong type.
        const QString folder = config_.path() + QStringLiteral("/Tavrix-Software");
        QVERIFY(QDir().mkpath(folder));
        const QString store = folder + QStringLiteral("/Sorvane MP3.reg");
        const QByteArray broken = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tavrix-Software\\Sorvane MP3]\n"
                                  "\"Version\"=\"1.0\"\n\"Bitrate\"=\"fast\"\n";
        QVERIFY(wavefixture::writeFile(store, broken));
        // Hidden files are listed as well, so a lock or temporary file left beside the settings
        // would show up in the comparison at the end.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // The first run has already made a.mp3 in the same folder, so this one has to be allowed
        // to replace it. Settings that cannot be read are reported, but the run still ends with 0.
        result = runCommand({QStringLiteral("--encode"), QStringLiteral("--exists=overwrite"), QStringLiteral("-o"),
                             out, input});
        QCOMPARE(result.Status, 0);
        QVERIFY2(result.Err.first().startsWith(QStringLiteral("sorvane-mp3: the settings cannot be read")),
                 qPrintable(result.Err.join('\n')));
        QCOMPARE(wavefixture::readFile(store), broken);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    }

private:
    // An input under in/: a WAVE of 1 s (or `seconds`), a FLAC cut in half, a file that
    // is no recording, an empty folder; a name of something else is not made.
    QString makeInput(const QString &name, int seconds = 1)
    {
        const QString path = dir_->filePath(QStringLiteral("in/") + name);
        // Half of a three-second recording: the beginning is intact, so the file is accepted as an
        // input and fails only while it is being encoded. That separates "failed" from "refused",
        // which junk.wav stands for. The sox program is needed for this.
        if (name == QLatin1String("cut.flac")) {
            if (spawn::run(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "3",
                                                   "pinknoise", "gain", "-10"})
                != 0)
                return QString();
            // Opened for reading and writing because opening for writing alone would empty the
            // file before it could be halved.
            QFile whole(path);
            if (!whole.open(QIODevice::ReadWrite) || !whole.resize(whole.size() / 2))
                return QString();
        } else if (name == QLatin1String("junk.wav")) {
            wavefixture::writeFile(path, QByteArray(200, 'x'));
        } else if (name.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
        } else if (name.endsWith(QLatin1String(".wav")) && !name.startsWith(QLatin1String("gone"))) {
            // The sample count grows with the length: 44100 for one second, 1323000 for thirty.
            wavefixture::writeFile(path, wavefixture::plainWave({}, wavefixture::sinePcm(2, 44100, 44100 * seconds)));
        }
        return path;
    }

    QString makeInputPath(const QString &name) const { return dir_->filePath(QStringLiteral("in/") + name); }

    // Runs the command in this process, with temporary files in place of the three standard
    // streams. Out and Err are closed by readAll(), so only In is left to close here. In is empty,
    // so anything that reads it meets its end at once.
    Result runCommand(const QStringList &arguments)
    {
        cli::Console console;
        console.Out = std::tmpfile();
        console.Err = std::tmpfile();
        console.In = std::tmpfile();
        Result result;
        result.Status = cli::RunEncodeCommand(arguments, dir_->path(), console);
        result.Out = readAll(console.Out);
        result.Err = readAll(console.Err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        std::fclose(console.In);
        return result;
    }

    // Lives as long as the test object, because the environment variable that names it is set only
    // once.
    QTemporaryDir config_;
    // Null until the first init(), so initTestCase() cannot use it.
    std::unique_ptr<QTemporaryDir> dir_;
};

// No window is needed, but an application object is: the timer in interrupted() depends on its
// event handling.
QTEST_GUILESS_MAIN(TstCliCommand)
#include "tst_cli_command.moc"
