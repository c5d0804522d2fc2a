// Lets one thread sleep until one of some files may have changed (the kernel's file notifications,
// inotify, on the folders that hold them), another thread asks it to wake, or a time passes: a
// watcher of a few files that costs no wake-up while nothing changes, nor when other files of the
// same folders do. One thread waits and watches; any thread wakes.
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>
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

    // Watches the file through the folder that holds it (already watched: nothing to do). False
    // when its changes cannot be heard: the folder is missing, the file is a link (its target's
    // changes reach no watch of this folder) or the kernel gives no more watches; its owner then
    // looks at the file on a clock of its own, and asks again.
    bool watchFolderOf (const juce::File& file);
    // Any thread: the next or current wait returns.
    void wake() noexcept;
    // Returns after a watched file was written, made, removed or renamed (or its folder removed or
    // moved, or the kernel's queue overflowed), a wake, or timeoutMs (negative: no limit): false
    // when the time ran out. The waiting thread only.
    bool wait (int timeoutMs);
    // How late a wake may come when the wake descriptor could not be made (no descriptor left).
    static constexpr int wakelessMs = 50;

private:
    struct Folder
    {
        int watch = -1;
        std::set<std::string> names; // of the watched files in it
    };
    // Reads the pending events; true when one concerns a watched file or folder.
    bool readEvents();

    int changes = -1;                      // inotify
    int wakes = -1;                        // eventfd
    std::map<std::string, Folder> folders; // by path
};
} // namespace halvek::platform
