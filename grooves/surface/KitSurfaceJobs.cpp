// The kit surface's piece jobs, user samples, variant choices and auditions. Message thread; the
// job threads only touch their own job record and the engine's const preparation.
#include "grooves/surface/KitSurface.h"

#include "core/log/DiagLog.h"
#include "grooves/surface/Assignments.h"
#include "grooves/surface/VariantPreview.h"
#include "host/kits/KitHost.h"
#include "host/kits/LoadedKit.h"

#include <algorithm>
#include <system_error>

namespace halvek::drums
{
// Detaching comes first, so the host no longer holds a callback into this object while the jobs
// are being ended.
KitSurface::~KitSurface()
{
    attachKitHost (nullptr);
    job.reset();       // joins its thread: the only place the message thread waits for a job
    auditions.clear(); // the same for every audition
    for (auto* tap : meterTaps)
        tap->forgetOwner(); // a tap that outlives the surface no longer reports its end
}

// Hooks the surface into the host's onChange, or unhooks it when host is null. The callback found
// there is kept in hookBefore, called after our own on each change, and put back on detaching.
void KitSurface::attachKitHost (KitHost* host)
{
    // The old host gets its callback back before kitHost changes; afterwards there would be no way
    // to reach it.
    if (kitHost != nullptr)
        kitHost->onChange = std::move (hookBefore);
    hookBefore = nullptr;
    kitHost = host;
    refreshMapKit();
    if (kitHost == nullptr)
        return;
    hookBefore = std::move (kitHost->onChange);
    kitHost->onChange = [this]
    {
        onKitChanged();
        if (hookBefore)
            hookBefore();
    };
}

// Returns the current kit only if it has an engine, so callers that get a non-null kit may use
// kit->engine directly. Without a host, the result is null.
LoadedKit* KitSurface::playingKit() const
{
    auto* kit = kitHost != nullptr ? kitHost->current() : nullptr;
    return kit != nullptr && kit->engine != nullptr ? kit : nullptr;
}

// The number that ties jobs and tables to a kit: work started under one generation is not applied
// under another. It is 0 without a host.
std::int32_t KitSurface::kitGenerationNow() const
{
    return kitHost != nullptr ? kitHost->generation.load() : 0;
}

int KitSurface::pieceIndexOf (const LoadedKit& kit, const std::string& pieceId) const
{
    const auto& pieces = kit.kit.pieces;
    const auto it =
        std::find_if (pieces.begin(), pieces.end(), [&] (const auto& p) { return p.id == pieceId; });
    return it != pieces.end() ? (int)(it - pieces.begin()) : -1;
}

// Drives all background work and has to be called repeatedly, since finished threads only set a
// flag. Collecting the finished job comes before starting requests, so the next one can begin in
// the same poll.
void KitSurface::poll()
{
    collectAuditions();
    finishCollectedJob();
    startRequests();
}

// Joins the auditions that have finished and passes the wanted one to the engine. Unfinished ones
// stay in the list, so this never waits for a preparation still under way.
void KitSurface::collectAuditions()
{
    auto* kit = playingKit();
    for (auto it = auditions.begin(); it != auditions.end();)
    {
        auto& audition = **it;
        if (!audition.done.load())
        {
            ++it;
            continue;
        }
        if (audition.thread.joinable())
            audition.thread.join();
        // A result is heard only if its kit is still playing and no later audition or stop has
        // moved auditionId on; other results are dropped with the job.
        if (kit != nullptr && audition.generation == kitGenerationNow() &&
            audition.auditionId == auditionId && audition.result != nullptr)
            kit->engine->publishAudition (std::move (audition.result));
        it = auditions.erase (it);
    }
}

// Settles the one running piece job once its done flag is set: it installs the sound, reports a
// failure or drops the result.
void KitSurface::finishCollectedJob()
{
    if (job == nullptr || !job->done.load())
        return;
    if (job->thread.joinable())
        job->thread.join(); // it has stored its result and is ending
    auto* kit = playingKit();
    // The matching generation also makes job->piece a valid index, since startRequests checked it
    // against this same kit.
    if (kit != nullptr && job->generation == kitGenerationNow())
    {
        const auto& piece = kit->kit.pieces[(std::size_t)job->piece];
        if (job->error != nullptr || job->result == nullptr)
        {
            if (onVariantFailed)
                onVariantFailed (piece.id, errorText (job->error));
            // A user sample that failed leaves its piece empty instead of playing the earlier
            // sample. A failed variant leaves the playing one in place.
            if (job->user)
                clearPiece (*kit, job->piece);
        }
        else if (job->user)
        {
            auto& table = userSamples();
            const auto index = (std::size_t)job->piece;
            // The loaded path and overview are recorded together with the installed sound, so they
            // describe what plays. The requested path was already noted in queueUserSample.
            table.loaded[index] = job->path;
            table.peaks[index] = std::move (job->overview.peaks);
            table.sampleRate[index] = job->overview.sampleRate;
            table.frames[index] = job->overview.frames;
            kit->engine->installPiece (job->piece, std::move (job->result));
            // The revision moves after the tables and the engine agree, as it does on every path
            // that changes a piece's sound.
            ++revision;
        }
        else if (!job->cancelled)
        {
            // Missing files do not fail the job: the variant is installed all the same, and the
            // message lists the names, as in "2 samples missing, playing silent: a, b".
            if (!job->missing.empty() && onVariantFailed)
            {
                std::string names;
                for (const auto& name : job->missing)
                    names += (names.empty() ? "" : ", ") + name;
                onVariantFailed (piece.id, std::to_string (job->missing.size()) +
                                               " samples missing, playing silent: " + names);
            }
            kit->engine->installPiece (job->piece, std::move (job->result));
            variantIndices()[(std::size_t)job->piece] = job->variant;
            ++revision;
            if (onVariantsChanged)
                onVariantsChanged();
        }
    }
    // Results of another kit or of a cancelled job are dropped, yet the piece is settled.
    batchFilesDone += job->fileCount;
    // The index is copied because the job is freed before the callback runs. The callback then
    // sees the piece as settled, with no job in progress.
    const int piece = job->piece;
    job.reset();
    if (onPieceSoundChanged)
        onPieceSoundChanged (piece);
}

// Starts the next valid request when no job is running. Requests that need no thread are dealt
// with in the loop, so one call can work through several of them.
void KitSurface::startRequests()
{
    if (job != nullptr)
        return;
    auto* kit = playingKit();
    if (kit == nullptr)
    {
        // With no kit and nothing waiting, the batch is over and its counters start again from
        // zero.
        if (requests.empty())
            batchJobs = batchFilesDone = 0;
        return; // requests wait for a kit
    }
    const auto pieces = (int)kit->kit.pieces.size();
    while (!requests.empty())
    {
        const auto request = requests.front();
        requests.pop_front();
        // Indices are checked again here because a request holds plain numbers. A user request
        // needs only a valid piece, since its variant is -1.
        const bool known =
            request.piece >= 0 && request.piece < pieces &&
            (request.user ||
             (request.variant >= 0 &&
              (std::size_t)request.variant < kit->kit.pieces[(std::size_t)request.piece].variants.size()));
        if (!known)
            continue; // made for another kit
        // An empty path means that the user sample is removed, which needs no file work and so no
        // job.
        if (request.user && request.path.empty())
        {
            clearPiece (*kit, request.piece);
            if (onPieceSoundChanged)
                onPieceSoundChanged (request.piece);
            continue;
        }
        startJob (*kit, request);
        // One job at a time: the rest of the queue waits until finishCollectedJob has freed the
        // slot.
        return;
    }
    // The queue ran out without starting a job, so the next request opens a new batch for
    // progress().
    batchJobs = batchFilesDone = 0;
}

// Fills in a job record and starts its thread. The caller must have checked the request's indices,
// as they are used here without a test.
void KitSurface::startJob (LoadedKit& kit, const PieceRequest& request)
{
    auto next = std::make_unique<Job>();
    next->generation = kitGenerationNow();
    next->piece = request.piece;
    next->variant = request.variant;
    next->user = request.user;
    next->path = request.path;
    const auto& piece = kit.kit.pieces[(std::size_t)request.piece];
    next->pieceName = piece.name;
    // The file count feeds the progress total: one for a user sample, otherwise the number of
    // files in the variant.
    next->fileCount = request.user ? 1 : variantFileCount (piece.variants[(std::size_t)request.variant]);
    // The playing kit's own counters: its pool adds every file the job reads to them.
    if (kit.progress != nullptr)
    {
        // The counters keep growing over the kit's life, so the values at the start are kept and
        // later subtracted. 2,500,000 bytes count as 2.5 megabytes.
        next->filesAtStart = (std::int32_t)kit.progress->samplesObtained.load();
        next->megabytesAtStart = (double)kit.progress->bytesLoaded.load() / 1000000.0;
    }
    // Only the first job of a batch sets the starting point, so the megabytes shown add up over
    // the whole batch.
    if (batchJobs == 0)
        batchStartMegabytes = next->megabytesAtStart;
    ++batchJobs;
    // The job is stored before its thread starts, since the thread works through the raw pointer
    // and the record must outlive it.
    job = std::move (next);
    try
    {
        job->thread = std::thread ([j = job.get(), engine = kit.engine.get(), seam = pieceJobSeam]
                                   { runPieceJob (*j, *engine, seam); });
    }
    catch (const std::system_error&)
    {
        // No thread: the job fails with this text at the next poll; the process goes on.
        job->error = std::current_exception();
        // Setting the flag by hand lets finishCollectedJob handle this like any other failed job.
        // There is no thread to join.
        job->done.store (true);
    }
}

// Drops all work meant for the replaced kit, then tells listeners that the affected pieces are
// settled.
void KitSurface::onKitChanged()
{
    // The pieces are gathered before the job and requests are cleared, as their indices would be
    // lost afterwards. The set reports a piece once even if it had both a job and a request.
    std::set<int> pieces;
    if (job != nullptr)
        pieces.insert (job->piece);
    for (const auto& request : requests)
        pieces.insert (request.piece);
    finishJob();
    finishAuditions();
    requests.clear();
    if (onPieceSoundChanged)
        for (const int piece : pieces)
            onPieceSoundChanged (piece);
    refreshMapKit();
    for (auto* tap : meterTaps)
        tap->rebind(); // the replaced kit is still alive: its meter gets its count back
}

// Gives up the running job without waiting for it when a host is there: the reaper takes ownership
// and joins the thread.
void KitSurface::finishJob()
{
    if (job == nullptr)
        return;
    // The shared pointer makes the lambda copyable, which a captured unique_ptr would not allow.
    // The move leaves job empty, so the reset below then has nothing to do.
    if (job->thread.joinable() && kitHost != nullptr)
    {
        // The thread may still read the replaced kit, which the reaper frees only after this job.
        kitHost->postToReaper ([owned = std::shared_ptr<Job> (std::move (job))] { owned->thread.join(); });
    }
    job.reset();
}

// Ends interest in all auditions. Raising auditionId makes any earlier one out of date, and
// clearing the names makes isPreviewing() false for what was playing.
void KitSurface::finishAuditions()
{
    ++auditionId;
    auditionedPiece.clear();
    auditionedVariant.clear();
    // Auditions handed to the reaper leave null pointers behind, which clear() then removes along
    // with the rest.
    for (auto& audition : auditions)
        if (audition->thread.joinable() && kitHost != nullptr)
            kitHost->postToReaper ([owned = std::shared_ptr<AuditionJob> (std::move (audition))]
                                   { owned->thread.join(); });
    auditions.clear();
}

// Returns the user sample table for the current kit, emptied and sized to its pieces whenever the
// generation changes. Go through this and not the member, or the entries may belong to an earlier
// kit.
UserSampleTable& KitSurface::userSamples()
{
    const auto generation = kitGenerationNow();
    if (userSampleTable.generation != generation)
    {
        const auto* kit = playingKit();
        userSampleTable.reset (generation, kit != nullptr ? kit->kit.pieces.size() : 0);
    }
    return userSampleTable;
}

// Gives the variant playing on each piece, with -1 for none. After a kit change it starts again
// from the kit's own choices.
std::vector<std::int32_t>& KitSurface::variantIndices()
{
    const auto generation = kitGenerationNow();
    if (playingVariantsGeneration != generation)
    {
        playingVariantsGeneration = generation;
        const auto* kit = playingKit();
        playingVariants = kit != nullptr ? kit->variantChoices : std::vector<std::int32_t>{};
        // The choices may be fewer than the pieces. Filling up with -1 gives every piece an entry,
        // which callers that index by piece rely on.
        if (kit != nullptr)
            playingVariants.resize (kit->kit.pieces.size(), -1);
    }
    return playingVariants;
}

// Silences a piece by installing nothing and wipes its table entry. The requested path stays, so
// setUserSamples does not queue the same path again.
void KitSurface::clearPiece (LoadedKit& kit, int piece)
{
    kit.engine->installPiece (piece, nullptr);
    auto& table = userSamples();
    // Without this check, a table with fewer entries than the kit has pieces would be written out
    // of bounds.
    if ((std::size_t)piece < table.loaded.size())
    {
        table.loaded[(std::size_t)piece].clear();
        table.peaks[(std::size_t)piece].clear();
        table.sampleRate[(std::size_t)piece] = 0.0;
        table.frames[(std::size_t)piece] = 0;
    }
    ++revision;
}

// Removes the waiting requests of a piece, so only the latest wish is carried out. A running job
// is not touched.
void KitSurface::dropRequestsOf (int piece)
{
    std::erase_if (requests, [piece] (const PieceRequest& r) { return r.piece == piece; });
}

// Notes the wanted path at once, before any loading, and puts the request at the end of the queue.
// An empty path asks for the piece to be cleared.
void KitSurface::queueUserSample (int piece, const std::string& path)
{
    auto& table = userSamples();
    if (piece >= 0 && (std::size_t)piece < table.requested.size())
        table.requested[(std::size_t)piece] = path;
    dropRequestsOf (piece);
    requests.push_back ({piece, -1, true, path});
}

// Applies the stored assignment text to the kit's user pieces. Without a playing kit the text is
// ignored, so it has to be passed in again once there is one.
void KitSurface::setUserSamples (const std::string& text)
{
    const auto* kit = playingKit();
    if (kit == nullptr)
        return;
    const auto assigned = parseAssignments (text);
    const auto& pieces = kit->kit.pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        if (pieces[i].role != sampler::PieceRole::user)
            continue;
        const auto found = assigned.find (pieces[i].id);
        // A piece that the text does not name gets an empty path, which removes its sample.
        const std::string path = found != assigned.end() ? found->second : std::string();
        // Compares with the requested path, not the loaded one, so a sample still loading or one
        // that failed is not queued again by the same text.
        if (path != userSamples().requested[i])
            queueUserSample ((int)i, path);
    }
    poll();
}

