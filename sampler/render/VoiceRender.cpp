// The per-segment render of a plain voice: fades, start delays, resampled reading across head and
// stream, stem equalisers, envelopes, band gains and routing into buses, piece sends and meters;
// and the masking pass over ride and cymbal voices.
#include "sampler/dsp/CrossoverLanes.h"
#include "sampler/dsp/PowerFollow.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/SequenceRead.h"
#include "sampler/render/BandChoke.h"
#include "sampler/render/EnvelopeCurve.h"
#include "sampler/render/FadeSteps.h"
#include "sampler/render/SpliceReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace halvek::sampler
{
namespace
{
// Scratch floats of the engine's arena, 16-byte aligned; null when the arena is exhausted.
float* takeScratch (EngineArena& arena, std::size_t& mark, std::size_t floats) noexcept
{
    const std::size_t start = (mark + 15) / 16 * 16;
    const std::size_t end = start + floats * sizeof (float);
    if (arena.base == nullptr || end > arena.capacity)
        return nullptr;
    mark = end;
    return reinterpret_cast<float*> (arena.base + start);
}

// Work floats of a pitch job's splice reader for n frames: both sides of the source frames its
// direct head spans at up to four times the speed, with the widest table's taps.
std::size_t spliceScratchFloats (int n) noexcept
{
    return 2 * ((std::size_t)std::ceil (4.0 * (double)n) + 2 * 64 + 8);
}

// Buffers of a tracked voice's stems held until its band gains: both sides of n frames for each
// active stem not read together, taken only where the arena keeps room past them for the largest
// read of the stem loop (as it sizes them), so that holding never leaves a read without scratch.
bool holdStemBuffers (EngineArena& arena, std::size_t& fill, const Voice& v,
                      const std::array<float*, Voice::maxStems>& together, int n,
                      std::array<float*, Voice::maxStems>& held) noexcept
{
    std::size_t mark = fill;
    std::size_t largestRead = 0;
    for (int c = 0; c < v.channels && c < Voice::maxStems; ++c)
    {
        if (v.channelActive[(std::size_t)c] == 0 || together[(std::size_t)c] != nullptr)
            continue;
        held[(std::size_t)c] = takeScratch (arena, mark, 2 * (std::size_t)n);
        if (held[(std::size_t)c] == nullptr)
            return false;
        const bool pitched = v.pitchJob != 0 && v.pitchReaders[(std::size_t)c].reader != nullptr;
        const std::size_t scratch = pitched ? spliceScratchFloats (n)
                                            : (std::size_t)std::max<std::int64_t> (
                                                  resampleScratchFloats (v.cursors[(std::size_t)c], n), 1);
        largestRead = std::max (largestRead, 2 * 15 + (scratch + (std::size_t)n) * sizeof (float));
    }
    if (mark + largestRead > arena.capacity)
        return false;
    fill = mark;
    return true;
}

// Writes the lane gains of one fade for n frames and answers whether the fade has finished.
bool runFade (VoiceFade& fade, float* lane, int n) noexcept
{
    constexpr auto idle = std::numeric_limits<std::uint32_t>::max();
    if (fade.remaining == idle || fade.remaining == 0)
    {
        std::fill (lane, lane + n, fade.fadeLevel);
        return fade.fadeLevel <= 0.0f && fade.remaining == 0;
    }
    // The level steps down frame by frame, each step the same float subtraction as ever.
    const int fading = (int)std::min<std::uint32_t> (fade.remaining, (std::uint32_t)n);
    float level = stepLevelDown (fade.fadeLevel, fade.step, lane, fading);
    fade.remaining -= (std::uint32_t)fading;
    if (fade.remaining == 0)
        level = 0.0f;
    std::fill (lane + fading, lane + n, level);
    fade.fadeLevel = level < 0.0f ? 0.0f : level;
    return fade.fadeLevel == 0.0f && fade.remaining == 0;
}

// The band gains of one segment of a tracked voice, in runs that end where the next 32-frame
// block of the voice's life begins; the tracker's ramp takes one step at the start of each block.
struct BandRuns
{
    static constexpr int capacity = 72; // a 2048-frame segment spans at most 65 blocks
    static constexpr int blockFrames = 32;
    int count = 0;
    std::array<int, capacity> ends{};
    std::array<BandTracker::Bands, capacity> gains{};

    void fill (BandTracker& t, int n) noexcept
    {
        count = 0;
        for (int i = 0; i < n;)
        {
            const int phase = (int)((t.frames + i) % blockFrames);
            if (phase == 0 && t.rampBlocks > 0)
            {
                for (std::size_t k = 0; k < 4; ++k)
                    t.bandGain[k] = std::max (0.0f, t.bandGain[k] + t.gainStep[k]);
                if (--t.rampBlocks == 0)
                    t.gainStep = {};
            }
            const int end = count + 1 < capacity ? std::min (n, i + blockFrames - phase) : n;
            gains[(std::size_t)count] = t.bandGain;
            ends[(std::size_t)count++] = end;
            i = end;
        }
    }

    // Consecutive runs of equal gains as one, for a pass that needs nothing at the blocks' ends
    // (no choke, no silence test): it weighs every frame alike either way, with fewer runs to
    // load and to merge with other voices' runs.
    void mergeEqual() noexcept
    {
        int kept = 0;
        for (int r = 0; r < count; ++r)
        {
            if (kept > 0 && gains[(std::size_t) (kept - 1)] == gains[(std::size_t)r])
                ends[(std::size_t) (kept - 1)] = ends[(std::size_t)r];
            else
            {
                gains[(std::size_t)kept] = gains[(std::size_t)r];
                ends[(std::size_t)kept++] = ends[(std::size_t)r];
            }
        }
        count = kept;
    }
};

static_assert (Engine::voiceBatchRunCapacity >= Engine::voiceBatchLanes * BandRuns::capacity,
               "a shared band group's merged runs fit the table");

// Where a lane measured in a band pass is silent: bit j of `grid` for the voice's j-th grid point of
// the segment (the voice `frames` into its life) where a run ends, the decay shaper's fade-in is
// over (`fadeFrames`) and the report after the run, times `scaleSquared`, is under the silent
// power. reports[r x stride] follows run r, which ends at ends[r].
void markSilentPoints (const float* reports, int stride, const int* ends, int runs, std::int32_t frames,
                       int fadeFrames, double scaleSquared, std::uint64_t& grid) noexcept
{
    const int first = DecayShaper::gridOffset (frames, 0);
    for (int r = 0; r < runs; ++r)
    {
        const int end = ends[r];
        const int point = (end - first) / DecayShaper::blockFrames;
        if ((frames + end) % DecayShaper::blockFrames == 0 && frames + end >= fadeFrames && point >= 0 &&
            point < 64 &&
            (double)reports[(std::ptrdiff_t)r * stride] * scaleSquared < DecayShaper::Silence::silentPower)
            grid |= std::uint64_t{1} << point;
    }
}

// Multiplies a stem channel by the split audition's crossfade: `from` is the first frame's
// distance to the split point; the tail is kept when `keepTail`, else the attack.
void applySplit (float* x, int n, std::int64_t from, bool keepTail) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const double t = std::clamp ((double)(from + j + 24) / 48.0, 0.0, 1.0);
        const double u = 0.5 - 0.5 * std::cos (3.141592653589793 * t);
        x[j] *= (float)(keepTail ? u : 1.0 - u);
    }
}
} // namespace

