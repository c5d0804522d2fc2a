// Engine construction in its fixed order, and destruction once the kit thread has left.
#include "sampler/engine/Engine.h"

#include "core/memory/PopulatePages.h"
#include "sampler/engine/RenderCrew.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace halvek::sampler
{
namespace
{
// Band-damping parameter blocks: hi-hat pieces use the first, every other piece the second.
constexpr std::array<float, Engine::dampValues> hihatDampValues{
    -65.49f, -41.72f, -61.13f, -68.54f, -5.81f, 0.0f,    -0.07f,  -25.12f, 0,       0,     0,
    0,       0,       0,       0,       0,      0,       0,       0,       0,       0.03f, 60.0f,
    1.0f,    30.0f,   30.0f,   30.0f,   30.0f,  -65.49f, -41.72f, -61.13f, -68.54f, 0.08f, -14.0f};
constexpr std::array<float, Engine::dampValues> cymbalDampValues{
    -37.54f, -39.29f, -53.94f, -68.46f, 0.0f,  0.0f,   -0.07f, -25.12f, 0,       0,     0,
    0,       0,       0,       0,       0,     0,      0,      0,       0,       0.03f, 60.0f,
    1.0f,    7.0f,    6.0f,    6.0f,    18.5f, -36.0f, -36.0f, -43.0f,  -68.46f, 0.21f, -6.0f};

// Three split points make four bands. The band sets and the decay shapers are all prepared from
// this one list, which keeps their bands aligned.
constexpr std::array<float, 3> bandSplits{500.0f, 2000.0f, 8000.0f};

// Counts three arrays, the voices, the list of active ones and the pending hits, with 64 spare
// bytes for each. Anything further carved from the voice arena has to be added here.
std::size_t voiceArenaBytes (int records)
{
    const auto n = (std::size_t)records;
    return n * sizeof (Voice) + n * sizeof (Voice*) + Engine::pendingHitCapacity * sizeof (PendingHit) +
           3 * 64;
}

// Bytes of one scratch window. A block of 512 frames gives 43008 + 4096 + 132 = 47236 floats, and
// with the 2048 extra bytes 190992 in all; a block size of 0 or less counts as 1.
std::size_t scratchArenaBytes (int blockSize)
{
    const auto n = (std::size_t)std::max (blockSize, 1);
    const std::size_t floats = 84 * n + 2 * (std::size_t)std::ceil (4.0 * (double)n) + 132;
    return floats * sizeof (float) + 2048;
}

std::vector<Engine::DelayLine> delayLineList (std::size_t count, HugePageBlock* memory)
{
    std::vector<Engine::DelayLine> lines (count);
    for (auto& line : lines)
    {
        // A vector is given its allocator at construction, so the default ring is replaced by an
        // empty one made for this memory before it is sized. The zero fill makes a line play
        // silence until its first recorded frames come round.
        line.ring = decltype (line.ring) (HugePageAllocator<float> (memory));
        assignPopulated (line.ring, Engine::delayLineFrames, 0.0f);
    }
    return lines;
}
} // namespace

// With just the first of its five coefficients set to 1, a section hands the sound through
// unchanged, so a filter that is not designed has no effect. All zeros would mute the stem.
Engine::StemFilter::StemFilter()
{
    for (auto& section : sections)
        section = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

// The kit and the pool are held by pointer and must outlive the engine. The settings are moved
// into the member first, so the body has to read settings and not engineSettings.
Engine::Engine (const KitDescription& kitRecord, SamplePool& samplePool, Settings engineSettings)
    : kit (&kitRecord), pool (&samplePool), settings (std::move (engineSettings))
{
    // The bus limit is checked before anything is sized from the kit's counts.
    if (kit->buses.size() + kit->returns.size() + 1 > (std::size_t)maxChannels)
        throw std::runtime_error (busLimitError);

    // The pieces prepare on the load crew while one more job of it makes the streamer and the
    // natural voices' pool (which natural-pitch building waits for) and then the render's records
    // (which nothing of the preparation reads). The qualities that choose tables come first.
    qualities[0].store (settings.playbackQuality);
    qualities[1].store (settings.bouncingQuality);
    qualities[2].store (2);
    qualities[3].store (2);
    // The results are dropped on purpose: the calls are made for both qualities before any piece
    // is prepared.
    if (settings.buildTables)
    {
        (void)sincTableSet (settings.playbackQuality);
        (void)sincTableSet (settings.bouncingQuality);
    }
    prepareAll (
        [this]
        {
            {
                // Opened also when making them fails: the build then fails, and no piece may wait
                // for the latch meanwhile.
                struct Opens
                {
                    std::latch& latch;
                    // Runs when the inner scope ends, by return or by exception, so the count goes
                    // down exactly once.
                    ~Opens() { latch.count_down(); }
                } const opens{streamingMade};
                makeStreaming();
            }
            // Stands outside the scope that opens the latch, so that waiting pieces go on while
            // these records are still being made.
            buildRenderRecords();
        });
}

// Either pointer may stay null: no streamer without preloaded frames, no stream pool without
// natural pitch and at least one natural voice. attachNaturalPiece hands both on as they are.
void Engine::makeStreaming()
{
    if (pool->settings().preloadFrames >= 1)
        streamer = std::make_unique<Streamer> (std::max (settings.streamSlots, 1), settings.streamWaits);
    if (settings.naturalPitch && settings.naturalVoices > 0)
        streamPool = std::make_unique<StreamPool> (settings.naturalVoices, (int)kit->pieces.size());
}

// The order matters: sizes are worked out first, one memory block is made for them, and the
// arenas, delay lines and band histories then draw on it. Later parts also lean on earlier ones,
// such as the filter layout on the articulation names and the robin counters on the finished
// groups.
void Engine::buildRenderRecords()
{
    const double rate = settings.sampleRate;
    const int blockSize = std::max (settings.blockSize, 1);
    const auto busCount = kit->buses.size();
    const auto returnCount = kit->returns.size();

    buildMixState (mixState, *kit);
    buildGainSlots (gainSlots, *kit, rate);
    buildMeters (meters, *kit, rate);
    mixRead = MixRead{};

    hitLog.fill (HitRecord{});
    // Read from the meters, so buildMeters has to run before it.
    const auto meterChannels = (std::size_t)meters.returnChannelBase; // channels with stem buffers
    stemBuffers.clear();
    stemActive.clear();
    stemDirtyFrames.clear();

    buildTriggers (triggerState, *kit, rate);

    const int voiceRecords = std::max (settings.voiceLimit, 0) + spareVoices;
    scratchWindow = scratchArenaBytes (blockSize);
    // Used twice by the same index, to size the memory block and to make the lines, so the two
    // cannot drift apart. With 8 buses and 2 returns the six groups hold 16 + 16 + 4 + 16 + 4 + 4
    // = 60 lines.
    const std::array<std::size_t, 6> lineCounts{2 * busCount, 2 * busCount,    2 * returnCount,
                                                2 * busCount, 2 * returnCount, 2 * returnCount};
    // The smallest doubling of 512 that covers 10 ms: 512 frames at 48 kHz, where 480 are needed,
    // 1024 at 96 kHz and 2048 at 192 kHz.
    bandHistoryFrames = 512;
    while (bandHistoryFrames < 0.01 * rate)
        bandHistoryFrames *= 2;
    const auto historyFloats = BandSet{}.splitters.size() * (std::size_t)bandHistoryFrames;
    // The sum has to cover all that draws on renderMemory below: two arenas, the delay lines and
    // the history of each band set. A new user of the block needs its share added here.
    if (renderMemory == nullptr)
    {
        // Each piece with room to align it.
        std::size_t bytes = voiceArenaBytes (voiceRecords) + voiceBatchWindows * scratchWindow + 128;
        for (const auto lines : lineCounts)
            bytes += lines * ((std::size_t)delayLineFrames * sizeof (float) + 4);
        bytes += (std::size_t)bandSetCount * (historyFloats * sizeof (float) + 4);
        renderMemory = std::make_unique<HugePageBlock> (bytes);
    }
    voiceArena.reserve (voiceArenaBytes (voiceRecords), renderMemory.get());
    scratchArena.reserve (voiceBatchWindows * scratchWindow, renderMemory.get());
    // A run has a single end but one offset and one report per lane. mainLane keeps raw pointers
    // into these three vectors, so they must not be resized while it is in use.
    batchRunEnds.assign (voiceBatchRunCapacity, 0);
    batchRunOffsets.assign (voiceBatchRunCapacity * voiceBatchLanes, {});
    batchReports.assign (voiceBatchRunCapacity * voiceBatchLanes, 0.0f);
    mainLane.arena = &scratchArena;
    mainLane.runEnds = batchRunEnds.data();
    mainLane.runOffsets = batchRunOffsets.data();
    mainLane.reports = batchReports.data();
    initVoiceRecords (voiceFreeList, voiceRecordCount, voicesInUse, voiceArena, voiceRecords);

    renderFlag = true;
    pendingHitCount = 0;
    now = 0;
    // Filled downwards so that taking from the end hands out set 0 first: four sets are stored as
    // 3, 2, 1, 0.
    for (int i = 0; i < bandSetCount; ++i)
        freeBandSets[(std::size_t)i] = bandSetCount - 1 - i;
    freeBandSetCount = bandSetCount;
    hihatDamp = hihatDampValues;
    cymbalDamp = cymbalDampValues;

    const auto pieces = kit->pieces.size();
    // Plain arrays instead of vectors, because atomics can be neither copied nor moved.
    velocityVolume = std::make_unique<std::atomic<float>[]> (pieces);
    trimDb = std::make_unique<std::atomic<float>[]> (pieces);
    for (std::size_t p = 0; p < pieces; ++p)
    {
        velocityVolume[p].store (kit->pieces[p].velocityVolume);
        trimDb[p].store (kit->pieces[p].trimDb);
    }

    // Collects each name once per piece, in the order first met over its variants: two variants
    // that both have the same two articulations give two names.
    articulationNames.assign (pieces, {});
    for (std::size_t p = 0; p < pieces; ++p)
        for (const auto& variant : kit->pieces[p].variants)
            for (const auto& articulation : variant.articulations)
            {
                auto& names = articulationNames[p];
                if (std::find (names.begin(), names.end(), articulation.id) == names.end())
                    names.push_back (articulation.id);
            }

    // Running totals: the filters of piece p lie from stemFilterBase[p] up to stemFilterBase[p +
    // 1]. A piece of 3 stems and 2 names takes 3 * (2 + 1) = 9, a next one of 2 stems and 4 names
    // takes 10, so the bases are 0, 9, 19. The extra last entry is the total and exists even for a
    // kit without pieces.
    stemFilterBase.assign (pieces + 1, 0);
    for (std::size_t p = 0; p < pieces; ++p)
        stemFilterBase[p + 1] =
            stemFilterBase[p] + kit->pieces[p].stems.size() * (articulationNames[p].size() + 1);
    stemFilters = std::make_unique<StemFilter[]> (stemFilterBase.back());
    stemFilterState.assign (stemFilterBase.back(), StemFilterState{});
    for (std::size_t p = 0; p < pieces; ++p)
        designStemFilters ((int)p);
    // Copied after designStemFilters has run, so that the copies start from the designed sections
    // and not from the pass-through ones.
    stemFilterCopies.assign (stemFilterBase.back(), EqCascade{});
    for (std::size_t i = 0; i < stemFilterCopies.size(); ++i)
    {
        stemFilterCopies[i].sectionCount = stemFilters[i].sectionCount;
        stemFilterCopies[i].sections = stemFilters[i].sections;
    }
    pitchSetupCopies.assign (pieces, PitchSettings{});

    activeVoices = voiceArena.carve<Voice*> ((std::size_t)voiceRecords);
    activeVoiceCount = 0;
    pendingHits = voiceArena.carve<PendingHit> (pendingHitCapacity);

    pieceSlots = std::make_unique<std::atomic<PreparedPiece*>[]> (pieces);
    ackedSlots = std::make_unique<std::atomic<PreparedPiece*>[]> (pieces);
    for (std::size_t p = 0; p < pieces; ++p)
    {
        pieceSlots[p].store (nullptr);
        ackedSlots[p].store (nullptr);
    }
    livePieces.assign (pieces, nullptr);
    seenPieces.assign (pieces, nullptr);
    heldVoice.assign (pieces, nullptr);
    grabArmed.assign (pieces, 0);
    ruleMode.store (settings.ruleMode);

    farStems.assign (pieces, {});
    for (std::size_t p = 0; p < pieces; ++p)
    {
        const auto& piece = kit->pieces[p];
        for (const auto& stem : piece.stems)
            farStems[p].push_back (stem.fadeGroup == 1 ? 1 : 0);
        for (const auto& variant : piece.variants)
            for (const auto& articulation : variant.articulations)
                for (const auto& alteration : articulation.alterations)
                    addRobinGroup ((int)p, articulation.id, alteration.id);
        if (piece.role == PieceRole::user)
            for (const auto& [name, label] : articulationChoices ((int)p))
                addRobinGroup ((int)p, name, label);
    }
    // Sized only now that all groups have been added, one counter per group; -1 is no valid robin
    // index.
    robinCounters.assign (robinGroups.size(), -1);

    pieceRules.assign (pieces, {});
    // Only the first set with the chosen name counts. Rules naming a piece outside the kit are
    // dropped, and without a matching set the pieces simply have no rules.
    for (const auto& set : kit->rules)
        if (set.name == settings.ruleSet)
        {
            for (const auto& rule : set.rules)
                if (rule.piece >= 0 && (std::size_t)rule.piece < pieces)
                    pieceRules[(std::size_t)rule.piece].push_back (rule);
            break;
        }

    const auto block = (std::size_t)blockSize;
    busBuffers.assign (2 * busCount, std::vector<float> (block, 0.0f));
    busInput.assign (busCount, 0);
    busDirtyFrames.assign (busCount, 0);
    returnDirtyFrames.assign (returnCount, 0);
    returnInput.assign (returnCount, 0);
    busGainLeft.assign (busCount, 0.0f);
    busGainRight.assign (busCount, 0.0f);
    busHeld.assign (busCount, 0);
    busScratch.assign (block, 0.0f);
    returnInBuffers.assign (2 * returnCount, std::vector<float> (block, 0.0f));
    returnOutBuffers.assign (2 * returnCount, std::vector<float> (block, 0.0f));

    returnEffects.assign (returnCount, nullptr);

    for (std::size_t i = 0; i < delayLines.size(); ++i)
        delayLines[i] = delayLineList (lineCounts[i], renderMemory.get());

    stemBuffers.assign (meterChannels * block * 2, 0.0f);
    stemActive.assign (meterChannels, 0);
    stemDirtyFrames.assign (meterChannels, 0);

    bandSets.resize (bandSetCount);
    for (auto& set : bandSets)
    {
        for (auto& splitter : set.splitters)
            splitter.prepare (bandSplits.data(), (int)bandSplits.size(), rate);
        for (auto& splitter : set.sumSplitters)
            splitter.prepare (bandSplits.data(), (int)bandSplits.size(), rate);
        set.history = decltype (set.history) (HugePageAllocator<float> (renderMemory.get()));
        assignPopulated (set.history, historyFloats, 0.0f);
    }
    bandWarmScratch.assign (historyFloats, 0.0f);

    for (auto& shaper : render.decayShapers)
        for (auto& channel : shaper.channels)
            channel.crossover.prepare (bandSplits.data(), (int)bandSplits.size(), rate);

    // One-pole smoothing with a time constant of 30 ms: at 48 kHz that is 1440 frames and a
    // coefficient of about 0.00069, so a step is about 63 % followed after 1440 frames.
    bandSmoothing = (float)(1.0 - std::exp (-1.0 / (0.03 * rate)));
    render.powerFollow = PowerFollow (bandSmoothing);
    // A tenth of a second counted in units of 32 frames, rounded down but at least 1: 137 at 44.1
    // kHz.
    bandRampBlocks = std::max (1, (int)(rate * 0.1 * 0.03125));

    (void)sincTables();
    (void)CubicWeights(); // so that no voice builds it on the audio thread

    const int channels = (int)(busCount + returnCount + 1);
    tables = std::make_unique<Tables> (channels);
    // The delays are computed before the pointer is stored, so a reader that finds the tables
    // through publishedTables finds them complete.
    computeTableDelays (*tables);
    publishedTables.store (tables.get());
    liveTables = tables.get();

    channelRender.assign ((std::size_t)channels, ChannelRender{});
    channelGains.assign ((std::size_t)channels, ChannelGain{});
    outputRamp = OutputRamp{};
    mixBuffers[0].assign (block, 0.0f);
    mixBuffers[1].assign (block, 0.0f);
    mixBuffers[2].assign (block, 1.0f);
    // Steps per frame that cross a range of 1 in the named number of milliseconds: at 48 kHz 1/960
    // for 20, 1/480 for 10 and 1/1440 for 30.
    rampStep20 = (float)(1.0 / (0.02 * rate));
    rampStep10 = (float)(1.0 / (0.01 * rate));
    rampStep30 = (float)(1.0 / (0.03 * rate));
}

Engine::~Engine()
{
    // The flag goes up before the wait, and the wait comes before any member is destroyed, because
    // a worker still counted in loadWorkers may be using them.
    stopping.exchange (true);
    while (loadWorkers.load() > 0)
        std::this_thread::yield();
    // Retired records and owned pieces go with their members; the streamer, declared early,
    // stops and joins its thread last.
}

void DelayLine::process (DelayLine& line, float* buffer, int frames, int delay) noexcept
{
    const int size = (int)line.ring.size();
    if (size < 2 || frames <= 0)
        return;
    float* ring = line.ring.data();
    // Pieces that wrap neither the read nor the write position and are no longer than the delay:
    // a piece reads only frames written before it, so whole pieces are copied at a time with the
    // results of a frame-by-frame ring.
    const int d = delay <= 0 ? 0 : std::min (delay, std::min (16384, size - 1));
    // With a ring of 8, write at 6, a delay of 3 and 5 frames, the first piece is 2 frames read
    // from slot 3, which brings write back to 0. The second is 3 frames read from slot 5; its last
    // two are the frames recorded a moment ago, now 3 frames late.
    for (int done = 0; done < frames;)
    {
        int piece = std::min (frames - done, size - line.write);
        if (d > 0)
        {
            const int readAt = line.write >= d ? line.write - d : line.write - d + size;
            piece = std::min ({piece, d, size - readAt, 64});
            float incoming[64];
            // The buffer is input and output at once, so its frames are set aside before the
            // delayed ones replace them. The limit of 64 on a piece is the size of this array.
            std::memcpy (incoming, buffer + done, (std::size_t)piece * sizeof (float));
            // The ring must be read before it is written: with 8 slots, a delay of 7 and write at
            // 0, the piece reads from slot 1 on while it records from slot 0 on, and writing first
            // would destroy frames not yet played.
            std::memcpy (buffer + done, ring + readAt, (std::size_t)piece * sizeof (float));
            std::memcpy (ring + line.write, incoming, (std::size_t)piece * sizeof (float));
        }
        else
            std::memcpy (ring + line.write, buffer + done, (std::size_t)piece * sizeof (float));
        line.write += piece;
        // A piece is no longer than the room left up to the ring's end, so write can reach size
        // but not pass it, and testing for equality is enough.
        if (line.write == size)
            line.write = 0;
        done += piece;
    }
}
} // namespace halvek::sampler