// Assigns a sample to one user piece by rebuilding the text for all of them. Pieces that do not
// take user samples are ignored.
void KitSurface::setUserSample (const std::string& pieceId, const std::string& path)
{
    const auto* kit = playingKit();
    const int index = kit != nullptr ? pieceIndexOf (*kit, pieceId) : -1;
    if (index < 0 || kit->kit.pieces[(std::size_t)index].role != sampler::PieceRole::user)
        return;
    const auto& requested = userSamples().requested;
    // Choosing the same path again is a request to read the file anew. It is queued directly,
    // because setUserSamples would see no difference and do nothing.
    if (requested[(std::size_t)index] == path)
    {
        queueUserSample (index, path);
        poll();
        return;
    }
    std::string text;
    const auto& pieces = kit->kit.pieces;
    // One "id=path" line for each user piece. If piece a has x.wav and b is set to y.wav, the text
    // is "a=x.wav" and "b=y.wav" on separate lines.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].role == sampler::PieceRole::user)
            text += pieces[i].id + "=" + ((int)i == index ? path : requested[i]) + "\n";
    // With a store callback the text goes there and nothing is queued here; otherwise it is
    // applied directly.
    if (storeUserSamples)
        storeUserSamples (text);
    else
        setUserSamples (text);
}

// Returns the choices made for the current kit, by piece id. They are tied to the kit's path and
// not its generation, so loading the same kit again keeps them.
std::map<std::string, std::string>& KitSurface::variantChoices()
{
    const auto* kit = playingKit();
    const std::string path = kit != nullptr ? kit->path : std::string();
    if (path != choicesKitPath)
    {
        choices.clear();
        choicesKitPath = path;
    }
    return choices;
}

