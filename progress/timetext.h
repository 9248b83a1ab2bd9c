#pragma once
// Time arithmetic of the progress window: local calendar times as day counts, the
// elapsed time and the estimated duration of a run, and durations as text.
#include "batchclock.h"

#include <QLocale>
#include <QString>
#include <cstdint>

// The current local wall-clock time.
TSystemTime CurrentLocalTime();

// A calendar time as one number of days: the day number of its date (day 0 is
// 30 December 1899; an impossible date counts as day 0) plus the time of day as a
// fraction of a day. Only differences of these numbers are used.
double DayCount(const TSystemTime &time);

// The locale's long time format with its time-zone part taken out ("HH:mm:ss" in the
// C locale): a duration has no time zone.
QString DurationFormat(const QLocale &locale);

// A duration of `days` as text: its magnitude rounded to whole milliseconds (ties to
// even), wrapped at 24 hours, milliseconds dropped, written in DurationFormat(locale).
QString DurationText(double days, const QLocale &locale = QLocale());

// Days from `start` to `now`.
double ElapsedDays(const TSystemTime &start, const TSystemTime &now);
// The estimated duration of the whole run: elapsed × total ÷ done, or 0 while nothing
// is done.
double EstimatedDays(double elapsedDays, int64_t totalBytes, int64_t doneBytes);

// The texts of the two time labels at the moment `now`.
QString ElapsedTimeText(const TSystemTime &start, const TSystemTime &now,
                        const QLocale &locale = QLocale());
QString EstimatedTimeText(const TSystemTime &start, const TSystemTime &now, int64_t totalBytes,
                          int64_t doneBytes, const QLocale &locale = QLocale());
