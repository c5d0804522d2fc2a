// The kit host: loads kits on its loader thread, publishes each finished kit to the audio thread by
// one atomic exchange, keeps every replaced kit alive until the render has let go of it, and then
// hands it to its reaper thread. Every operation runs on the message thread except the loader's
// body and the render's acknowledgement.
#pragma once

#include "host/kits/KitEngineSettings.h"
#include "host/kits/KitLoadJob.h"
#include "host/kits/KitPublication.h"
#include "host/kits/KitRemovalJob.h"
#include "host/kits/LoadedKit.h"
#include "host/kits/PlayingKit.h"
#include "host/kits/Reaper.h"
#include "sampler/samples/LoadProgress.h"
#include "sampler/samples/SampleLocator.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvek::drums
{
class KitHost : public PlayingKit
{
public:
    using EngineSettings = KitEngineSettings;
    using Start = KitStart;
    using MissingSamples = KitMissingSamples;

    enum Status : std::int32_t
    {
        noKit = 0,
        loadingKit = 1,
        kitLoaded = 2,
        loadFailed = 3
    };

    struct Request
    {
        std::string path;
        double sampleRate = 0.0;
        EngineSettings settings;
        Start start;
    };

    // A queued deletion of a kit file, in order of request.
    struct RemovalRequest
    {
        juce::File file;
        std::function<void (bool deleted)> completion;
        std::shared_ptr<std::atomic<std::int32_t>> result; // -1 pending, 1 gone, 0 deleting failed
        bool started = false;                              // the removal job is posted
        bool refused = false;                              // not a kit entry: never listed
    };

    struct Progress
    {
        std::int32_t samplesLoaded = 0;
        std::uint64_t bytesLoaded = 0;
        std::int32_t samplesExpected = 0;
    };

    // Publishes into `kits`, which the render reads and which outlives the host. Starts the reaper.
    explicit KitHost (KitPublication& kits);
    // Waits for a running load and for the reaper to drain, then destroys the kits it still owns on
    // this thread, once the render no longer announces any of them.
    ~KitHost() override;
    KitHost (const KitHost&) = delete;
    KitHost& operator= (const KitHost&) = delete;

    // Hooks, installed by the owner before the first load; each is called on the message thread
    // without the host's lock held, except the return hook and the insert lookup (loader thread).
    std::function<void (const std::string& path, bool ok)> onLoaded;
    std::function<void()> onChange; // the playing kit changed
    std::function<void (const LoadedKit&)> beforePublish;
    ReturnHook returnHook;
    std::function<Start (const std::string& path)> startHook;
    InsertLookup insertLookup;

    // Requests a kit: the parked kit when it matches (published by the next poll, no loader), else
    // the loader starts now, or after the running load, which is published first.
    void load (std::string path, double sampleRate);
    // With parking on, builds the kit in the background on a preparation thread and parks it, unless
    // it is current, parked and still matching, or a load, an uncollected preparation or a missing
    // sample rate stands in the way. Returns at once.
    void prepare (std::string path);
    // Frees the parked kit, if any (on the reaper).
    void unpark();
    // Whether the parked kit is of the path (text equality), the rate, the host's engine settings
    // and the kit file's current modification time.
    bool parkedMatches (const std::string& path, double rate) const;
    LoadedKit* parkedKit() const noexcept { return parked.get(); }
    // Message thread: whether the kit is still the host's, alive: playing, retired but not yet
    // released, or parked.
    bool holds (const LoadedKit* kit) const noexcept;

    // Deletes a kit file once nothing of the host uses it; meanwhile no host in the process loads,
    // prepares or parks it. Only a ".json" or ".hkit" entry directly in a kit folder (the folders of
    // the `setKitPaths` entries) or in one of their immediate sub-folders is deleted; any other path
    // completes with false in this call's poll. The completion runs on the message thread.
    void requestRemoval (const std::string& path, std::function<void (bool deleted)> completion);
    // Test seam: how the removal job deletes an entry (empty: unlink).
    KitFileDeleter removalDeleter;
    // Plays nothing; a running load's result is discarded.
    void unload();
    // The 10 Hz tick: collects a finished load, publishes it, reports it, releases retired kits
    // the render has let go of, and runs the playing engine's housekeeping.
    void poll();
    // Whether a poll has nothing to follow: no load requested, running or finished, no kit being
    // prepared or unparked, no removal waiting and no retired kit left to release. Message thread.
    bool rests() const;
    // Blocks until the requested kit is published and its measuring has ended.
    void waitUntilLoaded();

    void setCacheFolder (std::string folder);
    std::string cacheFolder() const;
    void setSettings (const EngineSettings& next);
    EngineSettings engineSettings() const;
    void setKitPaths (std::map<std::string, std::string> paths);
    void setSampleLocations (sampler::SampleLocator locations);

    // Whether a kit object of the path, at its file's current stamp and the current preload, has
    // finished measuring in this process.
    bool isMeasured (const std::string& path) const;
    // Whether the kit was measured in this process or by an earlier run, whose measure cache in
    // the cache folder holds entries for it: a load then reads sample heads only.
    bool wasMeasured (const std::string& path) const;

    // Counters of the running load (of the last one when none runs).
    Progress progress() const;
    std::string lastError() const;
    MissingSamples publishedMissing() const;
    LoadedKit* current() const noexcept { return publication.current(); }
    // Any thread: runs the job on the reaper thread behind everything queued before it (so before a
    // kit the host retires later is freed); the job is destroyed there too, so what it owns is freed
    // off the message and audio threads. Used to join threads that still read a replaced kit.
    void postToReaper (Reaper::Job job) { reaper->post (std::move (job)); }
    LoadedKit* playingKit() const noexcept override { return current(); }
    std::uint64_t playingGeneration() const noexcept override { return (std::uint64_t)generation.load(); }
    bool isReaperThread() const noexcept { return reaper != nullptr && reaper->isWorkerThread(); }

    std::atomic<std::int32_t> status{noKit};
    std::atomic<std::int32_t> generation{0}; // moves whenever the playing kit changes
    std::atomic<double> sampleRate{0.0};     // of the last request
    std::atomic<bool> measuredBefore{false}; // the last requested kit was measured earlier (wasMeasured)
    // Released kits and finished preparations are parked instead of freed. Off by default.
    std::atomic<bool> parking{false};

private:
    KitLoadJob makeJob (const std::string& path, double rate, const EngineSettings& engine,
                        const Start& start) const; // caller holds `mutex`
    void startNext();
    void runPreparation (const KitLoadJob& job);
    void runLoader (const KitLoadJob& job);
    void releaseRetired();
    void park (std::unique_ptr<LoadedKit> kit);
    bool parkedMatchesLocked (const std::string& path, double rate) const; // caller holds `mutex`
    bool mayPrepareLocked (const std::string& path) const;                 // caller holds `mutex`
    void collectPreparation();
    void pollRemovals();
    bool isKitInUse (const RemovalRequest& removal) const;

    KitPublication& publication;

    mutable std::mutex mutex;
    std::shared_ptr<LoadProgress> loadProgress;              // guarded
    std::string sampleCacheFolder;                           // guarded
    std::map<std::string, std::string> kitPaths;             // guarded
    std::thread loaderThread;                                // guarded
    Request request;                                         // guarded
    EngineSettings settings;                                 // guarded
    bool pending = false, loading = false, finished = false; // guarded
    std::unique_ptr<LoadedKit> resultKit;                    // guarded
    std::string resultPath, resultError, lastErrorText;      // guarded
    sampler::SampleLocator sampleLocations;                  // guarded
    MissingSamples loaderMissing, publishedMissingReport;    // guarded
    bool discardResult = false;                              // guarded
    std::string loadingPath;                                 // guarded
    bool unparkRequested = false;                            // guarded: the next poll publishes `parked`
    std::unique_ptr<LoadedKit> prepared;                     // guarded
    bool preparedReady = false;                              // guarded
    std::thread preparerThread;                              // guarded; joined by the poll that collects
    std::string preparingPath;                               // guarded

    // Message thread only: the one kit that is built but not played, and the queued removals.
    std::unique_ptr<LoadedKit> parked;
    std::vector<RemovalRequest> removals;

    // Message thread only: every published kit not yet released, and those no longer current.
    std::vector<std::unique_ptr<LoadedKit>> kits;
    std::vector<LoadedKit*> retired;

    std::unique_ptr<Reaper> reaper;
};
} // namespace halvek::drums
