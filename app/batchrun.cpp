#include "batchrun.h"

#include "albumgains.h"
#include "replaygainframes.h"
#include "batchclock.h"
#include "batchengine.h"
#include "bladeencbinding.h"
#include "encoderecording.h"
#include "encodertexts.h"
#include "file.h"
#include "audioreader.h"
#include "konfig.h"
#include "messagebox.h"
#include "outputnaming.h"
#include "outputplace.h"
#include "programtitle.h"
#include "progressops.h"
#include "progresswindow.h"
#include "samefile.h"
#include "timetext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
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

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

void showMessage(BatchHost &host, const EncodeMessage &message)
{
    platform::MessageBox(host.boxOwner(), message.Text, message.Title, message.Icon, platform::MsgButtons::Ok);
}

// With more than one worker, files decided ahead wait in the engine's queue, so that a
// worker that finishes a file takes the next one at once instead of waiting for this
// thread, which may be busy painting for a while: deep enough to cover a few dozen
// milliseconds of the shortest files. One file at a time keeps the strict order: an
// entry is shown and messages are pumped before its file starts.
int QueuedFiles(int workers)
{
    return workers > 1 ? 16 * workers : 0;
}

// One batch run on the GUI thread: it decides the entries in list order and hands their
// files to the engine, takes back each file's outcome (boxes and counts), pauses the
// workers while "Abort encoding ?" is open, and keeps the progress window up to date.
//
// An entry is shown in the list, the batch caption and (when no other file runs) the
// status line as its file starts: at once when a worker is free, else when a worker takes
// it from the engine's queue. Only entries that are encoded without a question wait in
// the queue; an entry that is skipped, left or asked about, or whose output leads to its
// own input (refused with a box, its output never opened), is decided when a worker is
// free, as one at a time. An entry whose output is the output of a file not yet finished
// waits for that file, and is then decided as one at a time would decide it; the other
// entries go on meanwhile.
class BatchRun {
public:
    BatchRun(BatchHost &host, int workers)
        : host_(host), progress_(host.Progress()), engine_(workers, QueuedFiles(workers)),
          count_(host.FileCount()), shown_(size_t(std::max(0, count_)), false)
    {
        engine_.SetWakeUp([this] {
            woken_ = true;
            loop_.quit();
        });
        progress_.SetAbortQuestionHandler([this](bool asking) {
            if (asking) {
                engine_.Pause();
                return;
            }
            if (progress_.IsAbortRequested())
                forget(engine_.Stop());
            engine_.Resume();
        });
        refreshTimer_.setInterval(RefreshMs);
        QObject::connect(&refreshTimer_, &QTimer::timeout, [this] { refresh(); });
    }
    ~BatchRun() { progress_.SetAbortQuestionHandler({}); }
    BatchRun(const BatchRun &) = delete;
    BatchRun &operator=(const BatchRun &) = delete;

    // The window prepared, the clock started and the batch measured.
    void Prepare()
    {
        showStatus(QStringLiteral("Preparing..."));
        SetProgress(&progress_, 0, 0);
        progress_.InvalidateProgress();
        host_.ProcessMessages();

        StartTime = CurrentLocalTime();
        prepareAlbums();
        const BatchSize size = CalcBatchSize(host_);
        BatchTotalBytes = size.TotalBytes;
        if (size.Unmeasured > 0)
            showStatus(BatchSizeErrorText);
        sinceRefresh_.start();
        refreshTimer_.start();
    }

    // Decides every entry and waits for every file, or until the user aborts.
    void EncodeAll()
    {
        for (;;) {
            takeBack();
            if (aborted())
                break;
            while (decideOne()) {
                takeBack();
                if (aborted())
                    break;
            }
            if (aborted() || (next_ >= count_ && deferred_.empty()))
                break;
            waitForEvents();
        }
        while (engine_.Running() > 0) {
            waitForEvents();
            takeBack();
        }
    }

    const BatchCounts &Counts() const { return counts_; }
    bool aborted() const { return progress_.IsAbortRequested(); }

private:
    static constexpr int RefreshMs = 66;

