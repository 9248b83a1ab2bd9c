#include "batchrun.h"

#include "batchclock.h"
#include "batchcore.h"
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "konfig.h"
#include "messagebox.h"
#include "programtitle.h"
#include "progressops.h"
#include "progresswindow.h"
#include "report.h"
#include "timetext.h"

#include <QFileInfo>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

bool IsEncoding = false;

const QString BatchSizeErrorText = QStringLiteral("Error: Unable to calculate batch progress.");

namespace {

const QString AppTitle = platform::ProgramTitle();

// Runs `cleanup` when the scope is left, also by an exception.
template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F cleanup) : cleanup_(std::move(cleanup)) {}
    ~ScopeExit() { cleanup_(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    F cleanup_;
};

void showMessage(BatchHost &host, const EncodeMessage &message)
{
    platform::MessageBox(host.boxOwner(), message.Text, message.Title, message.Icon, platform::MsgButtons::Ok);
}

ReportOpener &reportOpener()
{
    static ReportOpener opener;
    return opener;
}

// The last run's jobs and report, kept until the report was offered.
struct LastRun {
    std::vector<run::Job> Jobs;
    run::RunReport Report;
};
std::optional<LastRun> &lastRun()
{
    static std::optional<LastRun> last;
    return last;
}

// The window side of one run on the GUI thread: the question "Overwrite ??" (the taskbar
// button flashing meanwhile when the application is minimised), the boxes (or, with
// ErrorsInList, none for a failed file or a warning), the entry shown in the list as its file starts,
// the states handed to the list, the progress window and the abort question, which
// pauses the workers while it is open.
class WindowFrontEnd : public run::FrontEnd {
public:
    explicit WindowFrontEnd(BatchHost &host)
        : host_(host), progress_(host.Progress()), errorsInList_(Konfig.ErrorsInList)
    {
    }
    ~WindowFrontEnd() override { progress_.SetAbortQuestionHandler({}); }

    // The run's core, before it starts.
    void Attach(run::BatchCore &core)
    {
        core_ = &core;
        // The list's index of each job of the run: the entry itself for a run of the whole
        // list, else looked up once by its identity.
        const std::vector<run::Job> &jobs = core.Jobs();
        const std::vector<size_t> &order = core.Order();
        bool whole = order.size() == jobs.size() && int(jobs.size()) == host_.FileCount();
        for (size_t k = 0; whole && k < order.size(); ++k)
            whole = order[k] == k && host_.EntryIdAt(int(k)) == jobs[k].Id;
        indexOf_.assign(jobs.size(), -1);
        for (size_t k = 0; k < jobs.size(); ++k)
            indexOf_[k] = whole ? int(k) : -1;
        if (!whole)
            for (size_t k : order)
                indexOf_[k] = host_.EntryIndexOf(jobs[k].Id);
        progress_.SetAbortQuestionHandler([this](bool asking) {
            if (asking) {
                core_->Pause();
                return;
            }
            if (progress_.IsAbortRequested())
                core_->Stop();
            core_->Resume();
        });
    }

    // The window prepared, the clock started and the batch measured.
    void Prepare(run::BatchCore &core)
    {
        showStatus(QStringLiteral("Preparing..."));
        SetProgress(&progress_, 0, 0);
        progress_.InvalidateProgress();
        host_.ProcessMessages();

        StartTime = CurrentLocalTime();
        const run::InputBytes bytes = core.Prepare();
        BatchTotalBytes = bytes.Total;
        if (bytes.Unmeasured > 0)
            showStatus(BatchSizeErrorText);
    }

    Answer AskOverwrite(const run::Job &, const QString &output) override
    {
        if (host_.IsApplicationMinimised())
            host_.FlashApplication(true);
        const platform::MsgAnswer answer = platform::MessageBox(
            host_.boxOwner(), output + QStringLiteral(" already exists. Overwrite ??"),
            QStringLiteral("Confirmation"), platform::MsgIcon::Question, platform::MsgButtons::YesNo);
        host_.FlashApplication(false);
        switch (answer) {
        case platform::MsgAnswer::Yes:
            return Answer::Yes;
        case platform::MsgAnswer::No:
            return Answer::No;
        default:
            return Answer::Declined;
        }
    }

    // The entry in the list, the batch caption and, for a file that starts alone, the
    // file gauge and the status line; then messages are pumped, so that clicks (the abort
    // among them) are seen before each file.
    void ShowJob(const run::Job &, int position, int count, bool alone) override
    {
        const QString caption = QStringLiteral("%1 of %2").arg(position + 1).arg(count);
        if (alone)
            SetProgress(&progress_, 0, -1);
        const int index = indexOf_[core_->Order()[size_t(position)]];
        if (index >= 0)
            host_.SelectFile(index);
        progress_.SetBatchCaption(caption);
        if (alone)
            showStatus(QStringLiteral("Processing file ") + caption);
        host_.ProcessMessages();
    }

    void JobFailed(const run::Job &, const EncodeMessage &box) override
    {
        if (!errorsInList_)
            showMessage(host_, box);
    }
    // With ErrorsInList a warning goes into the report with its file, without a box.
    void JobWarning(const run::Job &, const EncodeMessage &box) override
    {
        if (!errorsInList_)
            showMessage(host_, box);
    }
    // With ErrorsInList the album frames that could not be written are a warning of each
    // file they were for, in the report.
    void AlbumFramesFailed(const EncodeMessage &box) override
    {
        if (!errorsInList_)
            showMessage(host_, box);
    }

    // The progress window follows the running file that started first; the batch pie and
    // both times cover the bytes of every file.
    void Refresh(const BatchView &view, int64_t done) override
    {
        UpdateTimeLabels(&progress_, done);
        showStatus(view.Status);
        SetProgress(&progress_, view.FilePercent, BatchPercent(done, BatchTotalBytes));
    }

    bool AbortRequested() const override { return progress_.IsAbortRequested(); }

    void StatesChanged(const std::vector<size_t> &jobs) override
    {
        for (size_t k : jobs)
            if (indexOf_[k] >= 0)
                host_.EntryStateChanged(indexOf_[k], core_->Jobs()[k]);
    }

private:
    // The one writer of the status line. A text already shown is not written again, so
    // that what the progress window writes itself ("Aborting, please wait...") stays until
    // the file's status moves on.
    void showStatus(const QString &text)
    {
        if (text == shownStatus_)
            return;
        shownStatus_ = text;
        SetStatus(&progress_, text);
    }

    BatchHost &host_;
    ProgressWindow &progress_;
    const bool errorsInList_;
    run::BatchCore *core_ = nullptr;
    std::vector<int> indexOf_;              // job -> entry index (-1: not in the list)
    QString shownStatus_;
};


// A run of `order` of `jobs` through the progress window, ended by its summary box, whose
// report is kept for RetryWhileAsked.
void RunAndReport(BatchHost &host, std::vector<run::Job> jobs, std::vector<size_t> order)
{
    lastRun().reset();
    ProgressWindow &progress = host.Progress();
    progress.ShowProgress();
    // The window is hidden again however the run ends, so that no stay-on-top progress
    // window is left behind by an error that leaves the run.
    const ScopeExit closeProgress([&progress] { progress.CloseProgress(); });
    progress.SetProgressTop(host.WindowTop() + host.ListBottom());
    host.RunStarting();

    BatchCounts counts;
    bool aborted = false;
    {
        WindowFrontEnd front(host);
        run::BatchCore core(std::move(jobs), std::move(order), RunSettingsFrom(Konfig), front);
        front.Attach(core);
        front.Prepare(core);
        core.EncodeAll();
        counts = core.Counts();
        aborted = core.Aborted();
        // Kept only where a report will be offered.
        if (Konfig.ErrorsInList && reportOpener())
            lastRun() = LastRun{core.Jobs(), run::MakeReport(core)};
    }
    // In box mode an entry's error box stands for the summary.
    if (counts.Error && !Konfig.ErrorsInList)
        return;
    if (host.IsApplicationMinimised())
        host.RestoreApplication();
    platform::MessageBox(host.boxOwner(), SummaryText(counts, aborted), QStringLiteral("Encoding summary"),
                         platform::MsgIcon::Information, platform::MsgButtons::Ok);
}

bool CheckOutputFolder(BatchHost &host)
{
    if (!Konfig.OutputBesideInput && !QFileInfo(Konfig.OutputDir).isDir()) {
        platform::MessageBox(host.boxOwner(), QStringLiteral("Output directory does not exist."),
                             AppTitle, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return false;
    }
    return true;
}

}  // namespace

EncodeConfig EncodeConfigFrom(const TKonfig &konfig)
{
    EncodeConfig config;
    config.Bitrate = konfig.Bitrate;
    config.Private = konfig.Private;
    config.Copyright = konfig.Copyright;
    config.Original = konfig.Original;
    config.Vbr = konfig.Vbr;
    config.InfoFrame = konfig.InfoFrame;
    config.WriteTags = konfig.WriteTags;
    config.WriteCover = konfig.WriteCover;
    config.ReplayGain = konfig.ReplayGain;
    return config;
}

naming::PlaceSettings PlaceSettingsFrom(const TKonfig &konfig)
{
    return naming::PlaceSettings{konfig.OutputDir, konfig.OutputBesideInput, konfig.FileNamePattern};
}

run::RunSettings RunSettingsFrom(const TKonfig &konfig)
{
    run::RunSettings settings;
    settings.Config = EncodeConfigFrom(konfig);
    settings.Place = PlaceSettingsFrom(konfig);
    settings.ExistAction = konfig.ExistAction;
    settings.Workers = BatchEngine::WorkerCount(konfig.Threads);
    settings.AlbumGains = konfig.ReplayGain == 2;
    return settings;
}

int BatchPercent(int64_t doneBytes, int64_t totalBytes)
{
    return Percent(doneBytes, totalBytes);
}

QString SummaryText(const BatchCounts &counts, bool aborted)
{
    QString summary = aborted ? QStringLiteral("Aborted.\r") : QStringLiteral("Done.\r");
    if (counts.Encoded > 0)
        summary += QStringLiteral("%1 files have been encoded successfully.\r").arg(counts.Encoded);
    if (counts.Skipped > 0)
        summary += QStringLiteral("%1 files have been skiped over.\r").arg(counts.Skipped);
    if (counts.Failed > 0)
        summary += QStringLiteral("%1 files could not be encoded.\r").arg(counts.Failed);
    return summary;
}

bool CheckInput(BatchHost &host)
{
    if (host.FileCount() == 0) {
        platform::MessageBox(host.boxOwner(), QStringLiteral("No input files specified."), AppTitle,
                             platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return false;
    }
    return CheckOutputFolder(host);
}

void EnableControls(BatchHost &host, bool enabled)
{
    host.SetPanLeftEnabled(enabled);
    host.SetPanButtonsEnabled(enabled);
}

std::vector<run::Job> JobsOfList(BatchHost &host)
{
    const int n = host.FileCount();
    std::vector<run::Job> jobs(size_t(std::max(0, n)));
    for (int k = 0; k < n; ++k) {
        run::Job &job = jobs[size_t(k)];
        job.Id = host.EntryIdAt(k);
        job.Source.Path = host.FileAt(k);
        job.Source.AddedFrom = host.FolderAt(k);
        job.Source.Kind = host.KindAt(k);
        job.Source.Frames = host.FramesAt(k);
        job.Source.SampleRate = host.SampleRateAt(k);
    }
    return jobs;
}

BatchSize CalcBatchSize(BatchHost &host)
{
    const std::vector<run::Job> jobs = JobsOfList(host);
    std::vector<size_t> order(jobs.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    const run::InputBytes bytes = run::MeasureInputs(jobs, order);
    return BatchSize{bytes.Total, bytes.Unmeasured};
}

void SetReportOpener(ReportOpener opener)
{
    reportOpener() = std::move(opener);
}

void EncodeBatch(BatchHost &host)
{
    std::vector<run::Job> jobs = JobsOfList(host);
    std::vector<size_t> order(jobs.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    RunAndReport(host, std::move(jobs), std::move(order));
}

void EncodeAgain(BatchHost &host, const std::vector<run::Job> &earlier, const std::vector<run::JobId> &ids)
{
    // The earlier run's jobs, as they are now in the list; those not run again only keep
    // their album groups.
    std::vector<run::Job> jobs;
    jobs.reserve(earlier.size());
    for (const run::Job &job : earlier) {
        run::Job again;
        again.Id = job.Id;
        again.Source = job.Source;
        // What a failed file left of its MP3 is written over, so that a run again with
        // the setting "Skip" does not skip it.
        again.OverwriteLeftOutput = job.State == run::JobState::Failed && job.Outcome.OutputWritten;
        jobs.push_back(again);
    }
    std::map<run::JobId, size_t> jobOf;
    for (size_t k = jobs.size(); k-- > 0;)
        jobOf[jobs[k].Id] = k;
    std::vector<size_t> order;
    for (run::JobId id : ids) {
        const auto it = jobOf.find(id);
        if (it != jobOf.end() && host.EntryIndexOf(id) >= 0)
            order.push_back(it->second);
    }
    if (order.empty())
        return;
    RunAndReport(host, std::move(jobs), std::move(order));
}

namespace {

// The run's settings, the encoder library loaded and the input checked; the panels
// disabled and IsEncoding set while `work` runs, restored however it ends.
template <typename Work>
void WithRunSettings(BatchHost &host, bool checkList, Work work)
{
    if (!LoadBladeEnc()) {
        platform::MessageBox(host.boxOwner(), QStringLiteral("Unable to load BLADEENC.DLL."), AppTitle,
                             platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return;
    }
    if (checkList ? !CheckInput(host) : !CheckOutputFolder(host))
        return;
    if (!Konfig.OutputBesideInput && !Konfig.OutputDir.endsWith(QLatin1Char('/')))
        Konfig.OutputDir += QLatin1Char('/');
    EnableControls(host, false);
    const ScopeExit restore([&host] {
        host.SetDefaultCursor();
        IsEncoding = false;
        EnableControls(host, true);
    });
    IsEncoding = true;
    work();
}

// With ErrorsInList, after a run that had failures, skips or entries not reached, its
// report (when the program set an opener); "Encode the failed files again" runs them.
void RetryWhileAsked(BatchHost &host)
{
    for (;;) {
        std::optional<LastRun> last = std::move(lastRun());
        lastRun().reset();
        if (!last || !Konfig.ErrorsInList || !last->Report.Worth() || !reportOpener())
            return;
        if (reportOpener()(host, last->Report) != ReportChoice::EncodeFailedAgain)
            return;
        const std::vector<run::JobId> ids = last->Report.FailedIds();
        WithRunSettings(host, false, [&] { EncodeAgain(host, last->Jobs, ids); });
    }
}

}  // namespace

void BtnEncodeClick(BatchHost &host)
{
    WithRunSettings(host, true, [&host] { EncodeBatch(host); });
    RetryWhileAsked(host);
}
