#include "batchrun.h"

#include "batchclock.h"
#include "bladeenc.h"
#include "encodewave.h"
#include "exceptiontext.h"
#include "file.h"
#include "konfig.h"
#include "messagebox.h"
#include "progresswindow.h"
#include "timetext.h"

#include <QFileInfo>
#include <exception>

bool IsEncoding = false;

namespace {

const QString AppTitle = QStringLiteral("Sorvane MP3");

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

void showEntryError(BatchHost &host, const QString &text)
{
    platform::MessageBox(host.boxOwner(), text, QStringLiteral("Sorvane MP3 - Error"),
                         platform::MsgIcon::Error, platform::MsgButtons::Ok);
}

void showMessage(BatchHost &host, const EncodeMessage &message)
{
    platform::MessageBox(host.boxOwner(), message.Text, message.Title, message.Icon, platform::MsgButtons::Ok);
}

// The encoding core's reports, written into the progress window on this thread, with the
// batch clock advanced and the messages pumped after each chunk.
class WindowSink : public EncodeSink {
public:
    explicit WindowSink(BatchHost &host) : host_(host) {}

    void Status(const QString &text) override { host_.SetStatus(text); }
    void Consumed(int64_t bytes, int filePercent) override
    {
        BatchDoneBytes += bytes;
        host_.SetProgress(filePercent, Percent(BatchDoneBytes, BatchTotalBytes));
        host_.ProcessMessages();
    }
    bool StopRequested() override
    {
        host_.UpdateTimeLabels();
        return host_.AbortRequested();
    }
    void Warning(const EncodeMessage &message) override { showMessage(host_, message); }

private:
    BatchHost &host_;
};

// Encodes one entry; an error is thrown for the entry's guarded part to report. True when
// the file reached its regular end and was not aborted.
bool EncodeFile(BatchHost &host, const QString &input, const QString &output)
{
    WindowSink sink(host);
    const EncodeOutcome outcome = EncodeWave(input, output, EncodeConfigFrom(Konfig), sink);
    if (outcome.Outcome == EncodeOutcome::Error)
        std::rethrow_exception(outcome.Exception);
    if (outcome.Outcome == EncodeOutcome::Failed)
        showMessage(host, outcome.Message);
    return outcome.Outcome == EncodeOutcome::Done;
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

    int encoded = 0;
    int skipped = 0;
    bool error = false;
    const int n = host.FileCount();
    for (int k = 0; k < n; ++k) {
        if (host.AbortRequested())
            continue;
        host.SetProgress(0, -1);
        host.SelectFile(k);
        const QString position = QStringLiteral("%1 of %2").arg(k + 1).arg(n);
        progress.SetBatchCaption(position);
        host.SetStatus(QStringLiteral("Processing file ") + position);
        host.ProcessMessages();

        const QString input = host.FileAt(k);
        const QString output = OutputPath(Konfig.OutputDir, input);
        const auto encode = [&] {
            if (EncodeFile(host, input, output))
                ++encoded;
        };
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
        } catch (const std::exception &e) {
            error = true;
            showEntryError(host, platform::exceptionText(e));
        } catch (...) {
            error = true;
            showEntryError(host, QStringLiteral("Unknown error"));
        }
    }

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