    // An entry of the list with its output path and the form in which outputs are
    // compared (OutputKey).
    struct Entry {
        int Index;
        QString Output;
        QString Key;
        QString Folder;  // the output folder below which the entry's folders are made
    };

    // --- album gains ---

    // With album gains asked for, the entries and the folders they were added from: the
    // albums are sorted out as their files end, from the album texts their workers read.
    void prepareAlbums()
    {
        if (Konfig.ReplayGain != 2)
            return;
        std::vector<loudness::AlbumEntry> entries;
        entries.reserve(size_t(count_));
        for (int k = 0; k < count_; ++k)
            entries.push_back({host_.FileAt(k), host_.FolderAt(k)});
        albums_.emplace(std::move(entries));
    }

    // Entry `index` has ended, with its MP3 file measured (`meter`) or not. The albums it
    // finished get their frames in each of their measured files. After an abort no album
    // is finished: files of it may have been cut short.
    void ended(int index, const std::shared_ptr<const loudness::TrackMeter> &meter = nullptr,
               const QString &album = QString())
    {
        if (!albums_ || aborted())
            return;
        const auto path = paths_.find(index);
        const std::vector<loudness::FinishedAlbum> finished =
            albums_->Finish(index, path != paths_.end() ? path->second : QString(), meter, album);
        bool failed = false;
        for (const loudness::FinishedAlbum &done : finished) {
            if (done.Frames.isEmpty())
                continue;
            for (const QString &file : done.Files)
                failed = !WriteReplayGainFrames(file, done.Frames).written() || failed;
        }
        if (failed)
            showMessage(host_, {ReplayGainWarningText(), EncoderErrorTitle(), platform::MsgIcon::Error});
    }

    // --- the progress window ---

    // The one writer of the status line. A text already shown is not written again, so
    // that what the progress window writes itself ("Aborting, please wait...") stays
    // until the file's status moves on.
    void showStatus(const QString &text)
    {
        if (text == shownStatus_)
            return;
        shownStatus_ = text;
        SetStatus(&progress_, text);
    }

    // The progress window follows the running file that started first; the batch pie
    // and both times cover the bytes of every file.
    void refresh()
    {
        sinceRefresh_.start();
        const BatchView view = engine_.View();
        if (!view.Any)
            return;
        const int64_t done = engine_.DoneBytes();
        UpdateTimeLabels(&progress_, done);
        showStatus(view.Status);
        SetProgress(&progress_, view.FilePercent, BatchPercent(done, BatchTotalBytes));
    }

    // The entry in the list, the batch caption and, for a file that starts alone, the
    // file gauge and the status line; then messages are pumped, so that clicks (the
    // abort among them) are seen before each file.
    void showEntry(int index, bool alone)
    {
        shown_[size_t(index)] = true;
        const QString position = QStringLiteral("%1 of %2").arg(index + 1).arg(count_);
        if (alone)
            SetProgress(&progress_, 0, -1);
        host_.SelectFile(index);
        progress_.SetBatchCaption(position);
        if (alone)
            showStatus(QStringLiteral("Processing file ") + position);
        host_.ProcessMessages();
    }

    // --- deciding the entries ---

