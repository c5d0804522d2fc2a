// Lets one thread sleep until a file in one of some folders may have changed (the kernel's file
// notifications, inotify), another thread asks it to wake, or a time passes: a watcher of a few
// files that costs no wake-up while nothing changes. One thread waits and watches; any thread wakes.
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace halvek::platform
{
class FolderChanges
{
public:
    FolderChanges();
    ~FolderChanges();
    FolderChanges (const FolderChanges&) = delete;
    FolderChanges& operator= (const FolderChanges&) = delete;

    // Watches the folder that holds the file (already watched: nothing to do). False when its
    // changes cannot be heard: the folder is missing, the file is a link (its target's changes
    // reach no watch of this folder) or the kernel gives no more watches; its owner then looks at
    // the file on a clock of its own, and asks again.
    bool watchFolderOf (const juce::File& file);
    // Any thread: the next or current wait returns.
    void wake() noexcept;
    // Returns after a change under a watched folder (a folder removed or moved among them), a
    // wake, or timeoutMs (negative: no limit). The waiting thread only.
    void wait (int timeoutMs);

private:
    void readEvents();

    int changes = -1;                   // inotify
    int wakes = -1;                     // eventfd
    std::map<std::string, int> folders; // path -> watch descriptor
};
} // namespace halvek::platform
