// The natural-pitch job of a plain voice: each stem with a sample is read by a splice reader of the
// stream pool, whose low band keeps the recorded time (spliced by periods of the fundamental)
// while the rest is resampled, so the pitched drum keeps its decay. Audio thread: no allocation.
#include "sampler/engine/Engine.h"
#include "sampler/render/SpliceReader.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
// Gives each stem of a voice that has a sample its own splice reader from the pool, and later
// hands everything back. The start checks and counts every stem, claims a job for that count, and
// only then takes readers and stream slots, so a stem over the limits refuses the voice before
// anything is claimed. The release returns slots, processor indices and the job index, and both
// recompute the pool's use from its free count.
bool Engine::startVoicePitchJob (Voice& v, const PreparedPiece& prepared, const PreparedPiece::Take& take,
                                 const PitchSettings& setup, float pitch, std::int64_t& length) noexcept
{
    auto* pool = streamPool.get();
    if (pool == nullptr)
        return false;
    // Semitones to a speed ratio: a pitch of 12 gives 2, -12 gives 0.5.
    const double r = std::pow (2.0, (double)pitch / 12.0);
    const double attackLow = std::pow (r, (double)setup.pitchAttackLow);
    const double m = std::max ({r, attackLow, std::pow (r, (double)setup.pitchAttackHigh),
                                std::pow (r, (double)setup.pitchTailHigh)});
    int n = 0;
    for (int c = 0; c < v.channels; ++c)
    {
        const auto& stem = take.samples[(std::size_t)c];
        if (stem.sample == nullptr)
            continue;
        // The render sizes a reader's scratch for at most four source frames per output frame:
        // speed 1.5 with m 2 gives 3 and passes, speed 2.5 gives 5 and refuses.
        if (stem.speed * m > 4.0 || stem.sample->channels.size() > 2)
            return false; // plain resampling, nothing counted
        ++n;
    }
    v.pitchJobIndex = pool->claimPitchJob (&v, n, v.pieceIndex);
    if (v.pitchJobIndex < 0)
        return false;
    auto* statistics = pool->pieceStateOf (v.pieceIndex);
    const double fundamental = setup.pitchF0Hz > 0.0f ? (double)setup.pitchF0Hz : prepared.fundamentalHz;
    const double rate = settings.sampleRate;
    length = 0;
    for (int c = 0; c < v.channels; ++c)
    {
        const auto& stem = take.samples[(std::size_t)c];
        if (stem.sample == nullptr)
            continue;
        auto& reader = v.pitchReaders[(std::size_t)c];
        // Pops the top of the free stack without testing for empty, so it relies on the claim
        // having covered all n stems.
        reader.processor = pool->freeProcessors[(std::size_t)--pool->freeProcessorCount];
        reader.reader = &pool->spliceReaders[(std::size_t)reader.processor];
        v.channelProcessors[(std::size_t)c] = reader.processor;
        Streamer::Slot* direct = nullptr;
        Streamer::Slot* spliced = nullptr;
        const int head = stem.sample->channels.empty() ? 0 : stem.sample->channels.front().frames;
        if (streamer != nullptr && stem.sample->frames > head)
        {
            direct = streamer->acquire (*stem.sample);
            spliced = streamer->acquire (*stem.sample);
            // Counts one shortfall per stem even when both slots are missing; setup goes on with
            // the null slot.
            if ((direct == nullptr || spliced == nullptr) && statistics != nullptr)
                statistics->streamShortfalls.fetch_add (1, std::memory_order_relaxed);
        }
        setupPitchReader (reader, stem, setup, pitch, fundamental, direct, spliced, statistics);
        const double onset = (double)onsetFrame (*stem.sample);
        // Hold and ramp in output frames plus the onset at the attack's low-band speed; the
        // longest stem wins. At 48000 Hz, 100 ms and an onset of 480 source frames at speed 2 give
        // 4800 + 240 = 5040.
        length = std::max (length,
                           (std::int64_t)std::ceil ((setup.pitchHoldMs + setup.pitchRampMs) * 0.001 * rate +
                                                    onset / (stem.speed * attackLow)));
    }
    pool->processorsInUse = pool->count - pool->freeProcessorCount;
    pool->processorsPeak = std::max (pool->processorsPeak, pool->processorsInUse);
    v.pitchJob = 1;
    return true;
}

void Engine::releaseVoicePitchJob (Voice& v) noexcept
{
    auto* pool = streamPool.get();
    for (int c = 0; c < Voice::maxStems; ++c)
    {
        auto& reader = v.pitchReaders[(std::size_t)c];
        if (reader.reader != nullptr)
        {
            if (reader.reader->slotA != nullptr)
                Streamer::release (*reader.reader->slotA);
            if (reader.reader->slotB != nullptr)
                Streamer::release (*reader.reader->slotB);
            // The reader goes back to the pool, so a slot left here could be released again by its
            // next voice.
            reader.reader->slotA = reader.reader->slotB = nullptr;
            reader.reader = nullptr;
        }
        if (pool != nullptr && reader.processor >= 0)
            pool->freeProcessors[(std::size_t)pool->freeProcessorCount++] = reader.processor;
        // With the indices at -1, a second release returns nothing twice.
        reader.processor = -1;
        v.channelProcessors[(std::size_t)c] = -1;
    }
    if (pool != nullptr)
    {
        pool->processorsInUse = pool->count - pool->freeProcessorCount;
        if (v.pitchJobIndex >= 0)
            pool->freeJobs[(std::size_t)pool->freeJobCount++] = v.pitchJobIndex;
    }
    v.pitchJobIndex = -1;
    v.pitchJob = 0;
}
} // namespace halvek::sampler