// A run of tracked voices rendered one after another, each keeping its stems until the run's
// end: their decay shapers' channels then go through one shaping pass and their lanes through
// one band pass, the lanes of several voices filling the wide registers together, and the
// stems finish in the voices' order. Every lane's arithmetic is that of its own voice's pass.
struct Engine::VoiceBatch
{
    // A voice waiting for the shared passes: stage 0 readies its shaping, stage 1 takes the shaped
    // channels back and readies its band gains, stage 2 finishes its stems.
    struct Pending
    {
        void* self = nullptr;
        void (*stage) (void*, int) noexcept = nullptr;
    };
    static constexpr int shapeCapacity = voiceBatchVoices * DecayShaper::maxChannels;
    static constexpr int bandCapacity = voiceBatchVoices * BandTracker::lanes;

    RenderLane* lane = nullptr;
    Voice* const* voices = nullptr; // the voices the run is taken from, in their order
    int voiceCount = 0;
    int n = 0;
    int first = 0;                 // index in `voices` of the run's first voice
    int rendered = 0;              // voices of the run rendered (or under way)
    std::size_t arenaCapacity = 0; // the whole scratch arena
    std::array<bool, voiceBatchVoices> alive{};
    std::array<Pending, voiceBatchVoices> pending{};
    int pendingCount = 0;
    // The shared shaping pass: channels past their fade-in. The tables of both passes are written
    // entry by entry before their counts take them in, so a run does not clear them first (a
    // dense block starts many runs).
    std::array<Crossover*, shapeCapacity> shapeSplitters;
    std::array<float*, shapeCapacity> shapeLanes;
    std::array<std::array<float, 4>, shapeCapacity> shapeWeights, shapePowers;
    int shapeCount = 0;
    // The shared band pass: each lane's crossover and buffer, and its voice's runs and their weights;
    // a lane that measures its hi-hat shaper's bands there has their powers and its silence test.
    struct LaneSilence // every field given where a lane is added (`{}`: no silence test)
    {
        std::uint64_t* grid;
        double scaleSquared;
        std::int32_t frames;
    };
    std::array<Crossover*, bandCapacity> bandSplitters;
    std::array<float*, bandCapacity> bandLanes;
    std::array<const int*, bandCapacity> bandEnds;
    std::array<const std::array<float, 4>*, bandCapacity> bandOffsets;
    std::array<std::array<float, 4>*, bandCapacity> bandPowers;
    std::array<LaneSilence, bandCapacity> bandSilence;
    int bandCount = 0;
};

void Engine::renderVoiceRun (VoiceBatch& batch, RenderLane& lane, Voice* const* voices, int count, int first,
                             int start, int length) noexcept
{
    EngineArena& arena = *lane.arena;
    const std::size_t capacity = arena.capacity;
    batch.lane = &lane;
    batch.voices = voices;
    batch.voiceCount = count;
    batch.n = length;
    batch.first = first;
    batch.arenaCapacity = capacity;
    // Each voice of the run sees one window of the arena, as a voice rendered alone does.
    arena.capacity = std::min (capacity, lane.scratchMark + scratchWindow);
    renderVoice (*voices[first], start, length, batch);
    arena.capacity = capacity;
}

void Engine::renderVoices (int start, int length) noexcept
{
    for (int i = 0; i < activeVoiceCount;)
    {
        VoiceBatch batch;
        renderVoiceRun (batch, mainLane, activeVoices, activeVoiceCount, i, start, length);
        // The run's silent voices leave in their order, as each would right after its render.
        int index = i;
        for (int k = 0; k < batch.rendered; ++k)
        {
            if (batch.alive[(std::size_t)k])
                ++index;
            else
                releaseVoice (index);
        }
        i = index;
    }
}

void Engine::renderVoiceList (RenderLane& lane, Voice* const* voices, int count, int start, int length,
                              std::uint8_t* alive) noexcept
{
    for (int i = 0; i < count;)
    {
        VoiceBatch batch;
        renderVoiceRun (batch, lane, voices, count, i, start, length);
        for (int k = 0; k < batch.rendered; ++k)
            alive[i + k] = batch.alive[(std::size_t)k] ? 1 : 0;
        i += batch.rendered;
    }
}

void Engine::flushVoiceBatch (VoiceBatch& batch) noexcept
{
    if (batch.pendingCount == 0)
        return;
    const auto runStage = [&batch] (int stage) noexcept
    {
        for (int k = 0; k < batch.pendingCount; ++k)
            batch.pending[(std::size_t)k].stage (batch.pending[(std::size_t)k].self, stage);
    };
    runStage (0);
    if (batch.shapeCount > 0)
        shapeBandsTogether (batch.shapeSplitters.data(), batch.shapeLanes.data(), batch.shapeCount, batch.n,
                            batch.shapeWeights.data(), batch.shapePowers.data(), bandSmoothing, BandBlend{});
    runStage (1);
    // The lanes a register's width at a time, each group's runs merged: a lane's weights hold
    // through every merged run inside one of its own. Groups wider than the kernel's would only
    // cut its groups' runs shorter.
    const int groupLanes = std::min (voiceBatchLanes, bandOffsetGroupLanes());
    for (int first = 0; first < batch.bandCount; first += groupLanes)
    {
        const int count = std::min (groupLanes, batch.bandCount - first);
        std::array<int, voiceBatchLanes> at{};
        int runs = 0;
        for (;;)
        {
            int end = batch.n;
            for (int l = 0; l < count; ++l)
                end = std::min (end, batch.bandEnds[(std::size_t) (first + l)][at[(std::size_t)l]]);
            for (int l = 0; l < count; ++l)
            {
                const auto lane = (std::size_t) (first + l);
                batch.lane->runOffsets[(std::size_t) (runs * count + l)] =
                    batch.bandOffsets[lane][at[(std::size_t)l]];
                if (batch.bandEnds[lane][at[(std::size_t)l]] == end)
                    ++at[(std::size_t)l];
            }
            batch.lane->runEnds[(std::size_t)runs++] = end;
            if (end >= batch.n)
                break;
        }
        bool measured = false;
        for (int l = 0; l < count; ++l)
            measured = measured || batch.bandPowers[(std::size_t) (first + l)] != nullptr;
        if (!measured)
        {
            addLaneBandOffsetsTogether (batch.bandSplitters.data() + first, batch.bandLanes.data() + first,
                                        count, batch.lane->runEnds, batch.lane->runOffsets, runs);
            continue;
        }
        addLaneBandOffsetsMeasured (
            batch.bandSplitters.data() + first, batch.bandLanes.data() + first, count, batch.lane->runEnds,
            batch.lane->runOffsets, runs,
            BandMeasures{batch.bandPowers.data() + first, bandSmoothing, batch.lane->reports});
        const int fadeFrames = std::max (1, (int)std::lround (0.005 * settings.sampleRate));
        for (int l = 0; l < count; ++l)
            if (const auto& silence = batch.bandSilence[(std::size_t) (first + l)]; silence.grid != nullptr)
                markSilentPoints (batch.lane->reports + l, count, batch.lane->runEnds, runs, silence.frames,
                                  fadeFrames, silence.scaleSquared, *silence.grid);
    }
    runStage (2);
    batch.pendingCount = batch.shapeCount = batch.bandCount = 0;
}