    // Decides one entry when one can be decided now: a deferred entry whose output is
    // free again, else the next entry of the list. False when none can. Whether the
    // output exists is looked at once for each entry looked at.
    bool decideOne()
    {
        std::set<QString> earlier;  // outputs of the deferred entries before this one
        for (size_t k = 0; k < deferred_.size(); ++k) {
            const Entry entry = deferred_[k];
            if (!earlier.insert(entry.Key).second || inUse_.count(entry.Key) > 0)
                continue;
            // Questions and skips keep to list order: only the first waiting entry may
            // need one.
            const bool withoutAsking = encodesWithoutAsking(entry);
            if ((k > 0 && !withoutAsking) || !decide(entry, withoutAsking))
                continue;
            deferred_.erase(deferred_.begin() + std::ptrdiff_t(k));
            if (--deferredKeys_[entry.Key] == 0)
                deferredKeys_.erase(entry.Key);
            return true;
        }
        if (next_ >= count_)
            return false;
        // Named once, when it is first looked at: the name may take the input's tags.
        if (!nextEntry_) {
            const naming::OutputPlace place = EntryOutputPlace(Konfig, host_.FileAt(next_), host_.FolderAt(next_));
            nextEntry_ = Entry{next_, place.Path, OutputKey(place.Path), place.Folder};
        }
        const Entry entry = *nextEntry_;
        if (inUse_.count(entry.Key) > 0 || deferredKeys_.count(entry.Key) > 0) {
            deferred_.push_back(entry);
            ++deferredKeys_[entry.Key];
            advance();
            return true;
        }
        const bool withoutAsking = encodesWithoutAsking(entry);
        if ((!deferred_.empty() && !withoutAsking) || !decide(entry, withoutAsking))
            return false;
        advance();
        return true;
    }

    // Whether the entry's output leads to its own input (platform::SameFile). Such an
    // entry is refused with a box of its own instead of being handed over, and the
    // file-exists policy is not asked about it.
    bool outputIsInput(const Entry &entry) const
    {
        return platform::SameFile(entry.Output, host_.FileAt(entry.Index));
    }

    // Handed over without a question or a box, as far as can be told now.
    bool encodesWithoutAsking(const Entry &entry) const
    {
        return EncodesWithoutAsking(entry.Output, Konfig.ExistAction) && !outputIsInput(entry);
    }

    void advance()
    {
        ++next_;
        nextEntry_.reset();
    }

    // Decides `entry`; `withoutAsking`: it is encoded without a question. With more than
    // one worker, such an entry is handed over as soon as there is room, to a free worker or
    // the queue; any other entry (and every entry with one worker) is shown and decided
    // when a worker is free, as one at a time. False when it has to wait.
    bool decide(const Entry &entry, bool withoutAsking)
    {
        if (engine_.Workers() == 1 || !withoutAsking) {
            if (!engine_.HasFreeWorker())
                return false;
            showEntry(entry.Index, engine_.Running() == 0);
            try {
                // Looked at again as the entry is decided: nothing opens the output before.
                if (outputIsInput(entry)) {
                    const QString input = host_.FileAt(entry.Index);
                    showMessage(host_, {OutputIsInputText(input), EncoderErrorTitle(), platform::MsgIcon::Error});
                    ended(entry.Index);
                    return true;
                }
                switch (DecideEntry(host_, entry.Output, Konfig.ExistAction).What) {
                case EntryDecision::Encode:
                    handOver(entry);
                    break;
                case EntryDecision::Skip:
                    ++counts_.Skipped;
                    ended(entry.Index);
                    break;
                case EntryDecision::Leave:
                    ended(entry.Index);
                    break;
                }
            } catch (...) {
                counts_.Error = true;
                showMessage(host_, EntryErrorMessage(std::current_exception()));
                ended(entry.Index);
            }
            return true;
        }
        if (!engine_.HasRoom())
            return false;
        // Handed over first: a free worker starts on it while it is shown; a busy one
        // takes it from the queue, and it is shown then.
        const bool freeWorker = engine_.HasFreeWorker();
        const bool alone = engine_.Running() == 0;
        try {
            handOver(entry);
        } catch (...) {
            counts_.Error = true;
            showMessage(host_, EntryErrorMessage(std::current_exception()));
            ended(entry.Index);
            return true;
        }
        if (freeWorker)
            showEntry(entry.Index, alone);
        return true;
    }

    // The output's folders are made as the entry starts; a folder that cannot be made is
    // this entry's error.
    void handOver(const Entry &entry)
    {
        MakeOutputFolders(naming::OutputPlace{entry.Folder, entry.Output});
        engine_.Start(BatchJob{entry.Index, host_.FileAt(entry.Index), entry.Output, EncodeConfigFrom(Konfig)});
        ++inUse_[entry.Key];
        outputs_[entry.Index] = entry.Key;
        paths_[entry.Index] = entry.Output;
    }

