// The rest wake-up's descriptor: an eventfd, non-blocking, whose counter a write raises and a read
// empties.
#include "processor/drum/RestWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace halvek::drums
{
RestWake::RestWake() : handle (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RestWake::~RestWake()
{
    if (handle >= 0)
        ::close (handle);
}

bool RestWake::watch (const void* editor) noexcept
{
    if (handle < 0 || (watcher != nullptr && watcher != editor))
        return false;
    watcher = editor;
    return true;
}

void RestWake::unwatch (const void* editor) noexcept
{
    if (watcher != editor)
        return;
    watcher = nullptr;
    disarm();
    drain();
}

void RestWake::signal() noexcept
{
    if (!armedNow.load (std::memory_order_relaxed) || !armedNow.exchange (false, std::memory_order_relaxed))
        return;
    const std::uint64_t one = 1;
    // A counter already at its most (never, at one write per rest) fails with EAGAIN: the watcher
    // is woken anyway.
    if (handle >= 0 && ::write (handle, &one, sizeof (one)) == sizeof (one))
        written.fetch_add (1, std::memory_order_relaxed);
}

void RestWake::drain() noexcept
{
    std::uint64_t count = 0;
    if (handle >= 0)
        while (::read (handle, &count, sizeof (count)) == sizeof (count))
        {
        }
}
} // namespace halvek::drums
