// Whether anything under a folder may have changed since it was armed, told by the kernel's file
// notifications (inotify) instead of a walk over the folder's files: asking costs one read that
// finds nothing. A folder that cannot be watched (gone, inside a packed kit, out of watches) is
// never quiet, so its owner walks it as it would without a watch. Message thread only.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::drums::skin
{
class FolderWatch
{
public:
    FolderWatch() = default;
    ~FolderWatch();
    FolderWatch (const FolderWatch&) = delete;
    FolderWatch& operator= (const FolderWatch&) = delete;

    // Watches the folder and every folder under it from now on; false when it cannot.
    bool arm (const juce::File& folder);
    void disarm() noexcept;
    // True while no file or folder under the folder changed since arm() and no notice was lost.
    bool quiet() noexcept;

private:
    int fd = -1;
    bool changed = true;
};
} // namespace halvek::drums::skin
