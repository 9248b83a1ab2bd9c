/*
 * Shows a batch run on a console: a progress line, a line for a job's end, warnings and the
 * overwrite question. The core reports through StatesChanged, which keeps the running jobs and the
 * count of ended ones, and through Refresh, which brings the bytes done; drawProgress builds its
 * line from these. Other text first takes the progress line away with clearProgress, so the two
 * never mix on one row. Attach has to come before the run and Finish before the core is destroyed,
 * because the core is held by a plain pointer.
 */
#include "consolefrontend.h"

#include "entrytexts.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace cli {
namespace {

// How often the progress line is drawn again.
constexpr int DrawMs = 200;

}  // namespace

QString OneLine(const QString &text)
{
    QString line = text;
    // The pair goes first, so that a CR LF gives one blank and not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.trimmed();
}

QString ClockText(int64_t ms)
{
    // Negative times count as 0 and part seconds are dropped: 3,725,900 ms is 3725 s, so h = 1, m
    // = 62 % 60 = 2, s = 5, shown as "1:02:05".
    const int64_t seconds = std::max<int64_t>(0, ms) / 1000;
    const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

ConsoleFrontEnd::ConsoleFrontEnd(const ConsoleStyle &style, std::FILE *err, std::FILE *in)
    : style_(style), err_(err), in_(in)
{
}

ConsoleFrontEnd::~ConsoleFrontEnd() = default;

void ConsoleFrontEnd::Attach(run::BatchCore &core, int64_t totalBytes)
{
    core_ = &core;
    totalBytes_ = totalBytes;
    // StatesChanged indexes these flags by job number without a check, so the job list must keep
    // its size from here on.
    printed_.assign(core.Jobs().size(), false);
    clock_.start();
    drawProgress(true);
}

void ConsoleFrontEnd::Interrupt()
{
    // Before Attach and after Finish there is no core to stop, and the flag stays as it was; a
    // second interruption does nothing.
    if (interrupted_ || !core_)
        return;
    interrupted_ = true;
    core_->Stop();
}

void ConsoleFrontEnd::PrintLine(const QString &line)
{
    clearProgress();
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), err_);
    std::fflush(err_);
    // Forced, since the line was just cleared and the pace limit could otherwise leave it missing.
    drawProgress(true);
}

void ConsoleFrontEnd::Finish()
{
    clearProgress();
    // Without a core drawProgress returns at once, so a later PrintLine does not bring the
    // progress line back.
    core_ = nullptr;
}

run::FrontEnd::Answer ConsoleFrontEnd::AskOverwrite(const run::Job &, const QString &output)
{
    clearProgress();
    std::fputs((output + QStringLiteral(" already exists. Overwrite ?? [y/N] ")).toLocal8Bit().constData(), err_);
    std::fflush(err_);
    // One line of standard input, read byte by byte so that nothing after it is taken;
    // an interruption meanwhile declines the question.
    QByteArray line;
    bool ended = false;
    const int fd = ::fileno(in_);
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        // Waits at most 100 ms at a time, so a signal is noticed even when nobody types.
        const int ready = ::poll(&wait, 1, 100);
        if (interrupted_ || (ready < 0 && errno != EINTR))
            break;
        if (ready <= 0) {
            if (signalled_ && signalled_())
                break;
            continue;
        }
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n') {
            ended = true;
            break;
        }
        line += c;
    }
    // Without a line break there is no answer: a "y" cut off by the end of input still declines.
    if (!ended) {
        std::fputs("\n", err_);
        drawProgress(true);
        return Answer::Declined;
    }
    drawProgress(true);
    const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes") ? Answer::Yes : Answer::No;
}

void ConsoleFrontEnd::JobWarning(const run::Job &job, const EncodeMessage &box)
{
    PrintLine(QStringLiteral("warning: %1: %2").arg(job.Source.Path, OneLine(box.Text)));
}

void ConsoleFrontEnd::AlbumFramesFailed(const EncodeMessage &box)
{
    PrintLine(QStringLiteral("warning: %1").arg(OneLine(box.Text)));
}

void ConsoleFrontEnd::Refresh(const BatchView &, int64_t doneBytes)
{
    doneBytes_ = doneBytes;
    drawProgress(false);
}

