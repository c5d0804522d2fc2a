// inotify for the folders, an eventfd for the wake-ups, poll() over both.
#include "core/platform/FolderChanges.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace halvek::platform
{
namespace
{
// Whatever can change a file's modification time or presence, and the folder itself going (its
// watch then ends with IN_IGNORED).
constexpr std::uint32_t watchedEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

FolderChanges::FolderChanges()
    : changes (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC)), wakes (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

FolderChanges::~FolderChanges()
{
    if (changes >= 0)
        ::close (changes);
    if (wakes >= 0)
        ::close (wakes);
}

bool FolderChanges::watchFolderOf (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    const auto path = folder.getFullPathName().toStdString();
    if (changes < 0 || file.isSymbolicLink())
        return false;
    if (const auto found = folders.find (path); found != folders.end())
    {
        found->second.names.insert (file.getFileName().toStdString());
        return true;
    }
    if (!folder.isDirectory())
        return false;
    const int watch = ::inotify_add_watch (changes, path.c_str(), watchedEvents);
    if (watch < 0)
        return false;
    folders[path] = {watch, {file.getFileName().toStdString()}};
    return true;
}

void FolderChanges::wake() noexcept
{
    const std::uint64_t one = 1;
    // A full counter (never, short of 2^64 wakes unread) still leaves the descriptor readable.
    [[maybe_unused]] const auto written = ::write (wakes, &one, sizeof (one));
}

bool FolderChanges::wait (int timeoutMs)
{
    // Without the wake descriptor (none was left for it) a wake cannot end the sleep: the wait
    // sleeps no longer than a short while, so that the waiter still sees a stop or new work soon.
    if (wakes < 0)
        timeoutMs = timeoutMs < 0 ? wakelessMs : std::min (timeoutMs, wakelessMs);
    const auto until = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        const int left =
            timeoutMs < 0 ? -1
                          : std::max (0, (int)std::ceil (until - juce::Time::getMillisecondCounterHiRes()));
        pollfd waited[2] = {{wakes, POLLIN, 0}, {changes, POLLIN, 0}};
        const int ready = ::poll (waited, changes >= 0 ? 2 : 1, left); // a descriptor of -1 is left out
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        bool woken = false;
        if ((waited[0].revents & POLLIN) != 0)
        {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read (wakes, &count, sizeof (count));
            woken = true;
        }
        // Other files of the same folders (a log, a lock file, a temporary file) keep the sleep.
        if ((waited[1].revents & POLLIN) != 0 && readEvents())
            woken = true;
        if (woken)
            return true;
    }
}

bool FolderChanges::readEvents()
{
    bool concerned = false;
    alignas (inotify_event) char buffer[4096];
    for (;;)
    {
        const auto got = ::read (changes, buffer, sizeof (buffer));
        if (got <= 0)
            return concerned;
        for (ssize_t at = 0; at < got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
            at += static_cast<ssize_t> (sizeof (inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0)
            {
                concerned = true;
                continue;
            }
            const auto folder = std::find_if (folders.begin(), folders.end(),
                                              [&] (const auto& f) { return f.second.watch == event->wd; });
            if (folder == folders.end())
                continue;
            // A folder removed or moved is watched again (or found missing) at the next ask.
            if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0)
            {
                if ((event->mask & IN_IGNORED) == 0)
                    ::inotify_rm_watch (changes, event->wd);
                folders.erase (folder);
                concerned = true;
                continue;
            }
            if (event->len > 0 && folder->second.names.count (event->name) > 0)
                concerned = true;
        }
    }
}
} // namespace halvek::platform
