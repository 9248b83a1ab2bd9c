#pragma once
// The run's front end on a console: what the command prints on standard error as the run
// goes on, and the file-exists question asked on the terminal.
//
// Progress. On a terminal (and without Quiet), one line rewritten in place at most five
// times a second: the files ended of all, the share of the bytes done, the time taken
// and the time still to go, and the names of the files being encoded; a failure is
// printed above it as a line of its own. Elsewhere (a pipe, a file, cron's mail), one
// line per ended job: "done: INPUT -> OUTPUT", "skipped: INPUT -> OUTPUT: REASON",
// "failed: INPUT -> OUTPUT: REASON", "aborted: INPUT -> OUTPUT" (cut short by an
// interruption), "not reached: INPUT". With Quiet only the failures and the aborted file.
//
// The question. With the policy "ask" the question "OUTPUT already exists. Overwrite ??"
// is asked on standard error and answered by a line on standard input ("y" or "yes" is
// Yes, anything else No); the end of standard input declines it.
#include "batchcore.h"
#include "frontend.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <functional>
#include <vector>

namespace cli {

struct ConsoleStyle {
    bool Terminal = false;  // standard error is a terminal: the rewritten line
    bool Quiet = false;     // failures only
    int Columns = 80;       // the terminal's width
};

class ConsoleFrontEnd : public run::FrontEnd {
public:
    ConsoleFrontEnd(const ConsoleStyle &style, std::FILE *err, std::FILE *in);
    ~ConsoleFrontEnd() override;

    // The run's core, before it starts, with the bytes of its inputs (0: not known yet).
    void Attach(run::BatchCore &core, int64_t totalBytes);
    void SetTotalBytes(int64_t totalBytes) { totalBytes_ = totalBytes; }
    // An interruption: the running files end as an abort ends them, the others are not
    // reached.
    void Interrupt();
    bool Interrupted() const { return interrupted_; }
    // Tells whether a signal came: asked while a question waits for its answer, which an
    // interruption declines.
    void SetSignalled(std::function<bool()> signalled) { signalled_ = std::move(signalled); }
    // The progress line taken away before the last lines are printed.
    void Finish();

    Answer AskOverwrite(const run::Job &job, const QString &output) override;
    void ShowJob(const run::Job &, int, int, bool) override {}
    void JobFailed(const run::Job &, const EncodeMessage &) override {}
    void JobWarning(const run::Job &job, const EncodeMessage &box) override;
    void AlbumFramesFailed(const EncodeMessage &box) override;
    void Refresh(const BatchView &view, int64_t doneBytes) override;
    bool AbortRequested() const override { return interrupted_; }
    void StatesChanged(const std::vector<size_t> &jobs) override;

    // A line of the run's end, or of a job, as the console shows it: the progress line
    // cleared first and drawn again after.
    void PrintLine(const QString &line);

private:
    void drawProgress(bool force);
    void clearProgress();

    const ConsoleStyle style_;
    std::FILE *err_;
    std::FILE *in_;
    run::BatchCore *core_ = nullptr;
    int64_t totalBytes_ = 0;
    int64_t doneBytes_ = 0;
    int ended_ = 0;
    std::vector<bool> printed_;        // by job: its end was told
    std::vector<size_t> running_;      // jobs being encoded, in the order they started
    QElapsedTimer clock_;
    QElapsedTimer sinceDraw_;
    bool lineShown_ = false;
    bool interrupted_ = false;
    std::function<bool()> signalled_;
};

// A box's text as one line: its line breaks become blanks.
QString OneLine(const QString &text);

// A time as the progress line gives it: "m:ss", from an hour on "h:mm:ss".
QString ClockText(int64_t ms);

}  // namespace cli