    // Files dropped from the queue by an abort: their outputs are free again.
    void forget(const std::vector<int> &dropped)
    {
        for (int index : dropped)
            release(index);
    }

    void release(int index)
    {
        const auto it = outputs_.find(index);
        if (it == outputs_.end())
            return;
        const auto use = inUse_.find(it->second);
        if (use != inUse_.end() && --use->second == 0)
            inUse_.erase(use);
        outputs_.erase(it);
    }

    // --- what the workers hand back ---

    void waitForEvents()
    {
        if (!woken_)
            loop_.exec();
        woken_ = false;
    }

    void takeBack()
    {
        const std::vector<BatchEvent> events = engine_.TakeEvents();
        if (events.empty())
            return;
        // A finished file is still shown, with its last status, before it is let go: at
        // once when no other file runs on, else at the refresh's pace.
        const int finished = finishes(events);
        const bool lastFinish = finished > 0 && finished >= engine_.Running();
        if (finished > 0 && (lastFinish || sinceRefresh_.hasExpired(RefreshMs)))
            refresh();
        bool shownSince = false;
        for (const BatchEvent &event : events) {
            switch (event.What) {
            case BatchEvent::Started:
                // Files start in the order they were handed over: with none started
                // before it still running, this one runs alone.
                if (!shown_[size_t(event.Index)]) {
                    showEntry(event.Index, started_ == 0);
                    shownSince = true;
                }
                ++started_;
                break;
            case BatchEvent::Warning:
                showMessage(host_, event.Message);
                break;
            case BatchEvent::Finished:
                --started_;
                release(event.Index);
                count(event.Outcome);
                ended(event.Index, event.Outcome.Loudness, event.Outcome.AlbumText);
                break;
            }
        }
        // A file that started and ended among these events: the window ends on its last
        // status rather than on its "Processing file" line.
        if (lastFinish && shownSince)
            refresh();
        engine_.DropFinished();
    }

    static int finishes(const std::vector<BatchEvent> &events)
    {
        int finished = 0;
        for (const BatchEvent &event : events)
            if (event.What == BatchEvent::Finished)
                ++finished;
        return finished;
    }

    void count(const EncodeOutcome &outcome)
    {
        switch (outcome.Outcome) {
        case EncodeOutcome::Done:
            ++counts_.Encoded;
            break;
        case EncodeOutcome::Aborted:
            break;
        case EncodeOutcome::Failed:
            showMessage(host_, outcome.Message);
            break;
        case EncodeOutcome::Error:
            counts_.Error = true;
            showMessage(host_, outcome.Message);
            break;
        }
    }

    BatchHost &host_;
    ProgressWindow &progress_;
    BatchEngine engine_;
    const int count_;
    BatchCounts counts_;

    int next_ = 0;                    // the next entry of the list not yet looked at
    std::optional<Entry> nextEntry_;  // its record, once it was looked at
    std::deque<Entry> deferred_;      // waiting for an output, in list order
    std::map<QString, int> deferredKeys_;  // their outputs' keys, with how many wait for each
    std::map<QString, int> inUse_;    // output keys of the files handed over, not finished
    std::map<int, QString> outputs_;  // entry -> its key in inUse_
    std::map<int, QString> paths_;    // entry handed over -> its MP3 file
    std::optional<loudness::AlbumGains> albums_;  // with album gains asked for
    std::vector<bool> shown_;         // entries shown in the list
    int started_ = 0;                 // files started and not finished, as the events tell

    QString shownStatus_;
    QEventLoop loop_;
    QTimer refreshTimer_;
    QElapsedTimer sinceRefresh_;
    bool woken_ = false;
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
    config.WriteTags = konfig.WriteTags;
    config.WriteCover = konfig.WriteCover;
    config.ReplayGain = konfig.ReplayGain;
    return config;
}

naming::PlaceSettings PlaceSettingsFrom(const TKonfig &konfig)
{
    return naming::PlaceSettings{konfig.OutputDir, konfig.OutputBesideInput, konfig.FileNamePattern};
}