bool Engine::renderVoice (Voice& v, int start, int n, VoiceBatch& batch) noexcept
{
    const int place = batch.rendered++;
    batch.alive[(std::size_t)place] = true;
    if (n < 1)
    {
        flushVoiceBatch (batch);
        return true;
    }
    const double rate = settings.sampleRate;
    RenderLane& renderLane = *batch.lane;
    EngineArena& arena = *renderLane.arena;
    const std::size_t mark = renderLane.scratchMark;
    std::size_t fill = mark;
    float* lanes[2] = {takeScratch (arena, fill, (std::size_t)n), takeScratch (arena, fill, (std::size_t)n)};
    float* const ownStem[2] = {takeScratch (arena, fill, (std::size_t)n),
                               takeScratch (arena, fill, (std::size_t)n)};
    float* stem[2] = {ownStem[0], ownStem[1]};
    float* bands = takeScratch (arena, fill, 4);
    float* gainBuffer = takeScratch (arena, fill, (std::size_t)n);
    if (lanes[0] == nullptr || lanes[1] == nullptr || stem[0] == nullptr || stem[1] == nullptr ||
        bands == nullptr || gainBuffer == nullptr)
    {
        render.scratchShortfalls.fetch_add (1, std::memory_order_relaxed);
        flushVoiceBatch (batch);
        return true; // no room this segment: the voice waits rather than writing through nothing
    }
    // The stems of a take that start reading this segment at the same position (no start delay
    // left) are interpolated together, each run of kernels made once for all of them, into
    // buffers of their own that the stem loop below takes up.
    std::array<float*, Voice::maxStems> together{};
    std::array<std::int32_t, Voice::maxStems> togetherProduced{};
    if (v.pitchJob == 0)
    {
        std::array<ResampledRead, Voice::maxStems> reads;
        std::array<int, Voice::maxStems> stemOf{};
        int count = 0;
        std::size_t floats = 0;
        for (int c = 0; c < v.channels && c < Voice::maxStems; ++c)
        {
            auto& cursor = v.cursors[(std::size_t)c];
            if (v.channelActive[(std::size_t)c] == 0 || v.channelDelay[(std::size_t)c] > 0 ||
                !readsTogether (count > 0 ? *reads[0].cursor : cursor, cursor))
                continue;
            stemOf[(std::size_t)count] = c;
            reads[(std::size_t)count++].cursor = &cursor;
            floats += 2 * (std::size_t)n + (std::size_t)resampleScratchFloats (cursor, n);
        }
        std::size_t groupFill = fill;
        float* block = count >= 2 ? takeScratch (arena, groupFill, floats) : nullptr;
        if (block != nullptr)
        {
            fill = groupFill;
            for (int r = 0; r < count; ++r)
            {
                float* out = block + (std::size_t)r * 2 * (std::size_t)n;
                reads[(std::size_t)r].outputs[0] = out;
                reads[(std::size_t)r].outputs[1] = out + n;
                together[(std::size_t)stemOf[(std::size_t)r]] = out;
            }
            renderResampledTogether (reads.data(), count, n, block + (std::size_t)count * 2 * (std::size_t)n);
            for (int r = 0; r < count; ++r)
                togetherProduced[(std::size_t)stemOf[(std::size_t)r]] = reads[(std::size_t)r].produced;
        }
    }
    // The other stems of a take share position and speed: their interpolation kernels are made once.
    KernelCache kernels;
    for (int c = 0; c < v.channels; ++c)
    {
        const auto& cursor = v.cursors[(std::size_t)c];
        if (v.channelActive[(std::size_t)c] != 0 && together[(std::size_t)c] == nullptr &&
            cursor.speed != 1.0 && cursor.table != nullptr)
        {
            kernels.kernels = takeScratch (arena, fill, (std::size_t)n * (std::size_t)cursor.table->width());
            kernels.capacity = kernels.kernels != nullptr ? n : 0;
            break;
        }
    }
    // A fade that has not started holds its lane at 1: the lane is left out, and the routing's gain
    // (ramp times level times 1) is the same float as through a lane of ones.
    const auto untouched = [] (const VoiceFade& fade)
    { return fade.remaining == std::numeric_limits<std::uint32_t>::max() && fade.fadeLevel == 1.0f; };
    const float* const laneGains[2] = {untouched (v.closeFade) ? nullptr : lanes[0],
                                       untouched (v.farFade) ? nullptr : lanes[1]};
    const bool closeDone = laneGains[0] != nullptr && runFade (v.closeFade, lanes[0], n);
    const bool farDone = laneGains[1] != nullptr && runFade (v.farFade, lanes[1], n);

    const int p = v.pieceIndex;
    const auto& far = farStems[(std::size_t)p];
    const auto stems = kit->pieces[(std::size_t)p].stems.size();
    BandTracker* tracker = v.bandSet >= 0 ? &render.bandTrackers[(std::size_t)v.bandSet] : nullptr;
    // The band gains step once per 32 frames of the voice's life, whatever the segment lengths:
    // runs[j] holds the gains of frames up to ends[j] (exclusive) of this segment.
    BandRuns runs;
    if (tracker != nullptr)
        runs.fill (*tracker, n);
    const float voiceLevelDb =
        tracker != nullptr && tracker->choking != 0 ? 20.0f * std::log10 (std::max (v.level, 1e-9f)) : 0.0f;
    int lane = 0;
    DecayShaper* shaper = v.shaperSlot >= 0 ? &render.decayShapers[(std::size_t)v.shaperSlot] : nullptr;
    const int shaperFadeFrames = std::max (1, (int)std::lround (0.005 * rate));
    // Where the lanes measured in the band pass are silent (bit j: the voice's j-th grid point).
    std::array<std::uint64_t, BandTracker::lanes> laneSilent{};

    const bool anySend = pieceSendsOpen (p);

    bool alive = false;
    // Band gains of a hi-hat or cymbal voice: its lanes run through their crossovers from the
    // voice's first frame, so a duck never switches the split in from a cleared state. Each
    // band adds its gain's difference from 1: at unity the stem passes untouched, and a ramp
    // starting from unity moves the output smoothly away from the dry signal.
    // While choking, each lane's bands are also pulled down by the choke, and what the bands
    // do not carry (the signal less their sum) follows the loudest band, so a choke silences
    // the whole stem and starts exactly where the ducked signal was.
    // The lanes given (laneOf[k] sounding in xs[k]) run through their crossovers together. With
    // `measured`, the voice's hi-hat shaper measures their bands there instead of in a split of its
    // own (it passes them unchanged), its silence test (scaleSquared[k]) marking laneSilent.
    const auto applyBandGains = [&] (const int* laneOf, float* const* xs, int count, bool measured,
                                     const double* scaleSquared) noexcept
    {
        if (count < 1)
            return;
        auto& set = bandSets[(std::size_t)v.bandSet];
        std::array<Crossover*, BandTracker::lanes> splitters{};
        std::array<float*, BandTracker::lanes> at{};
        std::array<std::array<float, 4>, BandTracker::lanes> offsets{};
        std::array<std::array<float, 4>*, BandTracker::lanes> powers{};
        for (int k = 0; k < count; ++k)
        {
            splitters[(std::size_t)k] = &set.splitters[(std::size_t)laneOf[k]];
            if (measured)
                powers[(std::size_t)k] = &shaper->channels[(std::size_t)laneOf[k]].power;
        }
        std::array<float, BandRuns::capacity * BandTracker::lanes> reports;
        const auto markSilent = [&] (const int* ends, int runCount, std::int32_t frames) noexcept
        {
            for (int k = 0; k < count; ++k)
                markSilentPoints (reports.data() + k, count, ends, runCount, frames, shaperFadeFrames,
                                  scaleSquared[k], laneSilent[(std::size_t)laneOf[k]]);
        };
        if (tracker->choking == 0)
        {
            std::array<std::array<float, 4>, BandRuns::capacity> runOffsets;
            for (int r = 0; r < runs.count; ++r)
            {
                const auto& g = runs.gains[(std::size_t)r];
                runOffsets[(std::size_t)r] = {g[0] - 1.0f, g[1] - 1.0f, g[2] - 1.0f, g[3] - 1.0f};
            }
            if (!measured)
            {
                addBandOffsetsTogether (splitters.data(), xs, count, runs.ends.data(), runOffsets.data(),
                                        runs.count);
                return;
            }
            std::array<std::array<float, 4>, BandRuns::capacity * BandTracker::lanes> table;
            for (int r = 0; r < runs.count; ++r)
                for (int k = 0; k < count; ++k)
                    table[(std::size_t) (r * count + k)] = runOffsets[(std::size_t)r];
            addLaneBandOffsetsMeasured (splitters.data(), xs, count, runs.ends.data(), table.data(),
                                        runs.count,
                                        BandMeasures{powers.data(), bandSmoothing, reports.data()});
            markSilent (runs.ends.data(), runs.count, tracker->frames);
            return;
        }
        for (int r = 0, i = 0; r < runs.count; i = runs.ends[(std::size_t)r++])
        {
            const int end = runs.ends[(std::size_t)r];
            const auto& g = runs.gains[(std::size_t)r];
            const std::int32_t life = tracker->frames + i;
            const float progress = chokeProgressAt (*tracker, life - life % BandRuns::blockFrames, rate);
            std::array<float, BandTracker::lanes> rest{};
            for (int k = 0; k < count; ++k)
            {
                auto choked = g;
                const auto choke = chokeGains (*tracker, laneOf[k], voiceLevelDb, progress);
                float& laneRest = rest[(std::size_t)k];
                for (std::size_t b = 0; b < 4; ++b)
                {
                    choked[b] *= choke[b];
                    laneRest = std::max (laneRest, choked[b]);
                }
                offsets[(std::size_t)k] = {choked[0] - laneRest, choked[1] - laneRest, choked[2] - laneRest,
                                           choked[3] - laneRest};
            }
            // rest x + the bands' sum of (g - rest) x band: the bands added to the signal,
            // then the signal itself taken down to `rest`.
            for (int from = i; from < end; from += BandRuns::blockFrames)
            {
                const int m = std::min (BandRuns::blockFrames, end - from);
                std::array<std::array<float, BandRuns::blockFrames>, BandTracker::lanes> dry;
                for (int k = 0; k < count; ++k)
                {
                    at[(std::size_t)k] = xs[k] + from;
                    std::memcpy (dry[(std::size_t)k].data(), xs[k] + from, (std::size_t)m * sizeof (float));
                }
                if (measured)
                {
                    const int blockEnd[1] = {m};
                    addLaneBandOffsetsMeasured (splitters.data(), at.data(), count, blockEnd, offsets.data(),
                                                1,
                                                BandMeasures{powers.data(), bandSmoothing, reports.data()});
                    const int segmentEnd[1] = {from + m};
                    markSilent (segmentEnd, 1, tracker->frames);
                }
                else
                    addBandOffsetsTogether (splitters.data(), at.data(), count, m, offsets.data());
                for (int k = 0; k < count; ++k)
                    for (int j = 0; j < m; ++j)
                        xs[k][from + j] +=
                            (rest[(std::size_t)k] - 1.0f) * dry[(std::size_t)k][(std::size_t)j];
            }
        }
    };

    // The rest of a stem once its band gains are in: the second side, envelope, routing, and
    // whether the stem goes on sounding.
    const auto envelopeFlat = [&] (int c) noexcept
    {
        const auto& envelope = v.envelopes[(std::size_t)c];
        const bool keyRelease = envelope.releaseOverridden != 0 && v.releasePosition >= 0;
        return envelope.sustainLevel == 1.0f && !keyRelease &&
               (envelope.on == 0 ||
                (envelope.attackMs <= 0.0f && (envelope.holdMs >= 10000.0f || envelope.decayMs >= 10000.0f)));
    };
    // A stem summed into its bus before the band pass (`summed`) has a flat envelope and is routed
    // with the sums: only whether it goes on sounding is left.
    const auto finishStem =
        [&] (int c, float* const* stem, int sides, bool ended, bool summed = false) noexcept
    {
        if (summed)
        {
            const bool farLane = (std::size_t)c < far.size() && far[(std::size_t)c] != 0;
            if (ended || (farLane ? farDone : closeDone))
                v.channelActive[(std::size_t)c] = 0;
            else
                alive = true;
            return;
        }
        // A mono stem is one buffer read on both sides; it is copied only where a piece send
        // needs the two sides apart after the gain.
        const bool sendsAfterGain = (std::size_t)c < stems && anySend;
        float* const secondSide = sides >= 2 || sendsAfterGain ? stem[1] : stem[0];
        if (sides < 2 && secondSide != stem[0])
            std::memcpy (stem[1], stem[0], (std::size_t)n * sizeof (float));

        // Envelope, with the key release when the articulation gives this stem one.
        const auto& envelope = v.envelopes[(std::size_t)c];
        const bool keyRelease = envelope.releaseOverridden != 0 && v.releasePosition >= 0;
        const bool flat =
            envelope.sustainLevel == 1.0f && !keyRelease &&
            (envelope.on == 0 ||
             (envelope.attackMs <= 0.0f && (envelope.holdMs >= 10000.0f || envelope.decayMs >= 10000.0f)));
        bool released = false;
        if (!flat)
        {
            const double msPerFrame = 1000.0 / rate;
            for (int i = 0; i < n; ++i)
            {
                const std::int64_t frame = v.position + i;
                float g = envelope.sustainLevel;
                if (keyRelease && frame >= v.releasePosition)
                {
                    const double env = envelope.on != 0
                                           ? envelopeCurve (envelope, (double)v.releasePosition * msPerFrame)
                                           : 1.0;
                    const double x = envelope.releaseMs > 0.0f ? (double)(frame - v.releasePosition) *
                                                                     msPerFrame / envelope.releaseMs
                                                               : 1.0;
                    g *= (float)env * releaseCurve (x);
                }
                else if (envelope.on != 0)
                    g *= envelopeCurve (envelope, (double)frame * msPerFrame);
                stem[0][i] *= g;
                if (secondSide != stem[0])
                    secondSide[i] *= g;
            }
            if (keyRelease)
                released =
                    (double)(v.position + n - v.releasePosition) >= (double)envelope.releaseMs * 0.001 * rate;
        }

        // Routing: direct channels, then bus and piece sends weighted by the stem's gain ramp.
        const bool farLane = (std::size_t)c < far.size() && far[(std::size_t)c] != 0;
        const float* laneGain = laneGains[farLane ? 1 : 0];
        if ((std::size_t)c < stems)
        {
            float* routed[2] = {stem[0], secondSide};
            routeStem (renderLane, p, c, v.channelBus[(std::size_t)c], laneGain, v.level, routed, gainBuffer,
                       start, n);
        }

        const bool laneDone = farLane ? farDone : closeDone;
        if (ended || released || laneDone)
            v.channelActive[(std::size_t)c] = 0;
        else
            alive = true;
    };

    // A tracked voice holds its stems until every one is read, so that the band gains run all its
    // lanes together; the stems then finish in their order, as they would one by one.
    struct HeldStem
    {
        bool held = false;
        float* sides[2]{};
        int sideCount = 0;
        int lane = 0;
        bool ended = false;
        int sounding = 0; // frames of the segment before the stem ended (n while it goes on)
    };
    std::array<HeldStem, Voice::maxStems> heldStems{};
    std::array<float*, Voice::maxStems> held{};
    const bool holdStems = tracker != nullptr && holdStemBuffers (arena, fill, v, together, n, held);
    // A voice that does not hold its stems finishes them as it reads them: the voices before it in
    // the run finish first.
    if (!holdStems)
        flushVoiceBatch (batch);

    // The decay shaper: its band-gain ramp steps in its processing of channel 0, or here, once
    // per 32 frames, when stem 0 no longer sounds; a banded shaper's power reports end the stems
    // that have fallen silent.
    if (shaper != nullptr && v.channels > 0 && v.channelActive[0] == 0)
        for (int from = (DecayShaper::blockFrames - shaper->frames % DecayShaper::blockFrames) %
                        DecayShaper::blockFrames;
             from < n; from += DecayShaper::blockFrames)
            shaper->stepRamp();
    // A channel is silent when its reported power, at the largest gain its microphone's mix ramp
    // reaches in this sub-block and the voice level, is below 1e-10 (-100 dB): the square of that
    // gain.
    const auto audibleScale = [&] (int c) noexcept
    {
        const auto x = (std::size_t) (mixState.firstStem.empty() ? 0 : mixState.firstStem[(std::size_t)p]) +
                       (std::size_t)c;
        float m = 1.0f;
        if (x < gainSlots.ramps.size())
        {
            const auto& ramp = gainSlots.ramps[x];
            m = std::max (std::fabs (ramp.start + ramp.step),
                          std::fabs (ramp.start + ramp.step * (float)std::max (settings.blockSize, 1)));
        }
        const double scale = (double)(m * v.level);
        return scale * scale;
    };

    // The decay shaper of a hi-hat, ride or cymbal voice follows its channels' power; a banded
    // shaper ends a stem at the first point of the voice's 32-frame grid where every channel it
    // shapes is silent, whatever the segments, and the stem's frames from there on are dropped.
    // Answers the frames the stem still sounds in this segment, or -1 when it goes on.
    const auto shapeStemAlone = [&] (int c, float* const* sides, int sideCount, int firstLane) noexcept
    {
        std::uint64_t silentGrid = ~std::uint64_t{0};
        int shaped = 0;
        const double scaleSquared = audibleScale (c);
        for (int side = 0; side < sideCount && firstLane + side < DecayShaper::maxChannels; ++side, ++shaped)
        {
            DecayShaper::Silence silence{scaleSquared, 0};
            shapeDecay (v, firstLane + side, sides[side], n, &silence);
            silentGrid &= silence.grid;
        }
        if (shaper->banded == 0 || shaped == 0 || silentGrid == 0)
            return -1;
        const int from =
            std::min (n, DecayShaper::gridOffset (shaper->frames, std::countr_zero (silentGrid)));
        for (int side = 0; side < sideCount; ++side)
            std::fill (sides[side] + from, sides[side] + n, 0.0f);
        return from;
    };
    // Whether a stem shaped with other channels could fall silent in this segment: it is then
    // shaped alone, so that it ends on the voice's grid.
    const auto maySilence = [&] (int c, int sideCount, int firstLane) noexcept
    {
        const double scaleSquared = audibleScale (c);
        int shaped = 0;
        for (int side = 0; side < sideCount && firstLane + side < DecayShaper::maxChannels; ++side, ++shaped)
            if (!shaper->maySilence (firstLane + side, n, rate, bandSmoothing, scaleSquared))
                return false;
        return shaped > 0;
    };
    // The tracker's energy is the loudest lane's power as it sounds, before any band gain, smoothed
    // frame by frame (the take's band energies are mean powers of the same kind) up to the stem's
    // end, so that it is the same at every frame whatever the segments.
    // The energy at each point of the voice's grid in the segment is kept, for a stem that the
    // band pass finds silent there.
    std::array<float, 64> energyAt{};
    const auto measureTracked =
        [&] (const float* const* sides, int sideCount, int firstLane, int sounding) noexcept
    {
        if (tracker == nullptr || tracker->loudestLane < firstLane ||
            tracker->loudestLane >= firstLane + sideCount)
            return;
        const float* measured = sides[tracker->loudestLane - firstLane];
        float energy = tracker->energy;
        int i = 0;
        for (int point = 0, end = DecayShaper::gridOffset (tracker->frames, 0); i < sounding;
             ++point, end += DecayShaper::blockFrames)
        {
            const int stop = std::min (end, sounding);
            energy = render.powersInRuns
                         ? render.powerFollow.over (energy, measured + i, stop - i)
                         : followPowerFrameByFrame (energy, measured + i, stop - i, bandSmoothing);
            i = stop;
            if (i == end && point < (int)energyAt.size())
                energyAt[(std::size_t)point] = energy;
        }
        tracker->energy = energy;
    };

    // A hi-hat's shaper that only measures has its bands measured in the band pass.
    const bool measuredInBandPass = tracker != nullptr && shaper != nullptr && shaper->onlyMeasures();
    // With every band at unity through the segment and nothing to measure, the band pass would give
    // back its input: the lanes only go into the band set's history.
    // Measured bands report at the blocks' ends only for the silence test: where no stem can fall
    // silent in this segment (its shaper's bound), the reports are not looked at.
    bool reportsLookedAt = false;
    for (int c = 0, first = 0; measuredInBandPass && c < v.channels;
         first += v.channelOutputs[(std::size_t)c++])
        if (v.channelActive[(std::size_t)c] != 0)
        {
            const auto* sample = v.cursors[(std::size_t)c].sample;
            reportsLookedAt =
                reportsLookedAt ||
                maySilence (c, sample != nullptr && sample->channels.size() >= 2 ? 2 : 1, first);
        }
    if (tracker != nullptr && tracker->choking == 0 && !reportsLookedAt)
        runs.mergeEqual();
    bool bandsAtUnity = tracker != nullptr && tracker->choking == 0 && !measuredInBandPass;
    for (int r = 0; bandsAtUnity && r < runs.count; ++r)
        bandsAtUnity = runs.gains[(std::size_t)r] == BandTracker::Bands{1.0f, 1.0f, 1.0f, 1.0f};
    // Readies lanes laneOf[k] (sounding in xs[k]) for the band pass: their inputs into the history,
    // and their splitters up to date. Answers whether the pass is to run.
    const auto readyBandPass = [&] (const int* laneOf, const float* const* xs, int count) noexcept
    {
        auto& set = bandSets[(std::size_t)v.bandSet];
        if (!bandsAtUnity)
        {
            bringSplittersUpTo (set, tracker->frames, laneOf, count);
            for (int k = 0; k < count; ++k)
                set.currentTo[(std::size_t)laneOf[k]] = tracker->frames + n;
        }
        // After the splitters, which may still need the frames these take the place of.
        recordBandInputs (set, tracker->frames, laneOf, xs, count, n);
        return !bandsAtUnity;
    };
    // A stem measured in the band pass ends at the first point of the voice's grid where every
    // channel of it is silent; its frames from there on are dropped, and the tracker's energy is
    // taken back to what it was there when the stem carries the loudest lane.
    const auto endSilentStem = [&] (HeldStem& h) noexcept
    {
        std::uint64_t grid = ~std::uint64_t{0};
        int shaped = 0;
        for (int side = 0; side < h.sideCount && h.lane + side < DecayShaper::maxChannels; ++side, ++shaped)
            grid &= laneSilent[(std::size_t) (h.lane + side)];
        if (shaped == 0 || grid == 0)
            return;
        const int point = std::countr_zero (grid);
        const int from = std::min (n, DecayShaper::gridOffset (tracker->frames, point));
        for (int side = 0; side < h.sideCount; ++side)
            std::fill (h.sides[side] + from, h.sides[side] + n, 0.0f);
        if (from < h.sounding && tracker->loudestLane >= h.lane &&
            tracker->loudestLane < h.lane + h.sideCount)
            tracker->energy = energyAt[(std::size_t)point];
        h.ended = true;
        h.sounding = std::min (h.sounding, from);
    };
    prefetchRecords (v.cursors.data(), v.channels);
    for (int c = 0; c < v.channels; ++c)
    {
        const int outputs = v.channelOutputs[(std::size_t)c];
        if (v.channelActive[(std::size_t)c] == 0)
        {
            lane += outputs;
            continue;
        }
        renderLane.voiceChannelFrames += (std::uint64_t)n;
        auto& cursor = v.cursors[(std::size_t)c];
        // A stem read together has no held buffers: its read buffers take their place below.
        float* const heldStem = held[(std::size_t)c];
        stem[0] = holdStems ? heldStem : ownStem[0];
        stem[1] = holdStems ? (heldStem != nullptr ? heldStem + n : nullptr) : ownStem[1];
        // The stem is processed once per channel of its sample and spread to both sides after
        // its equaliser and band gains, so a mono sample is filtered alike on either side.
        const int sides = cursor.sample != nullptr && cursor.sample->channels.size() >= 2 ? 2 : 1;
        int skip = 0;
        if (v.channelDelay[(std::size_t)c] > 0)
        {
            skip = std::min (n, v.channelDelay[(std::size_t)c]);
            std::memset (stem[0], 0, (std::size_t)skip * sizeof (float));
            std::memset (stem[1], 0, (std::size_t)skip * sizeof (float));
            v.channelDelay[(std::size_t)c] -= skip;
        }
        bool ended = false;
        int sounding = n;
        if (float* read = together[(std::size_t)c]; read != nullptr)
        {
            // Read above: the stem's buffers take the place of the segment's stem buffers.
            stem[0] = read;
            stem[1] = read + n;
            ended = togetherProduced[(std::size_t)c] < n;
            sounding = std::max (0, std::min (n, (int)togetherProduced[(std::size_t)c]));
        }
        else if (skip < n)
        {
            const int want = n - skip;
            std::size_t readFill = fill;
            auto scratchFloats =
                (std::size_t)std::max<std::int64_t> (resampleScratchFloats (cursor, want), 1);
            SpliceReader* pitched = v.pitchJob != 0 ? v.pitchReaders[(std::size_t)c].reader : nullptr;
            if (pitched != nullptr)
                scratchFloats = spliceScratchFloats (want); // source frames the direct head spans, per side
            float* scratch = takeScratch (arena, readFill, scratchFloats);
            float* extra = takeScratch (arena, readFill, (std::size_t)want);
            if (scratch == nullptr || extra == nullptr)
            {
                render.scratchShortfalls.fetch_add (1, std::memory_order_relaxed);
                std::memset (stem[0] + skip, 0, (std::size_t)want * sizeof (float));
                std::memset (stem[1] + skip, 0, (std::size_t)want * sizeof (float));
            }
            else
            {
                float* outs[2] = {stem[0] + skip, sides >= 2 ? stem[1] + skip : extra};
                const int produced = pitched != nullptr
                                         ? pitched->render (outs, want, scratch, (int)scratchFloats)
                                         : renderResampled (cursor, outs, want, scratch,
                                                            kernels.capacity > 0 ? &kernels : nullptr);
                if (produced < want)
                {
                    ended = true;
                    sounding = skip + std::max (produced, 0);
                }
            }
        }

        // Attack or tail audition: a 48-frame raised-cosine crossfade centred on the split point.
        if (v.naturalSetting == 1 || v.naturalSetting == 2)
            for (int side = 0; side < sides; ++side)
                applySplit (stem[side], n, v.position - v.alignFrames, v.naturalSetting == 2);

        // Stem equaliser of the voice's articulation, read under its sequence word.
        if ((std::size_t)c < stems)
            applyStemFilter (p, (std::size_t)v.filterBase + (std::size_t)c,
                             v.filterState[(std::size_t)c].data(), stem, sides, n);

        // Held stems are shaped and measured together once every stem is read.
        if (holdStems)
        {
            heldStems[(std::size_t)c] = {true, {stem[0], stem[1]}, sides, lane, ended, sounding};
            lane += outputs;
            continue;
        }
        if (shaper != nullptr && !measuredInBandPass)
            if (const int silentFrom = shapeStemAlone (c, stem, sides, lane); silentFrom >= 0)
            {
                ended = true;
                sounding = std::min (sounding, silentFrom);
            }
        measureTracked (stem, sides, lane, sounding);
        if (tracker != nullptr)
        {
            std::array<int, 2> laneOf{};
            int count = 0;
            for (int side = 0; side < sides && lane + side < BandTracker::lanes; ++side)
                laneOf[(std::size_t)count++] = lane + side;
            const std::array<double, 2> scale{audibleScale (c), audibleScale (c)};
            if (readyBandPass (laneOf.data(), stem, count))
                applyBandGains (laneOf.data(), stem, count, measuredInBandPass, scale.data());
            if (measuredInBandPass)
            {
                HeldStem alone{true, {stem[0], stem[1]}, sides, lane, ended, sounding};
                endSilentStem (alone);
                ended = alone.ended;
            }
        }
        finishStem (c, stem, sides, ended);
        lane += outputs;
    }
    if (holdStems)
    {
        // The shaper's channels of every held stem run through their crossovers side by side where
        // it can take them together (with other voices' channels once past its fade-in) and no stem
        // can fall silent in this segment; otherwise one stem after another, as they were read.
        std::array<int, DecayShaper::maxChannels> shapeChannelOf{};
        std::array<float*, DecayShaper::maxChannels> shapeXs{};
        std::array<float, DecayShaper::maxChannels> shapePowers{};
        int shapeCount = 0;
        int sharedShapeAt = -1;
        std::array<std::array<float, 4>, BandRuns::capacity> runOffsets;
        const auto shapeHeld = [&]() noexcept
        {
            if (shaper == nullptr || measuredInBandPass)
                return;
            bool mayEnd = false;
            for (int c = 0; c < Voice::maxStems; ++c)
            {
                const auto& h = heldStems[(std::size_t)c];
                mayEnd = mayEnd || (h.held && maySilence (c, h.sideCount, h.lane));
                for (int side = 0; h.held && side < h.sideCount && h.lane + side < DecayShaper::maxChannels;
                     ++side)
                {
                    shapeChannelOf[(std::size_t)shapeCount] = h.lane + side;
                    shapeXs[(std::size_t)shapeCount++] = h.sides[side];
                }
            }
            if (mayEnd)
                shapeCount = 0;
            const int at = batch.shapeCount;
            if (shapeCount > 0 && shaper->fadeFramesLeft (n, rate) == 0 &&
                at + shapeCount <= VoiceBatch::shapeCapacity &&
                shaper->beginTogether (shapeChannelOf.data(), shapeCount, n, rate,
                                       batch.shapeSplitters.data() + at, batch.shapeWeights.data() + at,
                                       batch.shapePowers.data() + at))
            {
                sharedShapeAt = at;
                std::copy (shapeXs.begin(), shapeXs.begin() + shapeCount, batch.shapeLanes.begin() + at);
                batch.shapeCount += shapeCount;
            }
            else if (shapeCount == 0 ||
                     !shaper->processTogether (shapeChannelOf.data(), shapeXs.data(), shapeCount, n, rate,
                                               bandSmoothing, shapePowers.data()))
                for (int c = 0; c < Voice::maxStems; ++c)
                    if (auto& h = heldStems[(std::size_t)c]; h.held)
                        if (const int silentFrom = shapeStemAlone (c, h.sides, h.sideCount, h.lane);
                            silentFrom >= 0)
                        {
                            h.ended = true;
                            h.sounding = std::min (h.sounding, silentFrom);
                        }
        };
        // A ride's or cymbal's stems whose gains hold through the segment (a mix ramp at rest, a flat
        // envelope, nothing routed but the bus) meet in their bus sides before the band pass, those
        // of each fade lane apart (its fade applies to their sum): the bands are linear, so one
        // splitter per sum gives what one per lane gives (to rounding). A stereo bus that takes only
        // mono stems has one sum for both its sides.
        BandSet::Sums sums;
        struct SumTarget
        {
            int bus = 0;
            int side = 0; // 0 left (or a mono bus), 1 right, 2 both
            int lane = 0; // the fade lane of its stems
        };
        std::array<SumTarget, BandTracker::lanes> sumTargets{};
        std::array<float*, BandTracker::lanes> sumBuffers{};
        const auto layoutSums = [&]() noexcept
        {
            if (measuredInBandPass || bandsAtUnity || tracker->choking != 0 || anySend)
                return false;
            const auto first =
                (std::size_t) (mixState.firstStem.empty() ? 0 : mixState.firstStem[(std::size_t)p]);
            const int pieceMeter = meters.pieceChannelBase + p;
            if (renderFlag && pieceMeter < (int)stemActive.size() && stemActive[(std::size_t)pieceMeter] != 0)
                return false;
            std::array<bool, BandTracker::lanes>
                splitBus{}; // per bus of the voice: a stereo stem on a stereo bus
            std::array<int, BandTracker::lanes> busOf{};
            int lanes = 0;
            for (int c = 0; c < Voice::maxStems; ++c)
            {
                const auto& h = heldStems[(std::size_t)c];
                if (!h.held)
                    continue;
                const int bus = v.channelBus[(std::size_t)c];
                const int meter =
                    meters.firstStemChannel.empty() ? -1 : meters.firstStemChannel[(std::size_t)p] + c;
                if ((std::size_t)c >= stems || first + (std::size_t)c >= gainSlots.ramps.size() || bus < 0 ||
                    (std::size_t)bus >= busInput.size() || !envelopeFlat (c) ||
                    gainSlots.ramps[first + (std::size_t)c].step != 0.0f ||
                    h.lane + h.sideCount > BandTracker::lanes ||
                    (renderFlag && meter >= 0 && (std::size_t)meter < stemActive.size() &&
                     stemActive[(std::size_t)meter] != 0))
                    return false;
                busOf[(std::size_t)c] = bus;
                if (h.sideCount == 2 && kit->buses[(std::size_t)bus].stereo)
                    for (int o = 0; o <= c; ++o)
                        if (heldStems[(std::size_t)o].held && busOf[(std::size_t)o] == bus)
                            splitBus[(std::size_t)o] = true;
                lanes += h.sideCount;
            }
            sums = {};
            for (auto& of : sums.of)
                of = {-1, -1};
            // The sum of a bus side and fade lane, made at its first stem.
            int fadeLane = 0;
            const auto sumFor = [&] (int bus, int side) noexcept
            {
                for (int j = 0; j < sums.count; ++j)
                    if (const auto& t = sumTargets[(std::size_t)j];
                        t.bus == bus && t.side == side && t.lane == fadeLane)
                        return j;
                if (sums.count == BandTracker::lanes)
                    return -1;
                sumTargets[(std::size_t)sums.count] = {bus, side, fadeLane};
                return sums.count++;
            };
            for (int c = 0; c < Voice::maxStems; ++c)
            {
                const auto& h = heldStems[(std::size_t)c];
                if (!h.held)
                    continue;
                const int bus = busOf[(std::size_t)c];
                fadeLane = (std::size_t)c < far.size() && far[(std::size_t)c] != 0 ? 1 : 0;
                // The stem's gain into its bus, as its routing would take it.
                const float gain = gainSlots.ramps[first + (std::size_t)c].start * v.level;
                bool split = false;
                for (int o = 0; o < Voice::maxStems; ++o)
                    split = split || (heldStems[(std::size_t)o].held && busOf[(std::size_t)o] == bus &&
                                      splitBus[(std::size_t)o]);
                for (int side = 0; side < h.sideCount; ++side)
                {
                    auto& of = sums.of[(std::size_t) (h.lane + side)];
                    auto& weight = sums.weight[(std::size_t) (h.lane + side)];
                    if (!kit->buses[(std::size_t)bus].stereo) // the sides' mean
                    {
                        of[0] = (std::int8_t)sumFor (bus, 0);
                        weight[0] = h.sideCount == 2 ? 0.5f * gain : gain;
                    }
                    else if (!split)
                    {
                        of[0] = (std::int8_t)sumFor (bus, 2);
                        weight[0] = gain;
                    }
                    else
                    {
                        // A mono stem feeds both sides, a stereo one each its own.
                        of[0] = (std::int8_t)sumFor (bus, h.sideCount == 2 ? side : 0);
                        weight[0] = gain;
                        if (h.sideCount == 1)
                        {
                            of[1] = (std::int8_t)sumFor (bus, 1);
                            weight[1] = gain;
                        }
                    }
                    if (of[0] < 0 || (h.sideCount == 1 && split && of[1] < 0))
                        return false;
                }
            }
            if (sums.count >= lanes)
                return false; // nothing to gain
            for (int j = 0; j < sums.count; ++j)
                if ((sumBuffers[(std::size_t)j] = takeScratch (arena, fill, (std::size_t)n)) == nullptr)
                    return false;
            return true;
        };
        const bool summed = layoutSums();
        const auto bandHeld = [&]() noexcept
        {
            if (sharedShapeAt >= 0)
                shaper->endTogether (shapeChannelOf.data(), shapeCount, n, rate,
                                     batch.shapePowers.data() + sharedShapeAt, shapePowers.data());
            for (const auto& h : heldStems)
                if (h.held)
                    measureTracked (h.sides, h.sideCount, h.lane, h.sounding);
            std::array<int, BandTracker::lanes> laneOf{};
            std::array<float*, BandTracker::lanes> xs{};
            std::array<double, BandTracker::lanes> laneScale{};
            int count = 0;
            for (int c = 0; c < Voice::maxStems; ++c)
            {
                const auto& h = heldStems[(std::size_t)c];
                const double scaleSquared = h.held && measuredInBandPass ? audibleScale (c) : 1.0;
                for (int side = 0; h.held && side < h.sideCount && h.lane + side < BandTracker::lanes; ++side)
                {
                    laneOf[(std::size_t)count] = h.lane + side;
                    laneScale[(std::size_t)count] = scaleSquared;
                    xs[(std::size_t)count++] = h.sides[side];
                }
            }
            if (count == 0)
                return;
            if (summed)
            {
                auto& set = bandSets[(std::size_t)v.bandSet];
                std::array<bool, BandTracker::lanes> begun{};
                for (int k = 0; k < count; ++k)
                    for (std::size_t q = 0; q < 2; ++q)
                        if (const int j = sums.of[(std::size_t)laneOf[(std::size_t)k]][q]; j >= 0)
                        {
                            const float w = sums.weight[(std::size_t)laneOf[(std::size_t)k]][q];
                            const float* x = xs[(std::size_t)k];
                            float* sum = sumBuffers[(std::size_t)j];
                            if (begun[(std::size_t)j])
                                for (int i = 0; i < n; ++i)
                                    sum[i] += x[i] * w;
                            else
                                for (int i = 0; i < n; ++i)
                                    sum[i] = x[i] * w;
                            begun[(std::size_t)j] = true;
                        }
                bringSumsUpTo (set, tracker->frames, sums);
                set.sumsTo = tracker->frames + n;
                recordBandInputs (set, tracker->frames, laneOf.data(), xs.data(), count, n);
                for (int r = 0; r < runs.count; ++r)
                {
                    const auto& g = runs.gains[(std::size_t)r];
                    runOffsets[(std::size_t)r] = {g[0] - 1.0f, g[1] - 1.0f, g[2] - 1.0f, g[3] - 1.0f};
                }
                if (batch.bandCount + sums.count <= VoiceBatch::bandCapacity)
                    for (int j = 0; j < sums.count; ++j)
                    {
                        const auto at = (std::size_t)batch.bandCount++;
                        batch.bandSplitters[at] = &set.sumSplitters[(std::size_t)j];
                        batch.bandLanes[at] = sumBuffers[(std::size_t)j];
                        batch.bandEnds[at] = runs.ends.data();
                        batch.bandOffsets[at] = runOffsets.data();
                        batch.bandPowers[at] = nullptr;
                        batch.bandSilence[at] = {};
                    }
                else
                {
                    std::array<Crossover*, BandTracker::lanes> splitters{};
                    for (int j = 0; j < sums.count; ++j)
                        splitters[(std::size_t)j] = &set.sumSplitters[(std::size_t)j];
                    addBandOffsetsTogether (splitters.data(), sumBuffers.data(), sums.count, runs.ends.data(),
                                            runOffsets.data(), runs.count);
                }
                return;
            }
            if (!readyBandPass (laneOf.data(), xs.data(), count))
                return;
            // Without a choke the lanes join the shared band pass, each with its voice's runs.
            if (tracker->choking == 0 && batch.bandCount + count <= VoiceBatch::bandCapacity)
            {
                for (int r = 0; r < runs.count; ++r)
                {
                    const auto& g = runs.gains[(std::size_t)r];
                    runOffsets[(std::size_t)r] = {g[0] - 1.0f, g[1] - 1.0f, g[2] - 1.0f, g[3] - 1.0f};
                }
                auto& set = bandSets[(std::size_t)v.bandSet];
                for (int k = 0; k < count; ++k)
                {
                    const auto at = (std::size_t)batch.bandCount++;
                    batch.bandSplitters[at] = &set.splitters[(std::size_t)laneOf[(std::size_t)k]];
                    batch.bandLanes[at] = xs[(std::size_t)k];
                    batch.bandEnds[at] = runs.ends.data();
                    batch.bandOffsets[at] = runOffsets.data();
                    const auto l = (std::size_t)laneOf[(std::size_t)k];
                    batch.bandPowers[at] = measuredInBandPass ? &shaper->channels[l].power : nullptr;
                    batch.bandSilence[at] = {measuredInBandPass ? &laneSilent[l] : nullptr,
                                             laneScale[(std::size_t)k], tracker->frames};
                }
            }
            else
                applyBandGains (laneOf.data(), xs.data(), count, measuredInBandPass, laneScale.data());
        };
        auto heldStage = [&] (int stage) noexcept
        {
            if (stage == 0)
                shapeHeld();
            else if (stage == 1)
                bandHeld();
            else
            {
                for (int c = 0; c < Voice::maxStems; ++c)
                    if (auto& h = heldStems[(std::size_t)c]; h.held)
                    {
                        if (measuredInBandPass)
                            endSilentStem (h);
                        finishStem (c, h.sides, h.sideCount, h.ended, summed);
                    }
                // The sums into their buses, at their fade lane: both sides of a stereo bus, or one.
                for (int j = 0; summed && j < sums.count; ++j)
                {
                    const auto [bus, side, fade] = sumTargets[(std::size_t)j];
                    float* sum = sumBuffers[(std::size_t)j];
                    if (const float* laneGain = laneGains[fade]; laneGain != nullptr)
                        for (int i = 0; i < n; ++i)
                            sum[i] *= laneGain[i];
                    for (int to = side == 1 ? 1 : 0; to <= (side == 2 ? 1 : side); ++to)
                    {
                        float* out = mixLine (renderLane, bus, to) + start;
                        for (int i = 0; i < n; ++i)
                            out[i] += sum[i];
                    }
                }
            }
        };
        using HeldStage = decltype (heldStage);
        batch.pending[(std::size_t)batch.pendingCount++] = VoiceBatch::Pending{
            &heldStage, [] (void* self, int stage) noexcept { (*static_cast<HeldStage*> (self)) (stage); }};
        // The next active voice, when tracked, is read before the run's shared passes, in a window
        // of the arena past this voice's scratch; otherwise the run ends here.
        const int next = batch.first + batch.rendered;
        const std::size_t nextMark = (fill + 63) / 64 * 64;
        if (batch.rendered < voiceBatchVoices && next < batch.voiceCount &&
            batch.voices[next]->bandSet >= 0 && nextMark + scratchWindow <= batch.arenaCapacity)
        {
            const std::size_t capacity = arena.capacity;
            renderLane.scratchMark = nextMark;
            arena.capacity = nextMark + scratchWindow;
            renderVoice (*batch.voices[next], start, n, batch);
            arena.capacity = capacity;
        }
        else
            flushVoiceBatch (batch);
    }

    if (tracker != nullptr)
    {
        // Once the room is under its floor in every band, the choke has silenced the voice from
        // that 32-frame block on: its fades end now and it is released.
        const std::int32_t last = tracker->frames + n - 1;
        if (tracker->choking != 0 &&
            chokeReachedRoomFloor (*tracker,
                                   chokeProgressAt (*tracker, last - last % BandRuns::blockFrames, rate)))
        {
            v.closeFade.shortenTo (1);
            v.farFade.shortenTo (1);
        }
        tracker->frames += n;
    }
    if (shaper != nullptr)
        shaper->advance (n, rate);
    v.position += n;
    renderLane.scratchMark = mark;
    batch.alive[(std::size_t)place] = alive;
    return alive;
}

