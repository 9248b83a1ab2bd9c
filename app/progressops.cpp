#include "progressops.h"

#include "batchclock.h"
#include "progresswindow.h"
#include "timetext.h"

void SetStatus(ProgressWindow *window, const QString &text) noexcept
{
    try {
        if (window)
            window->SetStatusCaption(text);
    } catch (...) {
        // A status line that cannot be written must not stop the encoding.
    }
}

void SetProgress(ProgressWindow *window, int filePercent, int batchPercent) noexcept
{
    try {
        if (!window)
            return;
        if (filePercent >= 0)
            window->SetFileGauge(filePercent);
        if (batchPercent >= 0)
            window->SetBatchGauge(batchPercent);
        window->RepaintGauges();
    } catch (...) {
        // As with the status line: the display never stops the encoding.
    }
}

QString GetElapsedTime()
{
    return ElapsedTimeText(StartTime, CurrentLocalTime());
}

QString GetEstimatedTime(int64_t doneBytes)
{
    return EstimatedTimeText(StartTime, CurrentLocalTime(), BatchTotalBytes, doneBytes);
}

void UpdateTimeLabels(ProgressWindow *window, int64_t doneBytes)
{
    if (window)
        window->SetTimeCaptions(GetElapsedTime(), GetEstimatedTime(doneBytes));
}
