// The product's kit download service: one object per kit catalogue address in a process, shared
// by every product processor of that process. Its "Kit manifest" thread fetches the catalogue
// from the content server; its queue (message thread) starts one kit download at a time, pauses,
// resumes and cancels them, and answers what each kit's state is. Nothing here pushes to the
// user interface: the product's tick calls pump and reads the answers.
#pragma once

#include "content/downloads/Catalog.h"
#include "content/downloads/Download.h"
#include "content/downloads/ProcessLock.h"
#include "kit/seal/ContentKey.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace halvek::net
{
class Request;
}

namespace halvek::drums
{
class FileFacts;
}

namespace kiru
{
// The catalogue's announcement that the server has content for a newer application.
struct AppUpdateOffer
{
    int version = 0;
    juce::String label;
    juce::String url;
};

class KitDownloads : private juce::Thread
{
public:
    using CatalogEntry = halvek::drums::content::CatalogEntry;
    using NetAttempt = halvek::drums::content::NetAttempt;
    using ContentKey = halvek::sampler::ContentKey;

    enum ListState
    {
        idle = 0,        // no fetch was ever started (no catalogue address)
        fetching = 1,    // a fetch is running
        ready = 2,       // the catalogue holds an entry; final for the life of the object
        unavailable = 3, // the last fetch gave no usable entry; listErrorKind says why
    };

    // The process's object for the catalogue address, made on first request; a later request for
    // the same address while it lives gets the same object (its folder, key and version stay).
    // Without a content key the catalogue is still fetched, but no kit can be downloaded.
    static std::shared_ptr<KitDownloads> forManifest (const juce::URL& manifest, const juce::File& kitsFolder,
                                                      const std::optional<ContentKey>& contentKey,
                                                      int contentVersion);

    // Starts the catalogue fetch at once when the address is not empty.
    KitDownloads (const juce::URL& manifest, const juce::File& kitsFolder,
                  const std::optional<ContentKey>& contentKey, int contentVersion);
    ~KitDownloads() override;

    //==============================================================================================
    // The catalogue. Queries answer "none" until the list state is ready.
    const juce::URL& manifestAddress() const { return manifest; }
    // Fetches again unless there is no address, a fetch runs, or the catalogue is ready.
    void retryList();
    int listState() const { return state.load(); }
    // The first "full" entry of that exact name.
    std::optional<CatalogEntry> entryFor (const juce::String& kit) const;
    // Every entry's name once, in catalogue order.
    std::vector<juce::String> kitNames() const;
    std::optional<AppUpdateOffer> appUpdateOffer() const;
    int listErrorKind() const;
    int listHttpStatus() const;

    // Any thread. Newest first, at most 20 records; the newest "kit list" record is never the one
    // dropped.
    void appendConnectionRecord (const NetAttempt& attempt);
    std::vector<NetAttempt> connectionLog() const;

    //==============================================================================================
    // The queue (message thread).
    halvek::drums::content::Download* download (const juce::String& kit);
    // "" when queued (or nothing to do), else the text to show.
    juce::String startDownload (const juce::String& kit);
    void pause (const juce::String& kit);
    void cancel (const juce::String& kit);
    void pump();
    halvek::drums::content::DownloadStatus progress (const juce::String& kit);
    bool isActive (const juce::String& kit) const;
    bool isQueuedWaiting (const juce::String& kit) const;
    bool hasUnfinishedDownload (const juce::String& kit);
    bool isBusy() const;
    juce::int64 bytesStillNeeded (const juce::String& kit);
    juce::int64 freeBytes() const;
    juce::String checkFreeSpace (const juce::String& kit);
    static juce::String formatSize (juce::int64 bytes);
    juce::File kitFile (const juce::String& kit);
    bool setKitsFolder (const juce::File& folder);
    const juce::File& currentKitsFolder() const { return kitsFolder; }
    juce::String resumeError (const juce::String& kit) const;
    // Another process on this kits folder downloads the kit (seen within 250 ms).
    bool isDownloadingElsewhere (const juce::String& kit) const { return elsewhere.count (kit) != 0; }
    std::vector<juce::String> trackedKits() const { return tracked; }
    void setLocator (const void* owner, std::function<juce::File (const juce::String&)> locator);
    void removeLocator (const void* owner);
    void markRemoving (const juce::String& kit);
    void clearRemoving (const juce::String& kit);
    // Beside the kit file: "paused by the user" while the user's pause holds.
    juce::File pauseMarkerFile (const juce::String& kit);
    // Beside the kit file: "pause" or "cancel" asked of the process that downloads the kit.
    juce::File requestFile (const juce::String& kit);
    // The downloads an earlier run left unfinished restart from the next pump on (once); the
    // product editor calls it when it opens, so they restart only once the user sees the product.
    void resumeSavedQueue();