void Engine::maskCymbalVoices() noexcept
{
    if (ruleMode.load (std::memory_order_relaxed) != 1)
        return;
    const auto energiesOf = [this] (const Voice& v, std::array<float, 4>& e) { e = bandEnergies (v); };
    for (int i = 0; i < activeVoiceCount; ++i)
    {
        Voice& p = *activeVoices[i];
        if (p.cut != 0 || p.layered != 0 || p.shaperSlot < 0 || p.piece == nullptr ||
            render.decayShapers[(std::size_t)p.shaperSlot].banded != 0)
            continue;
        const auto role = kit->pieces[(std::size_t)p.pieceIndex].role;
        if (role != PieceRole::ride && role != PieceRole::cymbal)
            continue;
        std::array<float, 4> e{}, sum{};
        energiesOf (p, e);
        bool any = false;
        for (int j = 0; j < activeVoiceCount; ++j)
        {
            const Voice& q = *activeVoices[j];
            if (j == i || q.pieceIndex != p.pieceIndex || q.cut != 0 || q.layered != 0 || q.shaperSlot < 0 ||
                q.position >= p.position)
                continue;
            if (role == PieceRole::ride && q.articulation != p.articulation &&
                !(q.articulation >= 0 && q.piece->articulations[(std::size_t)q.articulation].id == "Crashed"))
                continue;
            std::array<float, 4> eq{};
            energiesOf (q, eq);
            for (int k = 0; k < 4; ++k)
                sum[(std::size_t)k] += eq[(std::size_t)k];
            any = true;
        }
        if (!any)
            continue;
        const float d = role == PieceRole::ride ? std::pow (10.0f, -0.6f) : std::pow (10.0f, -0.3f);
        const float floor = 0.001f * *std::max_element (e.begin(), e.end());
        bool masked = true;
        for (int k = 0; k < 4; ++k)
            if (!(e[(std::size_t)k] < floor || d * sum[(std::size_t)k] >= e[(std::size_t)k]))
                masked = false;
        if (!masked)
            continue;
        p.cut = 1;
        if (heldVoice[(std::size_t)p.pieceIndex] == &p)
            heldVoice[(std::size_t)p.pieceIndex] = nullptr;
        const auto second = (std::uint32_t)std::max<long> (std::lround (settings.sampleRate), 1);
        p.closeFade.shortenTo (second);
        p.farFade.shortenTo (second);
    }
}
} // namespace halvek::sampler
