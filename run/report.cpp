/*
 * Turns a batch's state into a report detached from it, then answers questions about that copy or
 * writes it out as a table. MakeReport() fills the lines that the filters and ReportText() later
 * read.
 */
#include "report.h"

namespace run {

namespace {

// Works on its own copy. Each break character becomes one space before the ends are trimmed, so
// "a\tb\r\n" gives "a b".
QString Field(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text.trimmed();
}

}  // namespace

bool RunReport::Worth() const
{
    // Warnings need no test of their own, as MakeReport() has put them into Reason.
    for (const ReportLine &line : Lines)
        if (line.State != JobState::Done || !line.Reason.isEmpty())
            return true;
    return false;
}

std::vector<JobId> RunReport::FailedIds() const
{
    std::vector<JobId> ids;
    for (const ReportLine &line : Lines)
        if (line.State == JobState::Failed)
            ids.push_back(line.Id);
    return ids;
}

std::vector<JobId> RunReport::FinishedIds() const
{
    std::vector<JobId> ids;
    for (const ReportLine &line : Lines)
        if (line.State == JobState::Done || line.State == JobState::Skipped)
            ids.push_back(line.Id);
    return ids;
}

RunReport MakeReport(const BatchCore &core)
{
    RunReport report;
    report.Counts = core.Counts();
    report.Aborted = core.Aborted();
    report.Lines.reserve(core.Order().size());
    // Order() holds indexes into Jobs(), not job ids.
    for (size_t k : core.Order()) {
        const Job &job = core.Jobs()[k];
        // A file that ended well may have had warnings on its way: they are its reason.
        const QString reason =
            job.Outcome.Reason.isEmpty() ? job.Outcome.Warnings.join(QLatin1Char(' ')) : job.Outcome.Reason;
        // The values follow the member order of ReportLine; reordering that struct means changing
        // this too.
        report.Lines.push_back({job.Id, job.Source.Path, job.State, reason, job.Outcome.Output, job.ElapsedMs});
    }
    return report;
}

QString ElapsedText(int64_t elapsedMs)
{
    if (elapsedMs < 0)
        return QString();
    // Rounded, with a point in every locale: 1960 ms gives "2.0", and 0 ms gives "0.0" rather than
    // an empty field.
    return QString::number(double(elapsedMs) / 1000.0, 'f', 1);
}

QString ReportHeader()
{
    return QStringLiteral("File\tState\tReason\tOutput file\tTime (s)");
}

QByteArray ReportText(const RunReport &report)
{
    QString text = ReportHeader() + QLatin1Char('\n');
    for (const ReportLine &line : report.Lines) {
        // The columns must keep the order of ReportHeader(). Only the free text passes through
        // Field(), since a tab in a path or reason would shift the columns after it.
        text += Field(line.Input) + QLatin1Char('\t') + StateText(line.State) + QLatin1Char('\t') + Field(line.Reason)
                + QLatin1Char('\t') + Field(line.Output) + QLatin1Char('\t') + ElapsedText(line.ElapsedMs)
                + QLatin1Char('\n');
    }
    return text.toUtf8();
}

}  // namespace run
