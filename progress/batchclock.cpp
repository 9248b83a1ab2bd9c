/*
 * Holds the batch clock's shared values, zero until first written.
 */
#include "batchclock.h"

TSystemTime StartTime;
int64_t BatchTotalBytes = 0;
