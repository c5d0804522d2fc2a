// Downloads shared by the processes on one kits folder: the per-kit and queue locks, the queue
// file a run leaves for the next, the request files that ask the downloading process to pause or
// cancel, and the look at what other processes download. Message thread; between processes only
// the locks order things, and they are only ever tried.
#include "content/downloads/KitDownloads.h"

#include "content/downloads/KitFileQueries.h"
#include "core/files/FileFacts.h"
#include "core/platform/SafeFileWrite.h"

namespace kiru
{
using namespace halvek::drums::content;

namespace
{
constexpr double lookIntervalMs = 250.0;

bool listHas (const std::vector<juce::String>& list, const juce::String& kit)
{
    return std::find (list.begin(), list.end(), kit) != list.end();
}

// Trimmed non-empty lines; a missing or unreadable file reads as none.
std::vector<juce::String> queueLines (const juce::File& file)
{
    std::vector<juce::String> lines;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (const auto name = line.trim(); name.isNotEmpty())
            lines.push_back (name);
    return lines;
}

juce::String joinLines (const std::vector<juce::String>& lines)
{
    juce::StringArray text;
    for (const auto& line : lines)
        text.add (line);
    return text.joinIntoString ("\r\n");
}
} // namespace

bool KitDownloads::isFileHere (const juce::File& file)
{
    const auto facts = fileFacts->get (file);
    return facts.exists && !facts.isDirectory;
}

bool KitDownloads::tryKitLock (const juce::String& kit)
{
    const auto name = "HalvekKiruKitDownload_" + kit + "_" +
                      ProcessLock::hashHex (kitFile (kit).getParentDirectory().getFullPathName());
    auto& lock = kitLocks[kit];
    // A kit located in another folder since the lock was made has another lock.
    if (lock != nullptr && lock->name() != name && !lock->isHeld())
        lock.reset();
    if (lock == nullptr)
        lock = std::make_unique<ProcessLock> (name);
    return lock->tryEnter();
}

void KitDownloads::releaseKitLock (const juce::String& kit)
{
    if (const auto found = kitLocks.find (kit); found != kitLocks.end())
        found->second->exit();
}

ProcessLock& KitDownloads::queueLock()
{
    if (queueLockObject == nullptr)
        queueLockObject = std::make_unique<ProcessLock> ("HalvekKiruKitQueue_" +
                                                         ProcessLock::hashHex (kitsFolder.getFullPathName()));
    return *queueLockObject;
}

void KitDownloads::saveQueue()
{
    // A run never overwrites a queue file it has not read yet.
    if (!pickedUp || queue == lastSavedQueue)
        return;
    if (queue.empty())
    {
        if (queueLockHeld)
        {
            queueLockHeld = false;
            queueFile().deleteFile();
            queueLock().exit();
        }
        lastSavedQueue.clear();
        return;
    }
    if (!queueLockHeld)
        queueLockHeld = queueLock().tryEnter();
    if (!queueLockHeld)
        return; // another process owns the queue file: tried again on the next pump
    (void)kitsFolder.createDirectory();
    if (halvek::platform::replaceFileSafely (queueFile(), joinLines (queue)).wasOk())
        lastSavedQueue = queue;
}

void KitDownloads::editQueueFile (const std::function<bool (const juce::String&)>& drop)
{
    if (queueLockHeld || !queueLock().tryEnter())
        return;
    const auto lines = queueLines (queueFile());
    std::vector<juce::String> kept;
    for (const auto& line : lines)
        if (!drop (line))
            kept.push_back (line);
    if (kept.empty() && !lines.empty())
        queueFile().deleteFile();
    else if (kept.size() != lines.size())
        (void)halvek::platform::replaceFileSafely (queueFile(), joinLines (kept));
    queueLock().exit();
}

void KitDownloads::pickUp()
{
    if (pickedUp || state.load() != ready)
        return;
    pickedUp = true;

    std::vector<juce::String> saved;
    if (!queueLockHeld && queueLock().tryEnter())
    {
        for (const auto& line : queueLines (queueFile()))
            if (!listHas (saved, line))
                saved.push_back (line);
        queueLock().exit();
    }
    auto candidates = saved;
    for (const auto& kit : kitNames())
        if (!listHas (candidates, kit))
            candidates.push_back (kit);

    for (const auto& kit : candidates)
    {
        const auto* entry = chosenEntry (kit);
        if (entry == nullptr)
            continue;
        const auto file = kitFile (kit);
        const bool unfinished =
            (listHas (saved, kit) && !isComplete (*entry, file)) || hasPartialDownload (*entry, file);
        if (!unfinished)
            continue;
        if (!isActive (kit))
        {
            if (!tryKitLock (kit))
                continue; // another process downloads it
            releaseKitLock (kit);
        }
        track (kit);
        resumable.insert (kit);
        if (!isFileHere (pauseMarkerFile (kit)))
            kitsToRestart.push_back (kit);
    }
    editQueueFile (
        [this] (const juce::String& kit)
        {
            const auto* entry = chosenEntry (kit);
            return entry == nullptr || isComplete (*entry, kitFile (kit));
        });
}

void KitDownloads::resumeSavedQueue()
{
    restartAllowed = true;
    pump();
}

void KitDownloads::restartPickedUp()
{
    if (!pickedUp || !restartAllowed || restarted)
        return;
    restarted = true;
    for (const auto& kit : std::exchange (kitsToRestart, {}))
        if (resumable.count (kit) != 0)
            if (const auto refused = startDownload (kit); refused.isNotEmpty())
                resumeErrors[kit] = refused;
}

void KitDownloads::watchOtherProcesses()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (state.load() != ready || now - lastLookAtOthers < lookIntervalMs)
        return;
    lastLookAtOthers = now;
    for (const auto& kit : kitNames())
    {
        const auto* entry = chosenEntry (kit);
        if (entry == nullptr || isActive (kit))
        {
            elsewhere.erase (kit);
            continue;
        }
        if (!tryKitLock (kit))
        {
            if (cancelRequested.count (kit) == 0)
            {
                elsewhere.insert (kit);
                track (kit);
                resumable.erase (kit);
                continue;
            }
        }
        else
        {
            // A kit queued here keeps the lock only once it starts; a probe lets it go at once.
            if (!isActive (kit))
                releaseKitLock (kit);
            cancelRequested.erase (kit);
        }
        // Let go by the other process (or cancelled there at our request): shown from the files.
        if (elsewhere.erase (kit) != 0)
        {
            if (hasPartialDownload (*entry, kitFile (kit)))
                resumable.insert (kit);
            else if (!isFileHere (kitFile (kit)))
            {
                tracked.erase (std::remove (tracked.begin(), tracked.end(), kit), tracked.end());
                resumable.erase (kit);
            }
        }
    }
}

bool KitDownloads::obeyRequests()
{
    for (const auto& [kit, d] : downloads)
    {
        if (!isActive (kit))
            continue;
        const auto file = requestFile (kit);
        if (!isFileHere (file))
            continue;
        const auto asked = file.loadFileAsString().trim();
        file.deleteFile();
        fileFacts->forget (file);
        const auto name = kit; // the calls below may change the map
        if (asked == "cancel")
            cancel (name);
        else if (asked == "pause")
            pause (name);
        return true;
    }
    return false;
}

void KitDownloads::askOtherProcess (const juce::String& kit, const char* request)
{
    writeMarker (requestFile (kit), request);
}
} // namespace kiru
