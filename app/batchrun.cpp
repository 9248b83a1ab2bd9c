#include "batchrun.h"

#include "batchclock.h"
#include "batchengine.h"
#include "bladeenc.h"
#include "encodewave.h"
#include "file.h"
#include "konfig.h"
#include "messagebox.h"
#include "programtitle.h"
#include "progresswindow.h"
#include "timetext.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <exception>

bool IsEncoding = false;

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

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

void showMessage(BatchHost &host, const EncodeMessage &message)
{
    platform::MessageBox(host.boxOwner(), message.Text, message.Title, message.Icon, platform::MsgButtons::Ok);
}

// The GUI thread's side of a run on worker threads: it starts the decided files, waits
// in the event loop for a free worker or the end, takes back each file's outcome (boxes
// and counts), pauses the workers while "Abort encoding ?" is open, and refreshes the
// progress window from the workers' counters a few times a second.
class WorkerRun {
public:
    WorkerRun(BatchHost &host, int workers) : host_(host), engine_(workers)
    {
        engine_.SetWakeUp([this] {
            woken_ = true;
            loop_.quit();
        });
        host_.Progress().SetAbortQuestionHandler([this](bool asking) {
            if (asking) {
                engine_.Pause();
                return;
            }
            if (host_.AbortRequested())
                engine_.Stop();
            engine_.Resume();
        });
        refreshTimer_.setInterval(RefreshMs);
        QObject::connect(&refreshTimer_, &QTimer::timeout, [this] { refresh(); });
        refreshTimer_.start();
    }
    ~WorkerRun() { host_.Progress().SetAbortQuestionHandler({}); }
    WorkerRun(const WorkerRun &) = delete;
    WorkerRun &operator=(const WorkerRun &) = delete;

    int encoded = 0;
    bool error = false;

    bool Idle() const { return engine_.Running() == 0; }
    bool HasFreeWorker() const { return engine_.HasFreeWorker(); }

    void Start(int index, const QString &input, const QString &output)
    {
        // A file that starts alone follows the batch run's own status text.
        if (Idle())
            shownStatus_.clear();
        engine_.Start(BatchJob{index, input, output, EncodeConfigFrom(Konfig)});
    }

    // Handles what the workers handed back until `done` holds, in the event loop
    // meanwhile: boxes, clicks and the refresh timer go on as usual.
    template <typename Pred>
    void WaitUntil(Pred done)
    {
        takeBack();
        while (!done()) {
            if (!woken_)
                loop_.exec();
            woken_ = false;
            takeBack();
        }
    }

private:
    static constexpr int RefreshMs = 66;

    // The progress window follows the running file that started first; the batch pie
    // and both times cover the bytes of every file.
    void refresh()
    {
        BatchDoneBytes = engine_.DoneBytes();
        const BatchView view = engine_.View();
        if (!view.Any)
            return;
        host_.UpdateTimeLabels();
        if (view.Status != shownStatus_) {
            shownStatus_ = view.Status;
            host_.SetStatus(view.Status);
        }
        host_.SetProgress(view.FilePercent, Percent(BatchDoneBytes, BatchTotalBytes));
    }

    void takeBack()
    {
        const std::vector<BatchEvent> events = engine_.TakeEvents();
        if (events.empty())
            return;
        // A finished file is still shown, with its last status, before it is let go.
        refresh();
        for (const BatchEvent &event : events) {
            if (!event.Finished) {
                showMessage(host_, event.Warning);
                continue;
            }
            switch (event.Outcome.Outcome) {
            case EncodeOutcome::Done:
                ++encoded;
                break;
            case EncodeOutcome::Aborted:
                break;
            case EncodeOutcome::Failed:
                showMessage(host_, event.Outcome.Message);
                break;
            case EncodeOutcome::Error:
                error = true;
                showMessage(host_, event.Outcome.Message);
                break;
            }
        }
        engine_.DropFinished();
    }

    BatchHost &host_;
    BatchEngine engine_;
    QEventLoop loop_;
    QTimer refreshTimer_;
    bool woken_ = false;
    QString shownStatus_;
};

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
    return config;
}

QString OutputFileName(const QString &inputPath)
{
    QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0)
        name.truncate(dot);
    return name + QStringLiteral(".mp3");
}

QString OutputPath(const QString &outputDir, const QString &inputPath)
{
    return outputDir + OutputFileName(inputPath);
}

