/*
 * Counts the cores in the calling thread's affinity mask, falling back to the hardware thread
 * count; never below 1.
 */
#include "base/CoreCount.h"

#include <algorithm>
#include <thread>

#include <sched.h>

int CoreCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