void ConsoleFrontEnd::StatesChanged(const std::vector<size_t> &jobs)
{
    if (!core_)
        return;
    const std::vector<run::Job> &all = core_->Jobs();
    for (size_t k : jobs) {
        const run::Job &job = all[k];
        const auto at = std::find(running_.begin(), running_.end(), k);
        if (job.State == run::JobState::Encoding) {
            // A job reported as encoding twice is listed once.
            if (at == running_.end())
                running_.push_back(k);
            continue;
        }
        if (at != running_.end())
            running_.erase(at);
        if (job.State == run::JobState::Waiting || printed_[k])
            continue;
        // Marked and counted before PrintLine, whose redraw then shows the new count; the mark
        // keeps a job from being told twice.
        printed_[k] = true;
        ++ended_;
        const QString input = job.Source.Path;
        const QString output = job.Outcome.Output;
        const QString reason = run::ReasonBesideItsFile(job.Outcome.Reason, input);
        const QString arrow = output.isEmpty() ? QString() : QStringLiteral(" -> ") + output;
        QString line;
        switch (job.State) {
        case run::JobState::Done:
            if (!style_.Terminal && !style_.Quiet)
                line = QStringLiteral("done: %1%2").arg(input, arrow);
            break;
        case run::JobState::Skipped:
            if (!style_.Terminal && !style_.Quiet)
                line = QStringLiteral("skipped: %1%2: %3").arg(input, arrow, reason);
            break;
        case run::JobState::Failed:
            // No condition here: failures are printed under Quiet too.
            line = QStringLiteral("failed: %1%2: %3").arg(input, arrow, reason);
            break;
        case run::JobState::NotReached:
            // A file cut short by the interruption, or one that never started.
            if (job.Outcome.Happened == run::JobOutcome::Aborted)
                line = QStringLiteral("aborted: %1%2").arg(input, arrow);
            else if (!style_.Terminal && !style_.Quiet)
                line = QStringLiteral("not reached: %1").arg(input);
            break;
        case run::JobState::Waiting:
        case run::JobState::Encoding:
            break;
        }
        if (!line.isEmpty())
            PrintLine(line);
    }
    drawProgress(false);
}

void ConsoleFrontEnd::clearProgress()
{
    if (!lineShown_)
        return;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    lineShown_ = false;
}

void ConsoleFrontEnd::drawProgress(bool force)
{
    if (!style_.Terminal || style_.Quiet || !core_)
        return;
    if (!force && sinceDraw_.isValid() && sinceDraw_.elapsed() < DrawMs)
        return;
    sinceDraw_.start();
    const int count = int(core_->Order().size());
    // An unknown total (0) shows 0%, and the share is held at 100.
    const int percent = totalBytes_ > 0 ? int(std::min<int64_t>(100, doneBytes_ * 100 / totalBytes_)) : 0;
    const int64_t elapsed = clock_.elapsed();
    QString line = QStringLiteral("%1/%2 files  %3%  %4 elapsed")
                       .arg(ended_)
                       .arg(count)
                       .arg(percent)
                       .arg(ClockText(elapsed));
    // Assumes the pace so far goes on: 25 of 100 bytes in 10 s gives 10 * 75 / 25 = 30 s left.
    if (doneBytes_ > 0 && totalBytes_ > doneBytes_)
        line += QStringLiteral(", about %1 left").arg(
            ClockText(int64_t(double(elapsed) * double(totalBytes_ - doneBytes_) / double(doneBytes_))));
    QStringList names;
    for (size_t k : running_)
        names << QFileInfo(core_->Jobs()[k].Source.Path).fileName();
    if (!names.isEmpty())
        line += QStringLiteral("  ") + names.join(QStringLiteral(", "));
    // One column stays free so that the line does not wrap, as the carriage return only goes back
    // to the start of the current row. With 80 columns, a longer line keeps 76 characters and the
    // dots.
    const int room = std::max(20, style_.Columns - 1);
    if (line.size() > room)
        line = line.left(room - 3) + QStringLiteral("...");
    std::fputs((QStringLiteral("\r\033[K") + line).toLocal8Bit().constData(), err_);
    std::fflush(err_);
    lineShown_ = true;
}

}  // namespace cli
