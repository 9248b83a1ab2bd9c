#pragma once
// The batch clock: when the run started and how many bytes it has. Written by the batch
// run as it starts, read by the progress texts; the bytes done so far are the run's own
// and are handed to the texts with each refresh.
#include <cstdint>

// Local calendar time, field for field as the platform reports it.
struct TSystemTime {
    uint16_t Year = 0, Month = 0, DayOfWeek = 0, Day = 0;
    uint16_t Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

extern TSystemTime StartTime;
// 64-bit so that batches of 2 GiB and more count right.
extern int64_t BatchTotalBytes;  // sum of the input file sizes
