// A named lock between the processes of one user, only ever tried, never waited for. The name
// becomes the hex of its 64-bit hash as the file name of a lock in the user's own lock folder, so
// no text from a kits folder or the network reaches a path. Within one process the lock counts:
// every ProcessLock of one name in the process shares one file lock, so a try succeeds when this
// process already holds it or nobody does, and fails only when another process holds it (or the
// lock file cannot be opened). Message thread of the owner; the process-wide table is locked.
#pragma once

#include <juce_core/juce_core.h>

namespace kiru
{
class ProcessLock
{
public:
    explicit ProcessLock (const juce::String& name);
    ~ProcessLock(); // exits when held

    ProcessLock (const ProcessLock&) = delete;
    ProcessLock& operator= (const ProcessLock&) = delete;

    // True when held by this object afterwards. Trying a held lock again succeeds and changes nothing.
    bool tryEnter();
    void exit();
    bool isHeld() const { return held; }
    const juce::String& name() const { return lockName; }

    // The hash of the text: start at 0, for each code point c multiply by 101 and add c, wrapping
    // in 64 bits; written as lower-case hex without leading zeros.
    static juce::String hashHex (const juce::String& text);

private:
    const juce::String lockName;
    bool held = false;
};
} // namespace kiru
