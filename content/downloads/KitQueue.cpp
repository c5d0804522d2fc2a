// The download queue: requests to download, pause and cancel a kit become work for the per-kit
// downloads, one kit at a time per process, and each kit's state is answered from its download or
// from its files. Message thread.
#include "content/downloads/KitDownloads.h"

#include "content/downloads/Download.h"
#include "content/downloads/KitFileQueries.h"
#include "core/files/FileFacts.h"
#include "core/platform/SafeFileWrite.h"

namespace kiru
{
using namespace halvek::drums::content;
using halvek::drums::FileFacts;

namespace
{
// How long folderIsWritable trusts an earlier answer before it asks the file system again.
constexpr juce::uint32 writableCacheMs = 5000;
// Room that must stay free beyond the bytes of the downloads themselves.
constexpr juce::int64 freeSpaceMargin = 64LL * 1024 * 1024;

bool contains (const std::vector<juce::String>& list, const juce::String& kit)
{
    return std::find (list.begin(), list.end(), kit) != list.end();
}

bool isFile (FileFacts& cache, const juce::File& file)
{
    const auto facts = cache.get (file);
    return facts.exists && !facts.isDirectory;
}
} // namespace

void KitDownloads::shutDownQueue()
{
    // Every download is stopped before the states are read, so one that finished while stopping is
    // seen as finished and dropped from the queue. The queue is saved while the queue lock is
    // still held, and the downloads are destroyed before their kit locks, so no other process gets
    // a kit that a download here could still be writing.
    for (auto& [kit, d] : downloads)
        d->pauseAndWait();
    for (const auto& [kit, d] : downloads)
        if (d->status().state == stateFinished)
            removeFromQueue (kit);
    // The kits still queued stay in the queue file for the next run.
    saveQueue();
    downloads.clear();
    kitLocks.clear();
    if (queueLockObject != nullptr)
        queueLockObject->exit();
}

// Makes the kit's download on first request, and null means no catalogue entry or no content key.
// The map owns the object: the pointer dies when startDownload replaces a failed download, when
// the folder changes and at shutdown. The target file is settled here, at creation.
Download* KitDownloads::download (const juce::String& kit)
{
    if (const auto found = downloads.find (kit); found != downloads.end())
        return found->second.get();
    const auto* entry = chosenEntry (kit);
    if (entry == nullptr || !contentKey)
        return nullptr;
    auto made = std::make_unique<Download> (*entry, kitFile (kit), *contentKey);
    made->timing = downloadTiming;
    made->onAttempt = [this] (const NetAttempt& attempt) { appendConnectionRecord (attempt); };
    return (downloads[kit] = std::move (made)).get();
}

juce::String KitDownloads::startDownload (const juce::String& kit)
{
    // Asked before download(), whose null answer doesn't tell a missing key from a missing entry.
    if (!contentKey && chosenEntry (kit) != nullptr)
        return "Kits can't be downloaded without the content key.";
    auto* d = download (kit);
    if (d == nullptr)
        return "Not available to download right now. Try again later.";
    if (d->status().state == stateFinished)
        return {};
    if (removing.count (kit) != 0)
        return "Still being removed. Try again in a moment.";
    if (const auto text = checkFreeSpace (kit); text.isNotEmpty())
        return text;
    // A failed download would be handed out again by download(), so it is replaced. From here on d
    // points to a destroyed object and must not be used.
    if (d->status().state == stateFailed && !isActive (kit))
    {
        // A fresh download continues from the parts already on disk.
        downloads.erase (kit);
        download (kit);
    }
    (void)kitsFolder.createDirectory();
    // Starting a kit overrides an earlier pause, so its resumable mark, its error and the marker
    // file all go. Each deletion is followed by forget, since the facts cache may still describe
    // the file.
    resumable.erase (kit);
    resumeErrors.erase (kit);
    pauseMarkerFile (kit).deleteFile();
    fileFacts->forget (pauseMarkerFile (kit));
    track (kit);
    if (!contains (queue, kit))
        queue.push_back (kit);
    pump();
    return {};
}

// Does one step of queue work and is called again and again: it wakes pending downloads, takes in
// what other processes did, settles downloads that stopped and starts at most one kit.
// startDownload, pause and cancel end with it so that their effect doesn't wait for the next tick.
void KitDownloads::pump()
{
    for (auto& [kit, d] : downloads)
        d->resumeIfPending();
    pickUp();
    restartPickedUp();
    watchOtherProcesses();
    if (obeyRequests())
        return;

    // Settling may change the queue and the locks but leaves the downloads map alone, so this loop
    // may call it while iterating.
    juce::String active;
    for (auto& [kit, d] : downloads)
    {
        const auto s = d->status().state;
        if (s == stateDownloading || s == stateInstalling)
            active = kit;
        else
            settleDownload (kit, s);
    }
    // Walks a copy, because removeFromQueue changes the queue inside the loop. With A lacking a
    // catalogue entry, B locked by another process and C free, C starts, while A and B keep their
    // places and are tried again on a later pump.
    if (active.isEmpty())
        for (const auto& kit : std::vector<juce::String> (queue))
        {
            auto* d = download (kit);
            if (d == nullptr)
                continue; // no catalogue entry (yet): it waits in the queue
            if (!tryKitLock (kit))
            {
                elsewhere.insert (kit);
                continue;
            }
            // Asked once the lock is held: another process may have completed the kit while it
            // waited here, and then there is nothing to fetch.
            if (isComplete (d->catalogEntry(), d->kitFile()))
            {
                removeFromQueue (kit);
                releaseKitLock (kit);
                continue;
            }
            // A request file left from before would otherwise be read as a request against the
            // download about to start, so it is removed first.
            elsewhere.erase (kit);
            requestFile (kit).deleteFile();
            fileFacts->forget (requestFile (kit));
            d->start();
            break;
        }
    saveQueue();
}

// A failed kit gives up its place so that it can't hold back the ones behind it. The lock stays
// with a kit that is still queued, and is released for one that is not, which covers paused kits.
void KitDownloads::settleDownload (const juce::String& kit, int s)
{
    if (s == stateFinished || s == stateFailed)
        removeFromQueue (kit);
    if (!contains (queue, kit))
        releaseKitLock (kit);
}

void KitDownloads::pause (const juce::String& kit)
{
    writeMarker (pauseMarkerFile (kit), "paused by the user");
    resumeErrors.erase (kit);
    if (!isActive (kit))
    {
        // Taking the lock serves as the question whether another process is downloading the kit.
        // Success means none is, so the lock goes straight back; failure means the pause has to be
        // passed on.
        if (tryKitLock (kit))
            releaseKitLock (kit); // nobody downloads it
        else
            askOtherProcess (kit, "pause");
    }
    if (const auto found = downloads.find (kit); found != downloads.end())
        found->second->pause();
    // A paused kit leaves the queue, or the closing pump could start it again. That pump can give
    // the turn to the next kit.
    removeFromQueue (kit);
    resumable.insert (kit);
    pump();
}

void KitDownloads::cancel (const juce::String& kit)
{
    // Holding the lock decides who may delete the files. With it, the partial download is
    // discarded here; without it, the process that downloads the kit is asked to cancel, and the
    // local download is merely paused.
    if (tryKitLock (kit))
    {
        if (auto* d = download (kit))
            d->discard();
        requestFile (kit).deleteFile();
        fileFacts->forget (requestFile (kit));
    }
    else
    {
        askOtherProcess (kit, "cancel");
        if (auto* d = download (kit))
            d->pause();
        cancelRequested.insert (kit);
        elsewhere.erase (kit);
    }
    removeFromQueue (kit);
    tracked.erase (std::remove (tracked.begin(), tracked.end(), kit), tracked.end());
    resumable.erase (kit);
    resumeErrors.erase (kit);
    pauseMarkerFile (kit).deleteFile();
    fileFacts->forget (pauseMarkerFile (kit));
    // Released after the discard, so that another process can't begin the kit while its files are
    // being deleted.
    releaseKitLock (kit);
    // The queue file outlasts the process, so a line left in it could bring the cancelled kit back
    // in a later run.
    editQueueFile ([&kit] (const juce::String& line) { return line == kit; });
    pump();
}

// Another process's download comes first, then the local download, then the files alone. With no
// entry and no local download the default status is returned. fromFiles reads the entry, so it may
// be called only when there is one.
DownloadStatus KitDownloads::progress (const juce::String& kit)
{
    const auto* e = chosenEntry (kit);
    DownloadStatus result;
    const auto fromFiles = [&] (int s)
    {
        const auto& f = partFacts (kit, *e);
        // Progress counts what this update has to fetch. For an entry of 300 MB with 200 MB
        // already committed and 40 MB appended since, bytesOnDisk is 240 and the baseline 200,
        // which gives 40 of 100 MB.
        return DownloadStatus{s, f.bytesOnDisk - f.baselineBytes, e->totalBytes - f.baselineBytes, {}, 0, 0};
    };
    if (e != nullptr && elsewhere.count (kit) != 0)
        result = fromFiles (stateDownloading);
    else if (const auto found = downloads.find (kit); found != downloads.end())
        result = found->second->status();
    else if (e != nullptr)
        result = fromFiles (stateIdle);
    // A tracked kit whose files are complete counts as finished even if the local download is
    // missing, paused or failed, as happens when another process completed it. Running downloads
    // keep their own status.
    if (e != nullptr && result.state != stateDownloading && result.state != stateInstalling &&
        result.state != stateFinished && contains (tracked, kit) && partFacts (kit, *e).complete)
        result = {stateFinished, e->totalBytes, e->totalBytes, {}, 0, 0};
    return result;
}

bool KitDownloads::isActive (const juce::String& kit) const
{
    const auto found = downloads.find (kit);
    if (found == downloads.end())
        return false;
    const auto s = found->second->status().state;
    return s == stateDownloading || s == stateInstalling;
}

bool KitDownloads::isQueuedWaiting (const juce::String& kit) const
{
    return contains (queue, kit) && !isActive (kit);
}

bool KitDownloads::hasUnfinishedDownload (const juce::String& kit)
{
    if (elsewhere.count (kit) != 0 || isQueuedWaiting (kit))
        return true;
    if (const auto found = downloads.find (kit); found != downloads.end())
    {
        const auto s = found->second->status().state;
        // An idle download says nothing about earlier runs, so the files are asked instead. Any
        // other state but finished counts as unfinished, failed included.
        if (s != stateIdle)
            return s != stateFinished;
    }
    const auto* e = chosenEntry (kit);
    return e != nullptr && partFacts (kit, *e).partial;
}

bool KitDownloads::isBusy() const
{
    if (!queue.empty() || !elsewhere.empty())
        return true;
    // Catches a download that has left the queue but is still running, as pause can leave it.
    // setKitsFolder depends on this answer.
    for (const auto& [kit, d] : downloads)
        if (isActive (kit))
            return true;
    return false;
}

// Both branches measure the same remainder. With 300 MB in total, 240 on disk and a baseline of
// 200, the status gives 100 - 40 and the files give 300 - 240, so 60 MB each way. Negative results
// become 0.
juce::int64 KitDownloads::bytesStillNeeded (const juce::String& kit)
{
    const auto* e = chosenEntry (kit);
    if (e == nullptr)
        return 0;
    if (const auto found = downloads.find (kit); found != downloads.end())
    {
        const auto s = found->second->status();
        return s.state == stateFinished ? 0 : std::max<juce::int64> (0, s.total - s.done);
    }
    return std::max<juce::int64> (0, e->totalBytes - partFacts (kit, *e).bytesOnDisk);
}

juce::int64 KitDownloads::freeBytes() const
{
    auto folder = kitsFolder;
    // The kits folder may not exist yet, so the nearest existing folder above it is measured. The
    // climb ends at the root, which is its own parent.
    while (!folder.exists() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    if (freeSpaceOf)
        return freeSpaceOf (folder);
    return std::max<juce::int64> (0, folder.getBytesFreeOnVolume());
}

juce::String KitDownloads::checkFreeSpace (const juce::String& kit)
{
    // The other queued kits are counted as well, since they will take their space before or after
    // this one.
    auto need = bytesStillNeeded (kit);
    for (const auto& other : queue)
        if (other != kit)
            need += bytesStillNeeded (other);
    const auto free = freeBytes();
    // JUCE reports 0 when it can't find out the free space, so 0 lets the download go ahead.
    // Otherwise the margin applies: 500 MB needed with 550 MB free is refused, because 564 MB are
    // required. The text names the need without the margin.
    if (free > 0 && free < need + freeSpaceMargin)
        return "Not enough free space: needs " + formatSize (need) + ", " + formatSize (free) + " free";
    return {};
}

juce::String KitDownloads::formatSize (juce::int64 bytes)
{
    constexpr double gib = 1024.0 * 1024.0 * 1024.0, mib = 1024.0 * 1024.0;
    // Units are powers of 1024. Below 1 GB the size is rounded to whole megabytes and never shown
    // as less than 1: 1.5 GiB gives "1.5 GB" and 300 KiB gives "1 MB".
    if ((double)bytes / gib >= 1.0)
        return juce::String ((double)bytes / gib, 1) + " GB";
    const auto megabytes = std::max<juce::int64> (1, (juce::int64)std::nearbyint ((double)bytes / mib));
    return juce::String (megabytes) + " MB";
}

juce::File KitDownloads::kitFile (const juce::String& kit)
{
    const auto* e = chosenEntry (kit);
    const auto fallback = kitsFolder.getChildFile (e != nullptr ? e->file : kit + ".hkit");
    // Just the first locator in the map is asked, and the map is ordered by owner address, not by
    // time of registration.
    if (locators.empty() || !locators.begin()->second)
        return fallback;
    const auto located = locators.begin()->second (kit);
    // A located file is accepted only if it exists as an .hkit file in a writable folder, because
    // the side file, the pause marker and the request file are placed beside it.
    if (located == juce::File() || !located.hasFileExtension (".hkit") || !isFile (*fileFacts, located) ||
        !folderIsWritable (located.getParentDirectory()))
        return fallback;
    return located;
}

bool KitDownloads::folderIsWritable (const juce::File& folder)
{
    const auto now = juce::Time::getMillisecondCounter();
    auto& cached = writableFolders[folder.getFullPathName()];
    // A time of 0 marks a folder not asked about yet, which is why the stored time is at least 1.
    // The unsigned subtraction survives the counter's wrap: from 0xFFFFFF00 to 100 gives 356 ms,
    // still fresh.
    if (cached.first != 0 && now - cached.first <= writableCacheMs)
        return cached.second;
    cached = {std::max<juce::uint32> (now, 1), folder.hasWriteAccess()};
    return cached.second;
}

bool KitDownloads::setKitsFolder (const juce::File& folder)
{
    if (folder == kitsFolder)
        return true;
    // A refusal changes nothing, so the caller can try again once the queue is empty and no
    // download runs.
    if (isBusy())
        return false;
    for (auto& [kit, d] : downloads)
        d->pauseAndWait();
    downloads.clear();
    kitLocks.clear();
    // Must come before kitsFolder changes and before the queue lock goes: queueFile() is derived
    // from the current folder, so a later save would concern the new folder's queue.
    saveQueue();
    queueLockObject.reset();
    queueLockHeld = false;
    kitsFolder = folder;
    partFactsCache.clear();
    pickedUp = false;
    return true;
}

juce::String KitDownloads::resumeError (const juce::String& kit) const
{
    const auto found = resumeErrors.find (kit);
    return found != resumeErrors.end() ? found->second : juce::String();
}

void KitDownloads::setLocator (const void* owner, std::function<juce::File (const juce::String&)> locator)
{
    // A second call by the same owner replaces its locator. The function is kept until
    // removeLocator, so whatever it captures has to live that long.
    locators[owner] = std::move (locator);
}

void KitDownloads::removeLocator (const void* owner)
{
    locators.erase (owner);
}

void KitDownloads::markRemoving (const juce::String& kit)
{
    removing.insert (kit);
}

void KitDownloads::clearRemoving (const juce::String& kit)
{
    removing.erase (kit);
}

juce::File KitDownloads::pauseMarkerFile (const juce::String& kit)
{
    const auto file = kitFile (kit);
    return file.getSiblingFile (file.getFileName() + ".part.paused");
}

juce::File KitDownloads::requestFile (const juce::String& kit)
{
    const auto file = kitFile (kit);
    return file.getSiblingFile (file.getFileName() + ".part.request");
}

// Answers from a cache that is refilled when its key changes. The reference points into the cache:
// the next call for the same kit may overwrite it, and setKitsFolder clears it, so copy what must
// last.
const KitDownloads::PartFacts& KitDownloads::partFacts (const juce::String& kit, const CatalogEntry& entry)
{
    const auto file = kitFile (kit);
    const auto side = partFileFor (file);
    auto& cache = *fileFacts;
    const auto a = cache.get (file), b = cache.get (side);
    juce::String key;
    // The key joins the path, existence, size and modification time of both files with the entry's
    // label and total, so a change on disk or in the catalogue brings a new reading of the parts
    // tables.
    key << file.getFullPathName() << "|" << (int)a.exists << a.size << ":" << a.modified << "|"
        << (int)b.exists << b.size << ":" << b.modified << "|" << entry.label << "|" << entry.totalBytes;
    auto& facts = partFactsCache[kit];
    if (facts.key != key)
        facts = {key, bytesOnDisk (entry, file), baselineBytes (entry, file), isComplete (entry, file),
                 hasPartialDownload (entry, file)};
    return facts;
}

void KitDownloads::removeFromQueue (const juce::String& kit)
{
    queue.erase (std::remove (queue.begin(), queue.end(), kit), queue.end());
}

void KitDownloads::track (const juce::String& kit)
{
    if (!contains (tracked, kit))
        tracked.push_back (kit);
}

void KitDownloads::writeMarker (const juce::File& file, const juce::String& text)
{
    (void)file.getParentDirectory().createDirectory();
    // A marker that cannot be written is not reported: the download reports its own failures.
    (void)halvek::platform::replaceFileSafely (file, text);
    // Tells the facts cache about the file just written, the counterpart of forget after a
    // deletion.
    fileFacts->record (file);
}
} // namespace kiru
