// The kit host's request state, loader thread, collection, publication and release.
#include "host/kits/KitHost.h"

#include "core/files/FileFacts.h"
#include "core/log/DiagLog.h"
#include "core/memory/LargeBlocks.h"
#include "core/threads/ThreadClass.h"
#include "host/kits/KitRemovals.h"
#include "host/measure/MeasureCacheFile.h"
#include "host/measure/MeasuredKits.h"
#include "kit/fields/KitCacheFileName.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace halvek::drums
{
namespace
{
// Distinct for every kit published in the process, so per-kit tables never meet another kit.
std::atomic<std::uint64_t> publishedKits{0};
} // namespace

KitHost::KitHost (KitPublication& kits) : publication (kits), reaper (std::make_unique<Reaper>()) {}

// The threads are moved out under the lock and joined without it, because the loader and the
// preparer each take the same lock to store their result. A join with the lock held would never
// return.
KitHost::~KitHost()
{
    std::thread loader, preparer;
    {
        const std::lock_guard lock (mutex);
        pending = false;
        loader = std::move (loaderThread);
        preparer = std::move (preparerThread);
    }
    if (loader.joinable())
        loader.join(); // a running load is waited for, not cancelled
    if (preparer.joinable())
        preparer.join();
    // From here the render finds no published kit to pick up. A block already under way may still
    // hold the old one, which is why the kits themselves are destroyed last.
    publication.exchange (nullptr);
    reaper->free (std::move (parked)); // after its spare-insert job, which runs first
    {
        // A preparation that no poll collected is still here after the join, so it goes to the
        // reaper as well.
        const std::lock_guard lock (mutex);
        reaper->free (std::move (prepared));
    }
    // The reaper is drained before it is destroyed, so the queued frees and removal jobs have run
    // by then.
    reaper->waitUntilIdle();
    reaper.reset();

    // A block that announced one of these kits before the exchange may still be rendering it.
    for (const auto& removal : removals)
        if (!removal.refused)
            unmarkKitRemoval (removal.file); // never completed: the file stays on disk

    // Compares addresses without dereferencing the announced kit, so it also works when the
    // publication names a kit this host does not own.
    const auto announcedIsOurs = [this]
    {
        const auto* announced = publication.acknowledged();
        return announced != nullptr &&
               std::any_of (kits.begin(), kits.end(),
                            [announced] (const auto& kit) { return kit.get() == announced; });
    };
    while (announcedIsOurs())
        std::this_thread::yield();
    // The retired list holds bare pointers into the kits list, so it is emptied before the kits
    // are destroyed.
    retired.clear();
    kits.clear();
    resultKit.reset();
}

// Records the latest request and picks one of two ways to serve it: the next poll publishes the
// parked kit, or a loader builds the kit. The request is a single slot: while A loads, asking for
// B and then C leaves C, so poll publishes A and then starts C.
void KitHost::load (std::string path, double rate)
{
    // The hook and the measured check both run before the lock is taken. The check locks the mutex
    // itself through the settings and cache folder getters, and a std::mutex must not be locked
    // twice by one thread.
    Start start = startHook ? startHook (path) : Start{};
    measuredBefore.store (wasMeasured (path));

    const std::lock_guard lock (mutex);
    sampleRate.store (rate);
    if (isKitBeingRemoved (path))
    {
        // Dropped without a report; a load or preparation of the file could only be discarded.
        pending = false;
        unparkRequested = false;
        // Set only when a result is running or waiting. If it were set on an idle host, it would
        // swallow the result of the next load instead.
        discardResult = loading || finished;
        status.store (publication.current() != nullptr ? kitLoaded : noKit);
        return;
    }
    // Decided before the next line moves the path into the request, since the comparison needs the
    // text.
    const bool takeParked = parkedMatchesLocked (path, rate);
    request = Request{std::move (path), rate, settings, std::move (start)};
    status.store (loadingKit);
    if (takeParked)
    {
        pending = false;
        // The parked kit answers this newer request, so a load still running for an older one must
        // not be published over it.
        discardResult = loading || finished;
        unparkRequested = true;
        return;
    }
    unparkRequested = false;
    pending = true;
    // With a loader running or its result uncollected, the request stays pending, and the poll
    // that collects that result starts it.
    if (!loading && !finished)
        startNext();
}

// Copies the settings, kit paths, sample locations and hooks into the job, so the build reads none
// of the host's guarded fields and a later setter call does not affect it. The kit lookup answers
// an unknown name with an empty string.
KitLoadJob KitHost::makeJob (const std::string& path, double rate, const EngineSettings& engine,
                             const Start& start) const
{
    KitLoadJob job;
    job.path = path;
    job.sampleRate = rate;
    job.cacheFolder = sampleCacheFolder;
    job.returnHook = returnHook;
    job.kitLookup = [paths = kitPaths] (const std::string& name, const std::string&)
    {
        const auto it = paths.find (name);
        return it != paths.end() ? it->second : std::string();
    };
    job.sampleLocations = sampleLocations;
    job.settings = engine;
    job.start = start;
    job.insertLookup = insertLookup;
    return job;
}

// The caller holds the lock and has joined or moved out the previous loader thread, because
// assigning to a std::thread that is still joinable ends the process. The new thread can store its
// result only after the caller lets go of the lock.
void KitHost::startNext()
{
    KitLoadJob job = makeJob (request.path, request.sampleRate, request.settings, request.start);
    job.progress = std::make_shared<LoadProgress>(); // this load's own counters, kept by its kit

    pending = false;
    loading = true;
    loadingPath = request.path;
    loadProgress = job.progress;
    try
    {
        loaderThread = std::thread ([this, job = std::move (job)] { runLoader (job); });
    }
    catch (const std::system_error& e)
    {
        // No loader thread: the load fails like any other and the process goes on.
        loading = false;
        // Marks a result without a kit as finished, so the next poll reports it through the same
        // path as a failed build, with the system's message as the error text.
        finished = true;
        resultKit.reset();
        resultPath = loadingPath;
        resultError = loadingPath + ": " + e.what();
        loaderMissing = {};
    }
}

// Loader thread body. The build runs without the lock, so the message thread is not held up; the
// result and the change from loading to finished are then stored in one locked step, so poll sees
// either both or neither.
void KitHost::runLoader (const KitLoadJob& job)
{
    applyThreadClass (ThreadClass::utility);
    std::string error;
    MissingSamples missing;
    auto kit = buildLoadedKit (job, error, &missing);
    // What the load's workers used and freed goes back to the system before the kit plays.
    returnFreeMemory();

    const std::lock_guard lock (mutex);
    loaderMissing = std::move (missing);
    resultKit = std::move (kit);
    resultPath = job.path;
    resultError = std::move (error);
    loading = false;
    finished = true;
}

// Collects a preparation first, then takes at most one kit, from the parked slot or from the
// loader, and publishes it. Releasing comes after publishing, so the kit just replaced can go in
// the same tick, and removals come last because a release may have ended the use they wait for.
void KitHost::poll()
{
    collectPreparation();

    std::unique_ptr<LoadedKit> kit;
    std::string name;
    bool collected = false, loadingContinues = false;
    std::thread finishedLoader;

    bool unparkNow = false;
    std::string requested;
    {
        const std::lock_guard lock (mutex);
        // The flag is taken under the lock, but the parked kit belongs to the message thread and
        // is handled without it.
        unparkNow = std::exchange (unparkRequested, false);
        requested = request.path;
    }
    if (unparkNow)
    {
        if (parked != nullptr && parked->path == requested)
        {
            if (parked->engine != nullptr)
                parked->engine->resetInserts(); // tails of its last play must not sound again
            kit = std::move (parked);
            name = kit->path;
            collected = true;
            const std::lock_guard lock (mutex);
            // A load whose result will be discarded does not count, so it cannot hold the status
            // at loading.
            loadingContinues = pending || (loading && !discardResult);
        }
        else
        {
            // The parked kit went meanwhile: load it after all.
            const std::lock_guard lock (mutex);
            // The request still holds the path, rate and settings, so it can go to the loader
            // unchanged. If a discarded load is still in the way, the branch below starts this one
            // after clearing it.
            pending = true;
            if (!loading && !finished)
                startNext();
        }
    }

    // Skipped when the parked kit was taken. A finished result then keeps its flag and is dealt
    // with by the next poll.
    if (!collected)
    {
        const std::lock_guard lock (mutex);
        if (finished)
        {
            finished = false;
            if (discardResult)
            {
                discardResult = false;
                // The unwanted kit goes to the reaper without any callback or change to the error
                // text. Joining with the lock held cannot block on the loader, which set the
                // finished flag in its last locked step.
                reaper->free (std::move (resultKit));
                // The loader has stored its result and is ending: the join is short.
                if (loaderThread.joinable())
                    loaderThread.join();
                if (pending)
                    startNext();
            }
            else
            {
                // The whole result is copied out before the next load starts, because a loader
                // thread that cannot be created overwrites the same fields at once.
                kit = std::move (resultKit);
                name = resultPath;
                lastErrorText = resultError;
                publishedMissingReport = std::move (loaderMissing);
                loaderMissing = {};
                // Moving the thread out leaves the member empty for the next load and lets the
                // join happen after the lock is released.
                finishedLoader = std::move (loaderThread);
                if (pending)
                    startNext();
                loadingContinues = loading;
                collected = true;
            }
        }
    }
    if (finishedLoader.joinable())
        finishedLoader.join();

    if (collected)
    {
        const bool published = kit != nullptr;
        std::int32_t next = loadFailed;
        if (kit != nullptr)
        {
            // Runs before the exchange because the render may pick up the kit as soon as it is
            // published.
            if (beforePublish)
                beforePublish (*kit);
            // Incremented before use, so the first kit published in the process gets 1.
            kit->generation = ++publishedKits;
            LoadedKit* previous = publication.exchange (kit.get());
            // Moving the owning pointer into the list does not move the kit, so the address just
            // published stays valid. The replaced kit keeps its own owner in this list and is
            // merely noted as retired.
            kits.push_back (std::move (kit));
            if (previous != nullptr)
                retired.push_back (previous);
            generation.fetch_add (1);
            if (onChange)
                onChange();
            next = kitLoaded;
        }
        // A failed load leaves the previous kit playing while the status reads failed. If another
        // load has already started, the status stays at loading instead.
        status.store (loadingContinues ? loadingKit : next);
        if (onLoaded)
            onLoaded (name, published);
    }

    releaseRetired();
    if (auto* playing = publication.current(); playing != nullptr && playing->engine != nullptr)
        playing->engine->collectRetired();
    pollRemovals();
}

bool KitHost::rests() const
{
    // These two lists belong to the message thread and need no lock; the flags below are shared
    // with the loader and the preparer.
    if (!removals.empty() || !retired.empty())
        return false;
    const std::lock_guard lock (mutex);
    return !pending && !loading && !finished && !unparkRequested && !preparedReady && prepared == nullptr &&
           !preparerThread.joinable();
}

namespace
{
// A host's kit path names the file; an empty or relative one names none.
bool names (const std::string& path, const juce::File& file)
{
    // The absolute check comes first because juce::File expects an absolute path. Comparing files
    // instead of text follows the platform's rule on letter case.
    const auto text = juce::String::fromUTF8 (path.c_str());
    return juce::File::isAbsolutePath (text) && juce::File (text) == file;
}
} // namespace

// Queues the deletion and withdraws whatever the host still plans to do with the file. The
// permitted folders are the parents of the known kit paths: an entry "/kits/rock/a.json"
// contributes "/kits/rock".
void KitHost::requestRemoval (const std::string& path, std::function<void (bool deleted)> completion)
{
    const auto text = juce::String::fromUTF8 (path.c_str());
    juce::Array<juce::File> folders;
    {
        const std::lock_guard lock (mutex);
        for (const auto& [name, kitPath] : kitPaths)
            if (const auto entry = juce::String::fromUTF8 (kitPath.c_str());
                juce::File::isAbsolutePath (entry))
                folders.addIfNotAlreadyThere (juce::File (entry).getParentDirectory());
    }

    RemovalRequest removal;
    removal.completion = std::move (completion);
    // Shared with the reaper job, because the request itself moves when the vector grows or an
    // earlier one is erased.
    removal.result = std::make_shared<std::atomic<std::int32_t>> (-1);
    if (!isRemovableKitPath (text, folders))
    {
        // Outside input must not steer a deletion: completed with false by this call's poll.
        DiagLog::logAll ("kit removal refused: %s", path.c_str());
        // Marked started with result 0, so no job is posted and the poll below goes straight to
        // the completion.
        removal.refused = true;
        removal.started = true;
        removal.result->store (0);
        removals.push_back (std::move (removal));
        poll();
        return;
    }

    removal.file = juce::File (text);
    // Marked before the host's state is examined, so that load and prepare turn the file away from
    // here on.
    markKitRemoval (removal.file);
    {
        const std::lock_guard lock (mutex);
        if (pending && names (request.path, removal.file))
            pending = false;
        if ((loading && names (loadingPath, removal.file)) || (finished && names (resultPath, removal.file)))
            discardResult = true;
        if (unparkRequested && parked != nullptr && names (parked->path, removal.file))
            unparkRequested = false;
        // Leaves the loading status only when nothing wanted remains under way. If the file was
        // loading and another kit is pending, the status stays at loading; with nothing pending it
        // falls back to the kit still playing, or to none.
        if (status.load() == loadingKit && !pending && !unparkRequested &&
            ((!loading && !finished) || discardResult))
            status.store (publication.current() != nullptr ? kitLoaded : noKit);
    }
    removals.push_back (std::move (removal));
    poll();
}

// The first pass posts a job for each removal whose file is no longer in use, the second completes
// those whose job has stored a result. A file in use is tried again at the next poll, so removing
// the playing kit waits until it is replaced or unloaded and released.
void KitHost::pollRemovals()
{
    for (auto& removal : removals)
    {
        if (removal.started)
            continue;
        if (parked != nullptr && names (parked->path, removal.file))
            unpark(); // freed on the reaper before the removal job runs
        if (isKitInUse (removal))
            continue;
        removal.started = true;
        // The job owns copies of what it needs and touches no member of the host.
        reaper->post ([file = removal.file, result = removal.result, deleter = removalDeleter]
                      { result->store (removeKitFile (file, deleter) ? 1 : 0); });
    }

    for (auto it = removals.begin(); it != removals.end();)
    {
        const auto result = it->result->load();
        if (result < 0)
        {
            ++it;
            continue;
        }
        // The mark is lifted before the completion runs, so the completion already sees the path
        // as free. A refused request never set a mark.
        if (!it->refused)
            unmarkKitRemoval (it->file);
        // Taken out before the erase, which destroys the request. The completion may request
        // another removal, which adds to this vector and polls again from within.
        auto completion = std::move (it->completion);
        it = removals.erase (it);
        if (completion)
            completion (result == 1);
        it = removals.begin(); // the completion may have requested another removal
    }
}

// Takes the lock itself, so the caller must not hold it. The kits list covers retired kits as
// well, and a preparation counts from the start of its thread until a poll collects it.
bool KitHost::isKitInUse (const RemovalRequest& removal) const
{
    const auto& file = removal.file;
    if (const auto* playing = publication.current(); playing != nullptr && names (playing->path, file))
        return true;
    for (const auto& kit : kits)
        if (names (kit->path, file))
            return true;
    if (parked != nullptr && names (parked->path, file))
        return true;

    const std::lock_guard lock (mutex);
    return (preparerThread.joinable() && names (preparingPath, file)) ||
           (loading && names (loadingPath, file)) ||
           (resultKit != nullptr && names (resultKit->path, file)) ||
           (prepared != nullptr && names (prepared->path, file));
}

bool KitHost::holds (const LoadedKit* kit) const noexcept
{
    // The pointer is compared, not followed, so it may belong to a kit already gone. Without the
    // null test, null would match an empty parked slot.
    return kit != nullptr &&
           (kit == parked.get() ||
            std::any_of (kits.begin(), kits.end(), [kit] (const auto& held) { return held.get() == kit; }));
}

void KitHost::releaseRetired()
{
    for (auto it = retired.begin(); it != retired.end();)
    {
        // A kit retired after the exchange that the render does not announce now can no longer be
        // picked up: the render checks the published kit again after announcing.
        if (publication.isInUse (*it))
        {
            ++it;
            continue;
        }
        // The owner is looked up before the erase, since the search reads the retired entry
        // through the iterator.
        const auto owner =
            std::find_if (kits.begin(), kits.end(), [&] (const auto& k) { return k.get() == *it; });
        it = retired.erase (it);
        if (owner != kits.end())
        {
            // Ownership is taken out before the list entry is erased; otherwise the kit would be
            // destroyed here on the message thread.
            auto released = std::move (*owner);
            kits.erase (owner);
            const auto* playing = publication.current();
            // A kit with the path that is now playing is not parked, as after a reload of the same
            // file. If one pass releases two kits that may be parked, the later one takes the slot
            // and the earlier goes to the reaper.
            if (parking.load() && !isKitBeingRemoved (released->path) &&
                (playing == nullptr || playing->path != released->path))
                park (std::move (released));
            else
                reaper->free (std::move (released));
        }
    }
}

// There is one parked slot, so its previous kit is freed first. The kit must not be null, and the
// render must have let go of it, because its engine is silenced here.
void KitHost::park (std::unique_ptr<LoadedKit> kit)
{
    unpark();
    parked = std::move (kit);
    if (parked->engine != nullptr)
        parked->engine->silence(); // no longer rendered: its voices and pending hits go now
    // Refill the spare inserts the insert host may have taken. The reaper runs jobs in order, so a
    // later free of this kit runs after this job.
    reaper->post ([kit = parked.get(), lookup = insertLookup]
                  { prepareSpareInserts (*kit, kitBlockSize, lookup); });
}

void KitHost::unpark()
{
    if (parked != nullptr)
        reaper->free (std::move (parked));
}

bool KitHost::parkedMatches (const std::string& path, double rate) const
{
    const std::lock_guard lock (mutex);
    return parkedMatchesLocked (path, rate);
}

// The file's stamp is compared last, so the file is looked at only when all else agrees. A kit
// parked at 48000 does not match a request at 44100, and one whose file was edited since its build
// does not match either.
bool KitHost::parkedMatchesLocked (const std::string& path, double rate) const
{
    return parked != nullptr && parked->path == path && parked->sampleRate == rate && // NaN: never
           parked->settings == settings && parked->fileStamp == FileFacts::of (path);
}

// The sample rate is 0 until a first load supplies one, so nothing is prepared before that.
bool KitHost::mayPrepareLocked (const std::string& path) const
{
    const auto* playing = publication.current();
    return parking.load() && !path.empty() && !loading && !pending && !preparerThread.joinable() &&
           !preparedReady && sampleRate.load() > 0.0 && !isKitBeingRemoved (path) &&
           (playing == nullptr || playing->path != path) && !parkedMatchesLocked (path, sampleRate.load());
}

// The conditions are tested once to spare the start hook a needless call, and again under the lock
// that starts the thread.
void KitHost::prepare (std::string path)
{
    {
        const std::lock_guard lock (mutex);
        if (!mayPrepareLocked (path))
            return;
    }
    Start start = startHook ? startHook (path) : Start{};

    const std::lock_guard lock (mutex);
    if (!mayPrepareLocked (path)) // the hook ran unlocked: the host may have moved meanwhile
        return;
    // Stored before the thread starts, so a removal of this file waits for the preparation to be
    // collected.
    preparingPath = path;
    KitLoadJob job = makeJob (path, sampleRate.load(), settings, start);
    job.measureWorkers = 2;
    try
    {
        preparerThread = std::thread ([this, job = std::move (job)] { runPreparation (job); });
    }
    catch (const std::system_error& e)
    {
        // No preparation thread: this preparation fails, as a failed build would, and the process
        // goes on.
        DiagLog::logAll ("kit preparation failed: %s", (path + ": " + e.what()).c_str());
        // Flagged as ready without a kit, so the next poll clears the flag and preparing becomes
        // possible again.
        prepared.reset();
        preparedReady = true;
    }
}

void KitHost::runPreparation (const KitLoadJob& job)
{
    applyThreadClass (ThreadClass::utility);
    std::string error; // a failed preparation leaves no trace
    auto kit = buildLoadedKit (job, error, nullptr);

    const std::lock_guard lock (mutex);
    prepared = std::move (kit);
    preparedReady = true;
}

// Moves the kit and its thread out under the lock and joins without it. A failed build arrives as
// a null kit and changes nothing more.
void KitHost::collectPreparation()
{
    std::unique_ptr<LoadedKit> kit;
    std::thread preparer;
    {
        const std::lock_guard lock (mutex);
        if (!preparedReady)
            return;
        preparedReady = false;
        kit = std::move (prepared);
        preparer = std::move (preparerThread);
    }
    if (preparer.joinable())
        preparer.join(); // it has stored its kit and is ending
    if (kit == nullptr)
        return;
    // Tested again because the host may have moved on during the build: parking may be off, the
    // same path may be playing by now, or the file may be up for removal.
    const auto* playing = publication.current();
    if (!parking.load() || (playing != nullptr && playing->path == kit->path) ||
        isKitBeingRemoved (kit->path))
        reaper->free (std::move (kit));
    else
        park (std::move (kit));
}

// The parked kit is left alone, so a later load can still take it. The kit that was playing is
// retired, and a later poll releases it once the render lets go.
void KitHost::unload()
{
    LoadedKit* previous = nullptr;
    {
        const std::lock_guard lock (mutex);
        pending = false;
        unparkRequested = false;
        discardResult = loading || finished;
        status.store (noKit);
        previous = publication.exchange (nullptr);
    }
    if (previous == nullptr)
        return;
    retired.push_back (previous);
    generation.fetch_add (1);
    if (onChange)
        onChange();
}

// Polls by itself, because a finished load is published only by a poll on this thread. If the load
// fails while an older kit plays, the second wait is for that older kit's measuring.
void KitHost::waitUntilLoaded()
{
    for (;;)
    {
        {
            const std::lock_guard lock (mutex);
            if (!loading && !pending && !unparkRequested)
                break;
        }
        poll();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // The loop can end with a result finished but not yet collected; this poll publishes it.
    poll();
    while (const auto* kit = publication.current())
    {
        if (kit->measuringEnded.load())
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void KitHost::setCacheFolder (std::string folder)
{
    const std::lock_guard lock (mutex);
    sampleCacheFolder = std::move (folder);
}

std::string KitHost::cacheFolder() const
{
    const std::lock_guard lock (mutex);
    return sampleCacheFolder;
}

// Applies to later requests and preparations; a request already made keeps its own copy. A kit
// parked with other settings no longer matches, for example after preloadFrames goes from 16384 to
// 0.
void KitHost::setSettings (const EngineSettings& next)
{
    const std::lock_guard lock (mutex);
    settings = next;
}

KitHost::EngineSettings KitHost::engineSettings() const
{
    const std::lock_guard lock (mutex);
    return settings;
}

// Also decides which folders a removal is accepted in, since these are derived from the paths
// given here.
void KitHost::setKitPaths (std::map<std::string, std::string> paths)
{
    const std::lock_guard lock (mutex);
    kitPaths = std::move (paths);
}

void KitHost::setSampleLocations (sampler::SampleLocator locations)
{
    const std::lock_guard lock (mutex);
    sampleLocations = std::move (locations);
}

// The key is made of the path, the file's stamp and the preload, so editing the file or changing
// the preload makes the kit count as unmeasured again.
bool KitHost::isMeasured (const std::string& path) const
{
    const auto preload = engineSettings().preloadFrames;
    return measuredKitsContain (measureCacheKey (path, FileFacts::of (path), preload));
}

bool KitHost::wasMeasured (const std::string& path) const
{
    if (isMeasured (path))
        return true;
    const auto folder = cacheFolder();
    // Without the test for an empty folder, the joined path would point into the root directory.
    return !folder.empty() && measureCacheHoldsEntries (folder + "/" + kitCacheFileName (path));
}

KitHost::Progress KitHost::progress() const
{
    // The shared pointer is copied under the lock and read after it, so the counters stay alive
    // even if a new load replaces them meanwhile. Before the first load there are none, and zeros
    // are returned.
    std::shared_ptr<LoadProgress> counters;
    {
        const std::lock_guard lock (mutex);
        counters = loadProgress;
    }
    if (counters == nullptr)
        return {};
    return {(std::int32_t)counters->samplesObtained.load(), counters->bytesLoaded.load(),
            counters->samplesExpected.load()};
}

// The text of the last load that poll collected; a discarded load leaves it as it was.
std::string KitHost::lastError() const
{
    const std::lock_guard lock (mutex);
    return lastErrorText;
}

KitHost::MissingSamples KitHost::publishedMissing() const
{
    const std::lock_guard lock (mutex);
    return publishedMissingReport;
}
} // namespace halvek::drums
