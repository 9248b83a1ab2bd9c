#include "batchcore.h"

#include "albumgains.h"
#include "encodertexts.h"
#include "file.h"
#include "namer.h"
#include "planning.h"
#include "replaygainframes.h"
#include "samefile.h"

#include <QFileInfo>
#include <algorithm>

namespace run {

namespace {

// With more than one worker, files decided ahead wait in the engine's queue, so that a
// worker that finishes a file takes the next one at once instead of waiting for the run's
// thread, which may be busy painting for a while: deep enough to cover a few dozen
// milliseconds of the shortest files. One file at a time keeps the strict order: a job is
// shown and messages are pumped before its file starts.
int QueuedFiles(int workers)
{
    return workers > 1 ? 16 * workers : 0;
}

std::vector<size_t> EveryJob(size_t count, std::vector<size_t> order)
{
    if (!order.empty())
        return order;
    order.resize(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = k;
    return order;
}

std::vector<Namer::Input> NamerInputs(const std::vector<Job> &jobs, const std::vector<size_t> &order)
{
    std::vector<Namer::Input> inputs;
    inputs.reserve(order.size());
    for (size_t job : order)
        inputs.push_back({jobs[job].Source.Path, jobs[job].Source.AddedFrom});
    return inputs;
}

}  // namespace

QString ReasonBesideItsFile(const QString &reason, const QString &input)
{
    QString text = reason;
    const QString prefix = input + QLatin1Char(':');
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

QString StateText(JobState state)
{
    switch (state) {
    case JobState::Waiting:
        return QStringLiteral("Waiting");
    case JobState::Encoding:
        return QStringLiteral("Encoding");
    case JobState::Done:
        return QStringLiteral("Done");
    case JobState::Skipped:
        return QStringLiteral("Skipped");
    case JobState::Failed:
        return QStringLiteral("Failed");
    case JobState::NotReached:
        return QStringLiteral("Not reached");
    }
    return QString();
}

InputBytes MeasureInputs(const std::vector<Job> &jobs, const std::vector<size_t> &order)
{
    InputBytes bytes;
    for (size_t job : order) {
        try {
            platform::File file =
                platform::File::open(jobs[job].Source.Path, platform::Access::Read, platform::Share::DenyNone);
            const int64_t size = file.size();
            file.close();
            bytes.Total += size;
        } catch (...) {
            ++bytes.Unmeasured;
        }
    }
    return bytes;
}

BatchCore::BatchCore(std::vector<Job> jobs, std::vector<size_t> order, const RunSettings &settings,
                     FrontEnd &frontEnd)
    : jobs_(std::move(jobs)), order_(EveryJob(jobs_.size(), std::move(order))),
      positionOf_(jobs_.size(), -1), settings_(settings), front_(frontEnd),
      engine_(std::max(1, settings.Workers), QueuedFiles(std::max(1, settings.Workers))),
      count_(int(order_.size())), shown_(order_.size(), false), marked_(jobs_.size(), false)
{
    for (size_t k = 0; k < order_.size(); ++k)
        positionOf_[order_[k]] = int(k);
    const auto wake = [this] {
        woken_ = true;
        loop_.quit();
    };
    engine_.SetWakeUp(wake);
    namer_ = std::make_unique<Namer>(settings_.Place, NamerInputs(jobs_, order_), wake);
    refreshTimer_.setInterval(RefreshMs);
    QObject::connect(&refreshTimer_, &QTimer::timeout, [this] { refresh(); });
}

BatchCore::~BatchCore() = default;

InputBytes BatchCore::Prepare()
{
    // With album gains asked for, the jobs and the folders they were added from: the
    // albums are sorted out as their files end, from the album texts their workers read.
    if (settings_.AlbumGains) {
        std::vector<loudness::AlbumEntry> entries;
        entries.reserve(jobs_.size());
        for (const Job &job : jobs_)
            entries.push_back({job.Source.Path, job.Source.AddedFrom});
        albums_ = std::make_unique<loudness::AlbumGains>(std::move(entries));
    }
    const InputBytes bytes = MeasureInputs(jobs_, order_);
    sinceRefresh_.start();
    refreshTimer_.start();
    return bytes;
}

void BatchCore::EncodeAll()
{
    for (;;) {
        takeBack();
        if (Aborted())
            break;
        while (decideOne()) {
            takeBack();
            if (Aborted())
                break;
        }
        if (Aborted() || (next_ >= count_ && deferred_.empty()))
            break;
        waitForEvents();
    }
    while (engine_.Running() > 0) {
        waitForEvents();
        takeBack();
    }
    refreshTimer_.stop();
    // After an abort, what was never decided or handed over was not reached.
    for (size_t job : order_) {
        if (jobs_[job].State == JobState::Waiting && jobs_[job].Outcome.Happened == JobOutcome::None) {
            jobs_[job].Outcome.Happened = JobOutcome::Dropped;
            setState(job, JobState::NotReached);
        }
    }
    flushStates();
}

void BatchCore::Pause()
{
    engine_.Pause();
}

void BatchCore::Resume()
{
    engine_.Resume();
}

void BatchCore::Stop()
{
    for (int index : engine_.Stop()) {
        const size_t job = size_t(index);
        release(job);
        jobs_[job].Outcome.Happened = JobOutcome::Dropped;
        setState(job, JobState::NotReached);
    }
}

// --- album gains ---

// Job `job` has ended, with its MP3 file measured (`meter`) or not. The albums it finished
// get their frames in each of their measured files. After an abort no album is finished:
// files of it may have been cut short.
void BatchCore::ended(size_t job, const std::shared_ptr<const loudness::TrackMeter> &meter, const QString &album)
{
    if (!albums_ || Aborted())
        return;
    const std::vector<loudness::FinishedAlbum> finished =
        albums_->Finish(int(job), jobs_[job].Outcome.Output, meter, album);
    bool failed = false;
    for (const loudness::FinishedAlbum &done : finished) {
        if (done.Frames.isEmpty())
            continue;
        for (const QString &file : done.Files) {
            if (WriteReplayGainFrames(file, done.Frames).written())
                continue;
            failed = true;
            // The warning stays with the file whose frames were not written, for the report.
            for (Job &other : jobs_)
                if (other.Outcome.Output == file)
                    other.Outcome.Warnings << ReplayGainWarningText();
        }
    }
    if (failed)
        front_.AlbumFramesFailed({ReplayGainWarningText(), EncoderErrorTitle(), platform::MsgIcon::Error});
}

// --- the progress display and the states ---

void BatchCore::refresh()
{
    sinceRefresh_.start();
    flushStates();
    const BatchView view = engine_.View();
    if (!view.Any)
        return;
    front_.Refresh(view, engine_.DoneBytes());
}

void BatchCore::setState(size_t job, JobState state)
{
    jobs_[job].State = state;
    if (!marked_[job]) {
        marked_[job] = true;
        changed_.push_back(job);
    }
}

void BatchCore::flushStates()
{
    for (const auto &[index, percent] : engine_.Percents()) {
        Job &job = jobs_[size_t(index)];
        if (job.State == JobState::Encoding && job.Percent != percent) {
            job.Percent = percent;
            setState(size_t(index), JobState::Encoding);
        }
    }
    if (changed_.empty())
        return;
    std::vector<size_t> changed;
    changed.swap(changed_);
    for (size_t job : changed)
        marked_[job] = false;
    front_.StatesChanged(changed);
}

void BatchCore::showEntry(const Entry &entry, bool alone)
{
    shown_[size_t(entry.Position)] = true;
    front_.ShowJob(jobs_[entry.Job], entry.Position, count_, alone);
}

// --- deciding the jobs ---

// Decides one job when one can be decided now: a deferred job whose output is free
// again, else the next job of the run. False when none can. Whether the output exists
// is looked at once for each job looked at.
bool BatchCore::decideOne()
{
    std::set<QString> earlier;  // outputs of the deferred jobs before this one
    for (size_t k = 0; k < deferred_.size(); ++k) {
        const Entry entry = deferred_[k];
        if (!earlier.insert(entry.Key).second || inUse_.count(entry.Key) > 0)
            continue;
        // Questions and skips keep to the run's order: only the first waiting job may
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
    // Named once, when it is first looked at: the namer reads the input's tags off this
    // thread where the name takes them; until then the run waits for events.
    if (!nextEntry_) {
        const std::optional<naming::OutputPlace> place = namer_->Place(size_t(next_));
        if (!place)
            return false;
        const size_t job = order_[size_t(next_)];
        nextEntry_ = Entry{job, next_, place->Path, OutputKey(place->Path), place->Folder};
        jobs_[job].Outcome.Output = place->Path;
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

// Whether the job's output leads to its own input (platform::SameFile). Such a job is
// refused instead of being handed over, and the file-exists setting is not asked about it.
bool BatchCore::outputIsInput(const Entry &entry) const
{
    return platform::SameFile(entry.Output, jobs_[entry.Job].Source.Path);
}

// Handed over without a question or a refusal, as far as can be told now.
bool BatchCore::encodesWithoutAsking(const Entry &entry) const
{
    if (settings_.ExistingFails && !jobs_[entry.Job].OverwriteLeftOutput)
        return !OutputExists(entry.Output) && !outputIsInput(entry);
    return EncodesWithoutAsking(entry.Output, existAction(entry.Job)) && !outputIsInput(entry);
}

bool BatchCore::existingFails(const Entry &entry) const
{
    return settings_.ExistingFails && !jobs_[entry.Job].OverwriteLeftOutput && OutputExists(entry.Output);
}

int32_t BatchCore::existAction(size_t job) const
{
    return jobs_[job].OverwriteLeftOutput ? 0 : settings_.ExistAction;
}

void BatchCore::advance()
{
    ++next_;
    nextEntry_.reset();
}

void BatchCore::fail(size_t job, JobOutcome::What what, const EncodeMessage &box, bool error)
{
    JobOutcome &outcome = jobs_[job].Outcome;
    outcome.OutputWritten = outcome.OutputWritten && OutputExists(outcome.Output);
    outcome.Happened = what;
    outcome.Box = box;
    outcome.Reason = box.Text;
    ++counts_.Failed;
    if (error)
        counts_.Error = true;
    setState(job, JobState::Failed);
    front_.JobFailed(jobs_[job], box);
}

// The decision of a job shown alone: the refusal, then the file-exists setting and its
// question.
void BatchCore::decideAsked(const Entry &entry)
{
    const size_t job = entry.Job;
    JobOutcome &outcome = jobs_[job].Outcome;
    try {
        // Looked at again as the job is decided: nothing opens the output before.
        if (outputIsInput(entry)) {
            fail(job, JobOutcome::OutputIsInput,
                 {OutputIsInputText(jobs_[job].Source.Path), EncoderErrorTitle(), platform::MsgIcon::Error}, false);
            ended(job);
            return;
        }
        if (existingFails(entry)) {
            fail(job, JobOutcome::OutputExisted,
                 {entry.Output + QStringLiteral(" already exists."), EncoderErrorTitle(), platform::MsgIcon::Error},
                 false);
            ended(job);
            return;
        }
        switch (DecideExisting(entry.Output, existAction(job))) {
        case ExistVerdict::Encode:
            handOver(entry);
            return;
        case ExistVerdict::Skip:
            outcome.Happened = JobOutcome::SkippedExists;
            break;
        case ExistVerdict::Ask:
            switch (front_.AskOverwrite(jobs_[job], entry.Output)) {
            case FrontEnd::Answer::Yes:
                handOver(entry);
                return;
            case FrontEnd::Answer::No:
                outcome.Happened = JobOutcome::SkippedByUser;
                break;
            case FrontEnd::Answer::Declined:
                outcome.Happened = JobOutcome::NotAnswered;
                break;
            }
            break;
        case ExistVerdict::Leave:
            outcome.Happened = JobOutcome::LeftAlone;
            outcome.Reason = QStringLiteral("The output file exists.");
            setState(job, JobState::Skipped);
            ended(job);
            return;
        }
        outcome.Reason = outcome.Happened == JobOutcome::SkippedExists ? QStringLiteral("The output file exists.")
                         : outcome.Happened == JobOutcome::SkippedByUser
                             ? QStringLiteral("The output file exists; not overwritten.")
                             : QStringLiteral("The output file exists; the question was not answered.");
        ++counts_.Skipped;
        setState(job, JobState::Skipped);
        ended(job);
    } catch (...) {
        fail(job, JobOutcome::EntryError, EntryErrorMessage(std::current_exception()), true);
        ended(job);
    }
}

// Decides `entry`; `withoutAsking`: it is encoded without a question. With more than one
// worker, such a job is handed over as soon as there is room, to a free worker or the
// queue; any other job (and every job with one worker) is shown and decided when a worker
// is free, as one at a time. False when it has to wait.
bool BatchCore::decide(const Entry &entry, bool withoutAsking)
{
    if (engine_.Workers() == 1 || !withoutAsking) {
        if (!engine_.HasFreeWorker())
            return false;
        showEntry(entry, engine_.Running() == 0);
        decideAsked(entry);
        return true;
    }
    if (!engine_.HasRoom())
        return false;
    // Handed over first: a free worker starts on it while it is shown; a busy one takes it
    // from the queue, and it is shown then.
    const bool freeWorker = engine_.HasFreeWorker();
    const bool alone = engine_.Running() == 0;
    try {
        handOver(entry);
    } catch (...) {
        fail(entry.Job, JobOutcome::EntryError, EntryErrorMessage(std::current_exception()), true);
        ended(entry.Job);
        return true;
    }
    if (freeWorker)
        showEntry(entry, alone);
    return true;
}

// The output's folders are made as the job starts; a folder that cannot be made is this
// job's error.
void BatchCore::handOver(const Entry &entry)
{
    MakeOutputFolders(naming::OutputPlace{entry.Folder, entry.Output});
    jobs_[entry.Job].Outcome.OutputWritten = !OutputExists(entry.Output);  // so far: made by this run
    engine_.Start(BatchJob{int(entry.Job), jobs_[entry.Job].Source.Path, entry.Output, settings_.Config});
    ++inUse_[entry.Key];
    outputs_[entry.Job] = entry.Key;
}

void BatchCore::release(size_t job)
{
    const auto it = outputs_.find(job);
    if (it == outputs_.end())
        return;
    const auto use = inUse_.find(it->second);
    if (use != inUse_.end() && --use->second == 0)
        inUse_.erase(use);
    outputs_.erase(it);
}

// --- what the workers hand back ---

void BatchCore::waitForEvents()
{
    if (!woken_)
        loop_.exec();
    woken_ = false;
}

void BatchCore::takeBack()
{
    const std::vector<BatchEvent> events = engine_.TakeEvents();
    if (events.empty())
        return;
    // A finished file is still shown, with its last status, before it is let go: at once
    // when no other file runs on, else at the refresh's pace.
    int finished = 0;
    for (const BatchEvent &event : events)
        if (event.What == BatchEvent::Finished)
            ++finished;
    const bool lastFinish = finished > 0 && finished >= engine_.Running();
    if (finished > 0 && (lastFinish || sinceRefresh_.hasExpired(RefreshMs)))
        refresh();
    bool shownSince = false;
    for (const BatchEvent &event : events) {
        const size_t job = size_t(event.Index);
        const size_t position = size_t(positionOf_[job]);
        switch (event.What) {
        case BatchEvent::Started:
            // Files start in the order they were handed over: with none started before it
            // still running, this one runs alone.
            jobs_[job].Percent = 0;
            setState(job, JobState::Encoding);
            if (!shown_[position]) {
                showEntry(Entry{job, int(position), QString(), QString(), QString()}, started_ == 0);
                shownSince = true;
            }
            ++started_;
            break;
        case BatchEvent::Warning:
            jobs_[job].Outcome.Warnings << event.Message.Text;
            front_.JobWarning(jobs_[job], event.Message);
            break;
        case BatchEvent::Finished:
            --started_;
            release(job);
            jobs_[job].ElapsedMs = event.ElapsedMs;
            finish(job, event.Outcome);
            ended(job, event.Outcome.Loudness, event.Outcome.AlbumText);
            break;
        }
    }
    // A file that started and ended among these events: the window ends on its last status
    // rather than on its "Processing file" line.
    if (lastFinish && shownSince)
        refresh();
    engine_.DropFinished();
}

void BatchCore::finish(size_t job, const EncodeOutcome &outcome)
{
    Job &done = jobs_[job];
    switch (outcome.Outcome) {
    case EncodeOutcome::Done:
        ++counts_.Encoded;
        done.Outcome.Happened = JobOutcome::Encoded;
        done.Percent = 100;
        done.Mp3Bytes = QFileInfo(done.Outcome.Output).size();
        setState(job, JobState::Done);
        break;
    case EncodeOutcome::Aborted:
        done.Outcome.Happened = JobOutcome::Aborted;
        done.Outcome.Reason = QStringLiteral("Aborted.");
        setState(job, JobState::NotReached);
        break;
    case EncodeOutcome::Failed:
        fail(job, JobOutcome::EncoderFailed, outcome.Message, false);
        break;
    case EncodeOutcome::Error:
        fail(job, JobOutcome::EntryError, outcome.Message, true);
        break;
    }
}

}  // namespace run
