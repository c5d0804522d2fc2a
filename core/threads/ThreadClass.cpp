// Linux has no service classes for threads; the nice value of the thread stands in for them.
#include "core/threads/ThreadClass.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace halvek
{
namespace
{
constexpr int utilityNice = 5;
}

void applyThreadClass (ThreadClass threadClass)
{
    if (threadClass != ThreadClass::utility)
        return;

    // On Linux the nice value belongs to the thread, addressed by its kernel thread id.
    const auto tid = static_cast<id_t> (::syscall (SYS_gettid));
    errno = 0;
    const int current = ::getpriority (PRIO_PROCESS, tid);
    if (errno != 0 || current >= utilityNice)
        return;
    (void) ::setpriority (PRIO_PROCESS, tid, utilityNice);
}
} // namespace halvek
