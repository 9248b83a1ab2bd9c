#pragma once
// The progress operations of the batch run: they write into the progress window and read
// the batch clock. SetStatus and SetProgress never let an error out.
#include <QString>
#include <cstdint>

class ProgressWindow;

// Status line: LblStatus gets `text` and is repainted at once. Nothing happens without
// a window.
void SetStatus(ProgressWindow *window, const QString &text) noexcept;
// Sets GaugeStatus to `filePercent` and GaugeBatch to `batchPercent`; a negative value
// leaves that gauge as it is. Then repaints both gauges at once, GaugeBatch first.
void SetProgress(ProgressWindow *window, int filePercent, int batchPercent) noexcept;
// The time since StartTime, as text.
QString GetElapsedTime();
// The estimated duration of the whole run (elapsed × BatchTotalBytes ÷ `doneBytes`, zero
// while nothing is done), as text.
QString GetEstimatedTime(int64_t doneBytes);
// LblTime gets GetElapsedTime() and LblTimeRemain GetEstimatedTime(doneBytes).
void UpdateTimeLabels(ProgressWindow *window, int64_t doneBytes);
