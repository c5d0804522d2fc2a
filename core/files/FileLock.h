// An exclusive lock on one file, held against other threads of this process and against other
// processes, so that two instances never rewrite a shared file at the same time.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace halvek
{
class FileLock
{
public:
    // Waits up to the time-out (milliseconds; negative waits for ever) for the lock.
    explicit FileLock (const juce::File& file, int timeoutMs = 5000);
    ~FileLock();

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    // False when the lock could not be had within the time-out; the holder then must not rewrite.
    bool isLocked() const { return locked; }

    // The name of the lock shared by every process of this user that locks the file.
    static juce::String lockNameFor (const juce::File& file);

    struct InProcess;

private:
    std::shared_ptr<InProcess> inProcess;
    bool inProcessHeld = false;
    std::unique_ptr<juce::InterProcessLock> acrossProcesses;
    bool locked = false;
};
} // namespace halvek
