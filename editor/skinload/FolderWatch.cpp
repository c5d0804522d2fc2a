// A folder's changes from inotify.
#include "editor/skinload/FolderWatch.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace halvek::drums::skin
{
namespace
{
// Every change a walk's count or newest modification time could see, and the folder itself moved
// or removed (then its watch ends with IN_IGNORED, itself an event).
constexpr std::uint32_t watchedEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

FolderWatch::~FolderWatch()
{
    disarm();
}

bool FolderWatch::arm (const juce::File& folder)
{
    disarm();
    if (!folder.isDirectory())
        return false;
    fd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    bool watched = ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), watchedEvents) >= 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        if (!watched)
            break;
        watched = ::inotify_add_watch (fd, entry.getFile().getFullPathName().toRawUTF8(), watchedEvents) >= 0;
    }
    if (!watched)
    {
        disarm();
        return false;
    }
    changed = false;
    return true;
}

void FolderWatch::disarm() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    changed = true;
}

bool FolderWatch::quiet() noexcept
{
    if (fd < 0 || changed)
        return false;
    // Any event at all (the queue's overflow among them) means a change; they are not told apart.
    alignas (inotify_event) char events[4096];
    const auto got = ::read (fd, events, sizeof (events));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    changed = true;
    return false;
}
} // namespace halvek::drums::skin
