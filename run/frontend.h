#pragma once
// What the run's core asks of its front end (the window, or a test): the question of the
// file-exists setting, the showing of each job as it starts, its failures and warnings,
// and the refresh of the progress display. Every call happens on the run's thread.
#include "batchengine.h"
#include "encoderecording.h"
#include "job.h"

#include <cstddef>
#include <vector>

namespace run {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The answer to "Overwrite ??" for a job whose output exists. Declined: the front end
    // cannot or will not answer (no one to ask); the job is then skipped as by No, with
    // its own reason, and the run goes on. Never taken as Yes.
    enum class Answer { Yes, No, Declined };
    virtual Answer AskOverwrite(const Job &job, const QString &output) = 0;

    // Job `position` of the run's `count` (0-based, in the run's order) is shown as its file
    // starts; `alone`: no other file runs.
    virtual void ShowJob(const Job &job, int position, int count, bool alone) = 0;
    // A job failed with `box` (its outcome holds the same): the box mode shows it.
    virtual void JobFailed(const Job &job, const EncodeMessage &box) = 0;
    // A warning while a job's file goes on (its outcome's Warnings hold it too).
    virtual void JobWarning(const Job &job, const EncodeMessage &box) = 0;
    // The album frames could not be written into some file: one box for them (the
    // outcome of each such file holds the warning too).
    virtual void AlbumFramesFailed(const EncodeMessage &box) = 0;
    // The progress display: the running file that started first and the bytes done.
    virtual void Refresh(const BatchView &view, int64_t doneBytes) = 0;
    // The user confirmed the abort.
    virtual bool AbortRequested() const = 0;
    // The jobs whose state or percent changed since the last call, at the refresh
    // timer's pace (never once per event).
    virtual void StatesChanged(const std::vector<size_t> & /*jobs*/) {}
};

}  // namespace run
