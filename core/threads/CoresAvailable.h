// The cores this process may run on (its affinity mask), from 1 to `most`: the default count of
// an offline render's threads.
#pragma once

#include <algorithm>
#include <sched.h>

namespace halvek::threads
{
inline int coresAvailable (int most) noexcept
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (::sched_getaffinity (0, sizeof (set), &set) != 0)
        return 1;
    return std::clamp (CPU_COUNT (&set), 1, std::max (most, 1));
}
} // namespace halvek::threads