// Switches a piece to a variant, or to none when variantId is empty. True means that the choice
// was accepted; a variant is heard only after its job has finished and been collected.
bool KitSurface::chooseVariant (const std::string& pieceId, const std::string& variantId)
{
    auto* kit = playingKit();
    if (kit == nullptr)
        return false;
    const int piece = pieceIndexOf (*kit, pieceId);
    if (piece < 0)
        return false;
    variantChoices()[pieceId] = variantId; // recorded before it is checked
    int variant = -1;
    if (!variantId.empty())
    {
        const auto& variants = kit->kit.pieces[(std::size_t)piece].variants;
        const auto it = std::find_if (variants.begin(), variants.end(),
                                      [&] (const auto& v) { return v.id == variantId; });
        // An unknown variant stops here with the playing sound and the waiting requests unchanged.
        if (it == variants.end())
            return false;
        variant = (int)(it - variants.begin());
    }
    dropRequestsOf (piece);
    if (variant < 0)
    {
        // The running job cannot be taken back, so it is marked, and finishCollectedJob then drops
        // its result instead of bringing the sound back.
        if (job != nullptr && !job->user && job->piece == piece)
            job->cancelled = true;
        kit->engine->installPiece (piece, nullptr);
        variantIndices()[(std::size_t)piece] = -1;
        ++revision;
        if (onVariantsChanged)
            onVariantsChanged();
        if (onPieceSoundChanged)
            onPieceSoundChanged (piece);
        return true;
    }
    // A job already running for this piece may still install its variant first. This request runs
    // after it, so the latest choice is the one that stays.
    requests.push_back ({piece, variant, false, {}});
    poll();
    return true;
}

