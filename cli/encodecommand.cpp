/*
 * Carries an encode from the command line through to its exit status. RunEncodeCommand parses the
 * arguments, lays the options over the saved settings, checks the folders, loads the encoder
 * library, turns the inputs into jobs, runs the core and then writes the report and the counts.
 * The order matters: what can stop the run is checked before any encoding, and the library is
 * loaded before collectInputs asks it for its limits. An early stage that fails returns its status
 * at once; refused inputs are only counted and show in the final status.
 */
#include "encodecommand.h"

#include "batchcore.h"
#include "batchrun.h"
#include "bladeencbinding.h"
#include "checkinputfile.h"
#include "commandline.h"
#include "configstore.h"
#include "consolefrontend.h"
#include "encodeoptions.h"
#include "entrytexts.h"
#include "exceptiontext.h"
#include "file.h"
#include "folderscan.h"
#include "inputfit.h"
#include "konfig.h"
#include "report.h"
#include "stopsignals.h"

#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <csignal>
#include <exception>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace cli {
namespace {

const char *const Program = "sorvane-mp3";

// These numbers are the process's exit status, which scripts test, so they must keep their values.
enum Status { AllDone = 0, SomeFailed = 1, CannotStart = 2 };

void printLine(std::FILE *stream, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void complain(const Console &console, const QString &text)
{
    printLine(console.Err, QLatin1String(Program) + QStringLiteral(": ") + text);
}

int usageError(const Console &console, const QString &text)
{
    complain(console, text);
    printLine(console.Err, QStringLiteral("Try '%1 --help' for more information.").arg(QLatin1String(Program)));
    return CannotStart;
}

QString signalName(int signo)
{
    return signo == SIGINT ? QStringLiteral("SIGINT") : signo == SIGTERM ? QStringLiteral("SIGTERM")
                                                                         : QStringLiteral("signal %1").arg(signo);
}

// A folder that a run can write into: none when it can, else why not.
QString unwritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("the output folder %1 does not exist").arg(folder);
    if (!info.isDir())
        return QStringLiteral("the output folder %1 is not a folder").arg(folder);
    // Making a file in a folder takes both the right to write and the right to search it.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("the output folder %1 is not writable").arg(folder);
    return QString();
}

// The inputs as jobs, each checked as the window's add dialog and folder scan check
// them; a refused input is named on standard error with the check's reason.
struct Inputs {
    std::vector<run::Job> Jobs;
    // Inputs that got no job; one or more turns the exit status into SomeFailed.
    int Refused = 0;
};

Inputs collectInputs(const EncodeOptions &options, const Console &console, const StopSignals &stopSignals)
{
    Inputs inputs;
    // The limits come from the library, so it must be loaded before this function is called.
    const EncoderLimits limits = LimitsOfLoadedLibrary();
    const auto refuse = [&](const QString &path, const QString &reason) {
        ++inputs.Refused;
        complain(console, QStringLiteral("%1: %2").arg(path, OneLine(reason)));
    };
    const auto add = [&](const QString &path, const QString &folder, const entrylist::EntryFacts &facts) {
        run::Job job;
        // Taken before the job is added, so the numbers run from 1 in the order of adding.
        job.Id = inputs.Jobs.size() + 1;
        job.Source.Path = path;
        job.Source.AddedFrom = folder;
        job.Source.Kind = facts.Kind;
        job.Source.Frames = facts.Frames;
        job.Source.SampleRate = facts.SampleRate;
        inputs.Jobs.push_back(std::move(job));
    };
    const folderscan::Mp3InFolders mp3 =
        options.Mp3InFolders ? folderscan::Mp3InFolders::Check : folderscan::Mp3InFolders::PassOver;
    // The callback cannot leave Walk by itself; it sets this flag, which Walk was given, when a
    // signal has come. The test at the top of the loop then passes over the remaining inputs.
    std::atomic<bool> stop{false};
    for (const QString &given : options.Inputs) {
        if (stopSignals.Received())
            break;
        // Drops one closing slash, so "/music/" is handled and named as "/music"; the root "/" is
        // kept whole.
        const QString item = given.size() > 1 && given.endsWith(QLatin1Char('/')) ? given.chopped(1) : given;
        if (QFileInfo(item).isDir()) {
            // A folder refused as a whole counts as one refused input, and the next input is
            // tried.
            if (const std::optional<folderscan::Refusal> refused = folderscan::CheckFolder(item)) {
                refuse(item, refused->text());
                continue;
            }
            folderscan::Walk(item, limits, mp3, stop, [&](folderscan::Found &&found) {
                if (stopSignals.Received())
                    stop = true;
                if (found.refused)
                    refuse(found.path, found.refused->text());
                else
                    add(found.path, item, found.facts);
            });
            continue;
        }
        try {
            const InputFileCheck check = CheckInputFile(item, limits);
            if (check.Accepted())
                add(item, QString(), entrylist::FactsOf(check.Info));
            else
                refuse(item, check.WarningText.isEmpty() ? QStringLiteral("The file is too short to be a recording.")
                                                         : check.WarningText);
        } catch (const platform::FileError &error) {
            // An error in one file refuses that file only; the loop goes on with the others.
            refuse(item, error.text());
        } catch (const std::exception &error) {
            refuse(item, platform::exceptionText(error));
        }
    }
    return inputs;
}

QString countsText(const run::RunCounts &counts, int refused, int aborted, int notReached)
{
    QStringList parts;
    // The encoded count is given even at 0, the others only above 0: "0 encoded, 2 failed".
    parts << QStringLiteral("%1 encoded").arg(counts.Encoded);
    if (counts.Skipped > 0)
        parts << QStringLiteral("%1 skipped").arg(counts.Skipped);
    if (counts.Failed > 0)
        parts << QStringLiteral("%1 failed").arg(counts.Failed);
    if (refused > 0)
        parts << QStringLiteral("%1 refused").arg(refused);
    if (aborted > 0)
        parts << QStringLiteral("%1 aborted").arg(aborted);
    if (notReached > 0)
        parts << QStringLiteral("%1 not reached").arg(notReached);
    return parts.join(QStringLiteral(", "));
}

// The report into `path`, or onto standard output for "-"; false, said on standard error,
// when it cannot be written.
bool writeReport(const run::RunReport &report, const QString &path, const Console &console)
{
    const QByteArray text = run::ReportText(report);
    if (path == QLatin1String("-")) {
        // The report's bytes go out as they are, without the local 8-bit conversion that messages
        // get.
        std::fwrite(text.constData(), 1, size_t(text.size()), console.Out);
        return std::fflush(console.Out) == 0;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
    // earlier report at this path as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    complain(console, QStringLiteral("cannot save the report %1: %2").arg(path, file.errorString()));
    return false;
}

}  // namespace

Console ProcessConsole()
{
    Console console;
    console.ErrIsTerminal = ::isatty(STDERR_FILENO) == 1;
    console.InIsTerminal = ::isatty(STDIN_FILENO) == 1;
    winsize size {};
    // A failed call or a width of 0 keeps the default of 80 columns.
    if (console.ErrIsTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        console.Columns = size.ws_col;
    return console;
}

QString EncodeUsageText()
{
    return UsageText();
}

int RunEncodeCommand(const QStringList &arguments, const QString &workingDir, const Console &console)
{
    const ParsedEncode parsed = ParseEncodeArguments(arguments, workingDir);
    if (!parsed.ok())
        return usageError(console, parsed.Error);
    const EncodeOptions &options = parsed.Options;
    // Answered before the settings, folders and library are looked at, so help works even where a
    // run could not start.
    if (options.Help || options.Version) {
        std::fputs((options.Help ? UsageText() : VersionText()).toLocal8Bit().constData(), console.Out);
        std::fflush(console.Out);
        return AllDone;
    }
    // Refused at the start, since piped input would otherwise be read as answers in the middle of
    // the run.
    if (options.Exists == ExistPolicy::Ask && !console.InIsTerminal)
        return usageError(console, QStringLiteral("--exists ask needs a terminal on standard input"));

    QString problem;
    const TKonfig settings = settings::ReadConfigQuietly(settings::CurrentSettingsContext(), &problem);
    // A problem with the settings is told but does not end the command; it goes on with what was
    // read.
    if (!problem.isEmpty())
        complain(console, problem);
    TKonfig konfig = ApplyOptions(settings, options);

    // With outputs beside their inputs the folder is not used, so a missing one does not matter
    // then.
    if (!konfig.OutputBesideInput) {
        const QString why = unwritableFolder(konfig.OutputDir);
        if (!why.isEmpty()) {
            complain(console, why);
            return CannotStart;
        }
        // "/out" becomes "/out/". An empty folder name was refused just above, so it cannot turn
        // into the root here.
        if (!konfig.OutputDir.endsWith(QLatin1Char('/')))
            konfig.OutputDir += QLatin1Char('/');
    }
    // Checked now, so that a long run does not end with a report that has nowhere to go. Standard
    // output ("-") has no folder to check.
    if (options.Report && *options.Report != QLatin1String("-")) {
        const QString folder = QFileInfo(*options.Report).absolutePath();
        if (!QFileInfo(folder).isDir() || ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
            complain(console, QStringLiteral("the report %1 cannot be written into its folder").arg(*options.Report));
            return CannotStart;
        }
    }
    const LibraryLoad load = LoadBladeEnc();
    if (!load) {
        complain(console, QStringLiteral("cannot load the encoder library: %1").arg(OneLine(load.Error)));
        return CannotStart;
    }
    // Puts the combined settings into the global, in memory only, for code that reads it during
    // the run.
    Konfig = konfig;

    ConsoleStyle style;
    style.Terminal = console.ErrIsTerminal;
    style.Quiet = options.Quiet;
    style.Columns = console.Columns;
    ConsoleFrontEnd front(style, console.Err, console.In);
    // Declared after `front`, which its handler refers to, and so destroyed before it.
    StopSignals stopSignals([&front](int) { front.Interrupt(); });
    front.SetSignalled([&stopSignals] { return stopSignals.Received() != 0; });

    Inputs inputs = collectInputs(options, console, stopSignals);
    if (const int signo = stopSignals.Received()) {
        complain(console, QStringLiteral("interrupted by %1 before the run started").arg(signalName(signo)));
        return 128 + signo;
    }
    if (inputs.Jobs.empty()) {
        // Under Quiet an empty result is silent unless an input was refused.
        if (!options.Quiet || inputs.Refused > 0)
            complain(console, QStringLiteral("nothing to encode"));
        return inputs.Refused > 0 ? SomeFailed : AllDone;
    }

    run::RunSettings runSettings = RunSettingsFrom(konfig);
    // ApplyOptions gives "fail" the same ExistAction as "skip"; this flag is what tells them
    // apart.
    runSettings.ExistingFails = options.Exists == ExistPolicy::Fail;
    std::vector<size_t> order(inputs.Jobs.size());
    // Position k holds job k, so the order is that in which the inputs were collected.
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;

    run::RunReport report;
    int aborted = 0, notReached = 0;  // files cut short by an interruption, and never started
    bool brokenOff = false;
    QElapsedTimer clock;
    clock.start();
    try {
        // The jobs are moved into the core, so afterwards only `inputs.Refused` may be read from
        // `inputs`.
        run::BatchCore core(std::move(inputs.Jobs), std::move(order), runSettings, front);
        // The total is not known until Prepare returns, so the front end starts with 0 and gets it
        // next.
        front.Attach(core, 0);
        front.SetTotalBytes(core.Prepare().Total);
        core.EncodeAll();
        // The core ends with this block, so the front end must let go of it here, and the report
        // must be made from it before the block closes.
        front.Finish();
        report = run::MakeReport(core);
        for (const run::Job &job : core.Jobs()) {
            if (job.State != run::JobState::NotReached)
                continue;
            if (job.Outcome.Happened == run::JobOutcome::Aborted)
                ++aborted;
            else
                ++notReached;
        }
    } catch (const std::exception &error) {
        // The core is already destroyed here. Finish does not use it: it clears the progress line,
        // so that the error starts on an empty row, and drops the pointer.
        front.Finish();
        complain(console, platform::exceptionText(error));
        brokenOff = true;
    }
    UnloadBladeEnc();


    bool reportWritten = true;
    // After an exception the report is still an empty one, so it is not written.
    if (options.Report && !brokenOff)
        reportWritten = writeReport(report, *options.Report, console);

    const int signo = stopSignals.Received();
    const QString counts = countsText(report.Counts, inputs.Refused, aborted, notReached);
    // An interruption is told even under Quiet, unlike the closing counts of a normal end.
    if (signo != 0)
        complain(console, QStringLiteral("interrupted by %1: %2").arg(signalName(signo), counts));
    else if (!options.Quiet)
        complain(console, QStringLiteral("%1 in %2").arg(counts, ClockText(clock.elapsed())));
    // A signal outweighs failed files: SIGTERM is 15, so the status is 143 even when a job failed.
    if (signo != 0)
        return 128 + signo;
    // Skipped files are not among these conditions, so a run that only skipped ends with 0.
    if (brokenOff || !reportWritten || report.Counts.Failed > 0 || inputs.Refused > 0)
        return SomeFailed;
    return AllDone;
}

}  // namespace cli