naming::OutputPlace EntryOutputPlace(const TKonfig &konfig, const QString &inputPath, const QString &addedFrom)
{
    const naming::PlaceSettings settings = PlaceSettingsFrom(konfig);
    const InputTags tags = naming::PatternReadsTags(settings.Pattern) ? audio::ReadInputTags(inputPath) : InputTags();
    return naming::PlaceOutput(settings, inputPath, addedFrom, tags);
}

void MakeOutputFolders(const naming::OutputPlace &place)
{
    for (const QString &folder : naming::FoldersBelowOutputFolder(place)) {
        if (!QFileInfo(folder).isDir() && ::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST || !QFileInfo(folder).isDir()) {  // else made by another meanwhile
                throw platform::FileError(folder, QStringLiteral("Cannot create folder"),
                                          QString::fromLocal8Bit(std::strerror(error)));
            }
        }
    }
}

QString OutputKey(const QString &outputPath)
{
    return QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
}

bool EncodesWithoutAsking(const QString &output, int32_t existAction)
{
    return existAction == 0 || !fileExists(output);
}

EntryDecision DecideEntry(BatchHost &host, const QString &output, int32_t existAction)
{
    if (!fileExists(output))
        return {EntryDecision::Encode};
    switch (existAction) {
    case 0:
        return {EntryDecision::Encode};
    case 1:
        return {EntryDecision::Skip};
    case 2: {
        if (host.IsApplicationMinimised())
            host.FlashApplication(true);
        const platform::MsgAnswer answer = platform::MessageBox(
            host.boxOwner(), output + QStringLiteral(" already exists. Overwrite ??"),
            QStringLiteral("Confirmation"), platform::MsgIcon::Question, platform::MsgButtons::YesNo);
        host.FlashApplication(false);
        return {answer == platform::MsgAnswer::Yes ? EntryDecision::Encode : EntryDecision::Skip};
    }
    default:
        return {EntryDecision::Leave};
    }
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
    return summary;
}

bool CheckInput(BatchHost &host)
{
    if (host.FileCount() == 0) {
        platform::MessageBox(host.boxOwner(), QStringLiteral("No input files specified."), AppTitle,
                             platform::MsgIcon::Warning, platform::MsgButtons::Ok);
        return false;
    }
    if (!Konfig.OutputBesideInput && !QFileInfo(Konfig.OutputDir).isDir()) {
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

BatchSize CalcBatchSize(BatchHost &host)
{
    BatchSize size;
    const int n = host.FileCount();
    for (int k = 0; k < n; ++k) {
        try {
            platform::File file =
                platform::File::open(host.FileAt(k), platform::Access::Read, platform::Share::DenyNone);
            const int64_t bytes = file.size();
            file.close();
            size.TotalBytes += bytes;
        } catch (...) {
            ++size.Unmeasured;
        }
    }
    return size;
}

void EncodeBatch(BatchHost &host)
{
    ProgressWindow &progress = host.Progress();
    progress.ShowProgress();
    // The window is hidden again however the run ends, so that no stay-on-top progress
    // window is left behind by an error that leaves the run.
    const ScopeExit closeProgress([&progress] { progress.CloseProgress(); });
    progress.SetProgressTop(host.WindowTop() + host.ListBottom());

    BatchCounts counts;
    bool aborted = false;
    {
        BatchRun run(host, BatchEngine::WorkerCount(Konfig.Threads));
        run.Prepare();
        run.EncodeAll();
        counts = run.Counts();
        aborted = run.aborted();
    }
    if (counts.Error)
        return;
    if (host.IsApplicationMinimised())
        host.RestoreApplication();
    platform::MessageBox(host.boxOwner(), SummaryText(counts, aborted), QStringLiteral("Encoding summary"),
                         platform::MsgIcon::Information, platform::MsgButtons::Ok);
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
    if (!Konfig.OutputBesideInput && !Konfig.OutputDir.endsWith(QLatin1Char('/')))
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
