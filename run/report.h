#pragma once
// The report of a run: each job of it with its state, the reason it was skipped or
// failed, its output file and the time its file took, and the text in which it is
// saved: UTF-8, a header line, then one line per job with its fields separated by tabs
// (a tab or line break inside a field becomes a space).
#include "batchcore.h"
#include "job.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace run {

struct ReportLine {
    JobId Id = 0;
    QString Input;
    JobState State = JobState::Waiting;
    QString Reason;
    QString Output;       // empty when it was never named
    int64_t ElapsedMs = -1;  // -1 when its file never ran
};

struct RunReport {
    std::vector<ReportLine> Lines;  // in the run's order
    RunCounts Counts;
    bool Aborted = false;

    // Some job was skipped, failed or not reached, or had a warning: the report is worth
    // showing.
    bool Worth() const;
    // The jobs that failed, for a run of them again.
    std::vector<JobId> FailedIds() const;
    // The jobs that ended done or skipped: they may leave the list.
    std::vector<JobId> FinishedIds() const;
};

RunReport MakeReport(const BatchCore &core);

// The time a file took, as the report writes it: seconds with one decimal ("12.3"); empty
// when it never ran.
QString ElapsedText(int64_t elapsedMs);
// The saved report.
QByteArray ReportText(const RunReport &report);
// The header line of the saved report (without its line break).
QString ReportHeader();

}  // namespace run