bool CheckInput(BatchHost &host)
{
    if (host.FileCount() == 0) {
        platform::MessageBox(host.boxOwner(), QStringLiteral("No input files specified."), AppTitle,
                             platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return false;
    }
    if (!QFileInfo(Konfig.OutputDir).isDir()) {
        platform::MessageBox(host.boxOwner(), QStringLiteral("Output directory does not exist."),
                             AppTitle, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return false;
    }
    return true;
}

void EnableControls(BatchHost &host, bool enabled)
{
    host.SetPanLeftEnabled(enabled);
    host.SetPanButtonsEnabled(enabled);
}

void CalcBatchSize(BatchHost &host)
{
    BatchTotalBytes = 0;
    BatchDoneBytes = 0;
    const int n = host.FileCount();
    for (int k = 0; k < n; ++k) {
        try {
            platform::File file =
                platform::File::open(host.FileAt(k), platform::Access::Read, platform::Share::DenyNone);
            const int64_t size = file.size();
            file.close();
            BatchTotalBytes += size;
        } catch (...) {
            host.SetStatus(QStringLiteral("Error: Unable to calculate batch progress."));
        }
    }
}

void EncodeBatch(BatchHost &host)
{
    ProgressWindow &progress = host.Progress();
    progress.ShowProgress();
    // The window is hidden again however the run ends, so that no stay-on-top progress
    // window is left behind by an error that leaves the run.
    const ScopeExit closeProgress([&progress] { progress.CloseProgress(); });
    progress.SetProgressTop(host.WindowTop() + host.ListBottom());

    host.SetStatus(QStringLiteral("Preparing..."));
    host.SetProgress(0, 0);
    progress.InvalidateProgress();
    host.ProcessMessages();

    StartTime = CurrentLocalTime();
    CalcBatchSize(host);

    WorkerRun run(host, BatchEngine::WorkerCount(Konfig.Threads));
    int skipped = 0;
    bool &error = run.error;
    const int n = host.FileCount();
    for (int k = 0; k < n; ++k) {
        run.WaitUntil([&] { return host.AbortRequested() || run.HasFreeWorker(); });
        if (host.AbortRequested())
            continue;
        const QString position = QStringLiteral("%1 of %2").arg(k + 1).arg(n);
        // The status line and the file gauge belong to the running file that started
        // first; a file that starts alone takes them over at once.
        const bool first = run.Idle();
        if (first)
            host.SetProgress(0, -1);
        host.SelectFile(k);
        progress.SetBatchCaption(position);
        if (first)
            host.SetStatus(QStringLiteral("Processing file ") + position);
        host.ProcessMessages();

        const QString input = host.FileAt(k);
        const QString output = OutputPath(Konfig.OutputDir, input);
        const auto encode = [&] { run.Start(k, input, output); };
        try {
            if (!fileExists(output)) {
                encode();
            } else {
                switch (Konfig.ExistAction) {
                case 0:
                    encode();
                    break;
                case 1:
                    ++skipped;
                    break;
                case 2: {
                    if (host.IsApplicationMinimised())
                        host.FlashApplication(true);
                    const platform::MsgAnswer answer = platform::MessageBox(
                        host.boxOwner(), output + QStringLiteral(" already exists. Overwrite ??"),
                        QStringLiteral("Confirmation"), platform::MsgIcon::Question,
                        platform::MsgButtons::YesNo);
                    if (answer == platform::MsgAnswer::Yes)
                        encode();
                    else
                        ++skipped;
                    host.FlashApplication(false);
                    break;
                }
                default:
                    break;  // a value the options do not offer: the entry is left alone
                }
            }
        } catch (...) {
            error = true;
            showMessage(host, EntryErrorMessage(std::current_exception()));
        }
    }

    run.WaitUntil([&] { return run.Idle(); });
    const int encoded = run.encoded;

    if (!error) {
        if (host.IsApplicationMinimised())
            host.RestoreApplication();
        QString summary = host.AbortRequested() ? QStringLiteral("Aborted.\r") : QStringLiteral("Done.\r");
        if (encoded > 0)
            summary += QStringLiteral("%1 files have been encoded successfully.\r").arg(encoded);
        if (skipped > 0)
            summary += QStringLiteral("%1 files have been skiped over.\r").arg(skipped);
        platform::MessageBox(host.boxOwner(), summary, QStringLiteral("Encoding summary"),
                             platform::MsgIcon::Information, platform::MsgButtons::Ok);
    }
}

void BtnEncodeClick(BatchHost &host)
{
    if (!LoadBladeEnc()) {
        platform::MessageBox(host.boxOwner(), QStringLiteral("Unable to load BLADEENC.DLL."), AppTitle,
                             platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return;
    }
    if (!CheckInput(host))
        return;
    if (!Konfig.OutputDir.endsWith(QLatin1Char('/')))
        Konfig.OutputDir += QLatin1Char('/');
    EnableControls(host, false);
    const ScopeExit restore([&host] {
        host.SetDefaultCursor();
        IsEncoding = false;
        EnableControls(host, true);
    });
    IsEncoding = true;
    EncodeBatch(host);
}