// Returns the id of the variant now playing on a piece. While a new choice is loading this is
// still the old one, and it is empty if there is no variant.
std::string KitSurface::currentVariantName (const std::string& pieceId)
{
    const auto* kit = playingKit();
    if (kit == nullptr)
        return {};
    const int piece = pieceIndexOf (*kit, pieceId);
    if (piece < 0)
        return {};
    const auto variant = variantIndices()[(std::size_t)piece];
    const auto& variants = kit->kit.pieces[(std::size_t)piece].variants;
    return variant >= 0 && (std::size_t)variant < variants.size() ? variants[(std::size_t)variant].id
                                                                  : std::string();
}

// Makes the same checks as auditionVariant without starting anything, so a button can be disabled
// in advance.
bool KitSurface::canPreview (const std::string& pieceId, const std::string& variantId)
{
    auto* kit = playingKit();
    if (!previewsEnabled || kit == nullptr)
        return false;
    const int piece = pieceIndexOf (*kit, pieceId);
    if (piece < 0 || kit->engine == nullptr)
        return false;
    const auto& variants = kit->kit.pieces[(std::size_t)piece].variants;
    const auto it = std::find_if (variants.begin(), variants.end(), [&] (const auto& v) { return v.id == variantId; });
    return it != variants.end() && canPreviewVariant (*kit->engine, piece, (int)(it - variants.begin()));
}

