// Process locks over the platform's file locks, shared by name within the process.
#include "content/downloads/ProcessLock.h"

#include "core/platform/FileLock.h"
#include "core/platform/Folders.h"

#include <map>
#include <memory>
#include <mutex>

namespace kiru
{
namespace
{
// The one file lock behind all ProcessLock objects of a name that are held, and their count.
struct Shared
{
    std::unique_ptr<halvek::platform::FileLock> lock;
    int holders = 0;
};

struct Table
{
    std::mutex mutex;
    std::map<juce::String, Shared> locks;
};

Table& table()
{
    static Table instance;
    return instance;
}
} // namespace

juce::String ProcessLock::hashHex (const juce::String& text)
{
    // JUCE's 64-bit string hash is exactly this rule.
    return juce::String::toHexString (text.hashCode64());
}

ProcessLock::ProcessLock (const juce::String& name) : lockName (name) {}

ProcessLock::~ProcessLock()
{
    exit();
}

bool ProcessLock::tryEnter()
{
    // Keeps one object to one count, so a single exit balances any number of tries.
    if (held)
        return true;
    auto& shared = table();
    const std::lock_guard guard (shared.mutex);
    // This creates the entry if needed. A failed try leaves it with no lock and zero holders, so
    // the next try opens the file afresh.
    auto& entry = shared.locks[lockName];
    if (entry.holders == 0)
    {
        const auto folder = halvek::platform::userLockFolder();
        if (folder == juce::File())
            return false;
        auto lock =
            std::make_unique<halvek::platform::FileLock> (folder.getChildFile (hashHex (lockName)), 0);
        if (!lock->isLocked())
            return false;
        entry.lock = std::move (lock);
    }
    ++entry.holders;
    held = true;
    return true;
}

void ProcessLock::exit()
{
    if (!held)
        return;
    held = false;
    auto& shared = table();
    const std::lock_guard guard (shared.mutex);
    const auto found = shared.locks.find (lockName);
    if (found == shared.locks.end())
        return;
    // With two holders the first exit leaves 1 and the file lock stays; the second reaches 0, and
    // erasing the entry destroys the lock.
    if (--found->second.holders <= 0)
        shared.locks.erase (found);
}
} // namespace kiru