    // The queue file of the kits folder: one kit name a line, kept while this process owns it.
    static constexpr const char* queueFileName = ".download-queue";

    // The free space of the kits folder's volume; tests install their own.
    std::function<juce::int64 (const juce::File&)> freeSpaceOf;
    // For the downloads made from now on.
    halvek::drums::content::DownloadTiming downloadTiming;

private:
    void run() override;
    void fetchCatalogue();
    const CatalogEntry* chosenEntry (const juce::String& kit) const;

    struct PartFacts
    {
        juce::String key;
        juce::int64 bytesOnDisk = 0, baselineBytes = 0;
        bool complete = false, partial = false;
    };
    const PartFacts& partFacts (const juce::String& kit, const CatalogEntry& entry);
    void settleDownload (const juce::String& kit, int state);
    bool folderIsWritable (const juce::File& folder);
    void removeFromQueue (const juce::String& kit);
    void track (const juce::String& kit);
    void writeMarker (const juce::File& file, const juce::String& text);
    void shutDownQueue();

    // Between processes (inter-process locks, the queue file, request files).
    bool tryKitLock (const juce::String& kit);
    void releaseKitLock (const juce::String& kit);
    ProcessLock& queueLock();
    juce::File queueFile() const { return kitsFolder.getChildFile (queueFileName); }
    void saveQueue();
    void editQueueFile (const std::function<bool (const juce::String&)>& drop);
    void pickUp();
    void restartPickedUp();
    void watchOtherProcesses();
    bool obeyRequests();
    void askOtherProcess (const juce::String& kit, const char* request);
    bool isFileHere (const juce::File& file);

    // Catalogue side (the fetch thread publishes under listMutex, logs under logMutex).
    std::mutex streamMutex;
    halvek::net::Request* requestInProgress = nullptr;
    const juce::URL manifest;
    juce::File kitsFolder;
    std::map<const void*, std::function<juce::File (const juce::String&)>> locators;
    const std::optional<ContentKey> contentKey;
    const int contentVersion;
    std::optional<AppUpdateOffer> appOffer;
    mutable std::mutex listMutex;
    int lastErrorKind = 0, lastHttpStatus = 0;
    mutable std::mutex logMutex;
    std::deque<NetAttempt> log;
    std::vector<CatalogEntry> catalogue;
    std::atomic<int> state{idle};

    // Queue side (message thread). The file facts cache is held for the object's life.
    std::shared_ptr<halvek::drums::FileFacts> fileFacts;
    std::map<juce::String, std::unique_ptr<halvek::drums::content::Download>> downloads;
    std::map<juce::String, std::pair<juce::uint32, bool>> writableFolders;
    std::map<juce::String, PartFacts> partFactsCache;
    std::vector<juce::String> tracked;
    std::vector<juce::String> queue;
    std::map<juce::String, std::unique_ptr<ProcessLock>> kitLocks;
    std::unique_ptr<ProcessLock> queueLockObject;
    bool queueLockHeld = false;
    std::vector<juce::String> lastSavedQueue;
    std::set<juce::String> resumable, elsewhere, cancelRequested, removing;
    std::map<juce::String, juce::String> resumeErrors;
    std::vector<juce::String> kitsToRestart;
    bool pickedUp = false, restartAllowed = false, restarted = false;
    double lastLookAtOthers = -1.0e9;

    JUCE_DECLARE_NON_COPYABLE (KitDownloads)
};
} // namespace kiru
