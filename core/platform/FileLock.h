// A lock shared by every process and thread of the user on one file: an exclusive lock on a lock file
// beside it ("<file>.lock"), so that it lives in the user's own folder, never in a shared /tmp.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::platform
{
class FileLock
{
public:
    // Waits up to timeoutMs (negative: forever) for the lock of the given file.
    explicit FileLock (const juce::File& file, int timeoutMs = 10000);
    ~FileLock();

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    bool isLocked() const { return handle >= 0; }

    static juce::File lockFileFor (const juce::File& file);

private:
    int handle = -1;
};
} // namespace halvek::platform