// True from the moment an audition is asked for until the engine has finished with it, including
// the time its preparation takes.
bool KitSurface::isPreviewing (const std::string& pieceId, const std::string& variantId)
{
    if (auditionedPiece != pieceId || auditionedVariant != variantId)
        return false;
    // The job is still in the list, so its sound has not yet been handed to the engine.
    for (const auto& audition : auditions)
        if (audition->auditionId == auditionId)
            return true;
    const auto* kit = playingKit();
    // After the handover, the sound is either waiting in the slot or already playing.
    return kit != nullptr && kit->engine != nullptr
           && (kit->engine->auditionSlot.load() != nullptr || kit->engine->auditionPlaying.load (std::memory_order_relaxed));
}

// Starts preparing a short preview of a variant on its own thread, or stops the preview when
// variantId is empty. collectAuditions publishes the result at a later poll.
bool KitSurface::auditionVariant (const std::string& pieceId, const std::string& variantId)
{
    // Raised before any check, so even a call that returns false makes an earlier audition still
    // in preparation out of date.
    ++auditionId;
    auditionedPiece.clear();
    auditionedVariant.clear();
    auto* kit = playingKit();
    if (kit == nullptr)
        return false;
    if (variantId.empty())
    {
        kit->engine->stopAudition();
        return true;
    }
    if (!previewsEnabled)
        return false;
    const int piece = pieceIndexOf (*kit, pieceId);
    if (piece < 0)
        return false;
    const auto& variants = kit->kit.pieces[(std::size_t)piece].variants;
    const auto it =
        std::find_if (variants.begin(), variants.end(), [&] (const auto& v) { return v.id == variantId; });
    if (it == variants.end() || !canPreviewVariant (*kit->engine, piece, (int)(it - variants.begin())))
        return false;

    // The names are set only after every check has passed, so isPreviewing() does not report a
    // preview that was refused.
    auditionedPiece = pieceId;
    auditionedVariant = variantId;
    auto audition = std::make_unique<AuditionJob>();
    audition->generation = kitGenerationNow();
    audition->auditionId = auditionId;
    audition->piece = piece;
    audition->variant = (int)(it - variants.begin());
    try
    {
        audition->thread =
            std::thread ([a = audition.get(), engine = kit->engine.get()] { runAuditionJob (*a, *engine); });
    }
    catch (const std::system_error& e)
    {
        DiagLog::logAll ("audition failed: %s", e.what()); // nothing is heard; the process goes on
        audition->done.store (true);
    }
    auditions.push_back (std::move (audition));
    return true;
}
} // namespace halvek::drums

