#include "batchclock.h"

TSystemTime StartTime;
int64_t BatchTotalBytes = 0;
int64_t BatchDoneBytes = 0;