namespace halvek::drums
{
// Sums up the current batch for a progress display: files already done, the running job and the
// waiting requests. It returns nothing when no batch is active or no kit is playing.
std::optional<KitSurface::Progress> KitSurface::progress()
{
    auto* kit = playingKit();
    if (batchJobs == 0 || kit == nullptr || (job == nullptr && requests.empty()))
        return std::nullopt;
    const auto filesNow = kit->progress != nullptr ? (std::int32_t) kit->progress->samplesObtained.load() : 0;
    const auto megabytesNow = kit->progress != nullptr ? (double) kit->progress->bytesLoaded.load() / 1000000.0 : 0.0;

    Progress p;
    p.total = p.done = batchFilesDone;
    if (job != nullptr)
    {
        p.total += job->fileCount;
        // With 4 files done earlier, a job of 10, and a counter gone from 20 to 25, done is 4 + 25
        // - 20 = 9 out of 14. A finished job counts in full, even if some of its files were
        // missing.
        p.done = job->done.load() ? p.total : batchFilesDone + filesNow - job->filesAtStart;
    }
    const auto& pieces = kit->kit.pieces;
    for (const auto& request : requests)
    {
        if (request.user)
        {
            p.total += 1;
            continue;
        }
        // Requests are checked against the kit only when they start, so a piece index out of range
        // is skipped here.
        if (request.piece < 0 || request.piece >= (int) pieces.size())
            continue;
        const auto& piece = pieces[(std::size_t) request.piece];
        auto variant = request.variant;
        if (variant < 0)
        {
            const auto& chosen = variantIndices();
            variant = request.piece < (int) chosen.size() ? chosen[(std::size_t) request.piece] : -1;
        }
        if (variant >= 0 && variant < (int) piece.variants.size())
            p.total += variantFileCount (piece.variants[(std::size_t) variant]);
    }
    // The counter belongs to the whole kit and may run ahead of this job's own count, so done is
    // held to the total.
    p.done = std::min (p.done, p.total);
    // A batch of a single job shows the name of its piece; with two or more, started or waiting,
    // the kit's name is shown.
    p.label = job != nullptr && batchJobs + (std::int32_t) requests.size() < 2 ? job->pieceName : kit->kit.name;
    p.megabytes = megabytesNow - batchStartMegabytes;
    return p;
}
} // namespace halvek::drums
