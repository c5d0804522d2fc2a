// The natural pitch method's state for one natural piece: its settings and the frame counts
// derived from them, the prepared slots of its cells, two pools of natural voice slots, the
// split and band filter designs and the scratch the natural voices use on the audio thread.
// Built on the preparation worker; after the piece is published only the audio thread uses it.
#pragma once

#include "sampler/engine/Cell.h"
#include "sampler/engine/CellScratch.h"
#include "sampler/engine/DelayLine.h"
#include "sampler/engine/Slot.h"
#include "sampler/samples/ReadAhead.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace halvek::sampler
{
class StreamPool;
class Streamer;
struct SincTable;

struct NaturalSettings
{
    std::uint32_t channelCount = 1;
    std::vector<std::int32_t> analysisChannels;
    std::vector<float> channelCutScales;
    std::vector<float> channelRampSeconds;
    float dampLowDb = 3.0f;
    float dampHighDb = 6.0f;
    float dampRampSeconds = 0.02f;
    float levelWindowSeconds = 0.03f;
    float levelOffsetSeconds = 0.03f;
    float splitHz = 1500.0f;
    std::uint32_t slotCount = 64;
    std::uint32_t rehitLimit = 3;
    float rehitDuckDb = 30.0f;
    float cutFadeSeconds = 0.03f;
    float maskDb = 0.0f;
    float maskFadeSeconds = 0.3f;
    float maskMinAgeSeconds = 0.05f;
    float bandLowHz = 0.0f;
    float bandHighHz = 0.0f;
    std::uint32_t storageFormat = 1;
    bool keepSources = false;
    std::vector<std::uint8_t> dropWithoutPitch;
    float lengthFloorDb = 90.0f;
};

// A cell's stored analysis as the kit's natural facts give it, with the take's sources.
struct StoredCell
{
    NaturalLevels levels;
    std::vector<TakeSample> sources;
    std::vector<std::pair<std::int32_t, std::int32_t>> sourcePicks;
};

using SincChooser = std::function<const SincTable*(double)>;
using PreparedSlot = std::shared_ptr<const Slot::Prepared>;

class SlotBank
{
public:
    static constexpr int blockFrames = 512;
    static_assert (blockFrames == readAheadFrames, "a channel's read-ahead is one block of the slots' grid");
    static constexpr int extraSlotCount = 4;
    static constexpr int readerScratchFloats = 8192; // 8 readers x 2 channels x 512 frames
    static constexpr int resampleScratchFloats = 4228;
    static constexpr int spliceWorkFloats = 32768;

    SlotBank (NaturalSettings settings, double rate);
    ~SlotBank();
    SlotBank (const SlotBank&) = delete;
    SlotBank& operator= (const SlotBank&) = delete;

    void prepareFromCells (const std::vector<std::vector<std::shared_ptr<const Cell>>>& groups);
    void prepareFromFacts (const std::vector<std::vector<StoredCell>>& groups);
    // Slots already made by `prepareCell` (on any thread), by group.
    void prepareFromSlots (const std::vector<std::vector<PreparedSlot>>& groups);

    // A prepared slot made from a cell, or from a stored record.
    PreparedSlot prepareCell (const Cell& cell) const;
    // As above, with the split and sums in `scratch`, whose storage is kept for the next cell.
    PreparedSlot prepareCell (const Cell& cell, CellScratch& scratch) const;
    // As prepareCell (scratch.cell, scratch), equal member for member, but where the cell keeps its
    // sources its analysis channels are split a run at a time and measured from sums kept only
    // where they are read, in place of whole parts and sums: the cell's channels are overwritten.
    PreparedSlot prepareScratchCell (CellScratch& scratch) const;
    PreparedSlot prepareStored (const StoredCell& stored) const;
    // The slot prepareCell makes of a cell that keeps its sources (`keepSources` on and every take
    // usable), from what it measured of that cell: equal to it member for member.
    PreparedSlot
    prepareMeasured (std::int32_t length, std::uint8_t hasBand, const NaturalLevels& levels,
                     const std::vector<TakeSample>& sources,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& sourcePicks) const;

    // Audio thread (or a bank nobody renders): cancels a slot's stream requests and returns its
    // pitch job to the stream pool. `readerCount` and `active` stay as they are.
    void releaseSlotStreams (Slot& slot) noexcept;
    // Audio thread: every active slot of both pools stops at once.
    void stopSlots() noexcept;
    // While a segment renders the bank on another thread, the channel processors and pitch jobs of
    // slots that end are held here: the pool's free stacks are shared by every piece. The calling
    // thread hands them back after the segment, bank after bank in the order one thread renders
    // them, so the next jobs take the same processors with any number of threads.
    void holdPoolReturns() noexcept { holdingReturns = true; }
    void returnHeldToPool() noexcept;
    // Audio thread (or a bank nobody renders): switches a slot on or off. Every change of a slot's
    // `active` goes through here, so that the count of active slots is known without a pass over
    // the pools (the render asks for it several times in every block), and so is the mask of them
    // that passes over a pool step through (nextActive).
    void setActive (Slot& slot, bool on) noexcept
    {
        activeCount += (on ? 1 : 0) - (slot.active != 0 ? 1 : 0);
        slot.active = on ? 1 : 0;
        const bool main = &slot >= slots.data() && &slot < slots.data() + slots.size();
        const auto index = (std::size_t) (&slot - (main ? slots.data() : extraSlots.data()));
        auto& word = (main ? activeWords : extraActiveWords)[index / 64];
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        word = on ? word | bit : word & ~bit;
    }
    // Audio thread: the index of the first active slot of `pool` (slots or extraSlots) at or after
    // `from`, else the pool's size. A pass over the pool through it skips idle slots without
    // touching them (a slot record spans more than a 4 KB page, and most of a pool is idle) and
    // visits the slots the pass itself switches on ahead of it, as a pass testing each would.
    std::size_t nextActive (const std::vector<Slot>& pool, std::size_t from) const noexcept
    {
        const auto& words = &pool == &slots ? activeWords : extraActiveWords;
        for (std::size_t w = from / 64; w < words.size(); ++w)
        {
            const std::uint64_t left =
                w == from / 64 ? words[w] & (~std::uint64_t{0} << (from % 64)) : words[w];
            if (left != 0)
                return w * 64 + (std::size_t)std::countr_zero (left);
        }
        return pool.size();
    }
    int activeSlots() const noexcept { return activeCount; }
    // Audio thread: a slot still plays, or a stem delay ring still holds sound to let out.
    bool sounding() const noexcept { return delayTail > 0 || activeSlots() > 0; }

    NaturalSettings settings;
    double rate = 48000.0;
    std::int32_t levelOffsetFrames = 0, levelWindowFrames = 1, dampRampFrames = 1, maxRampFrames = 1,
                 recentHitFrames = 1, smoothFrames = 1, hopFrames = 1;
    float cutDepthDb = 90.0f;
    std::int32_t cutFadeFrames = 1;
    float maskRatio = 0.0f;
    std::int32_t maskFadeFrames = 1, maskMinAgeFrames = 0;
    std::vector<std::int32_t> channelRampFrames;
    std::vector<std::int32_t> playChannels;
    std::vector<std::vector<PreparedSlot>> prepared;
    std::vector<Slot> slots;
    std::vector<Slot> extraSlots;
    // Bit i % 64 of word i / 64: slot i of the pool is active (kept by setActive).
    std::vector<std::uint64_t> activeWords, extraActiveWords;
    std::vector<double> bandOthersScratch, bandOwnScratch;
    std::vector<float> bandRatioScratch;
    std::vector<double> bandSpanScratch;
    // Per main-pool slot, the low and high band powers the masking pass compares (audio thread).
    std::vector<std::array<double, 2>> maskLevels;
    SplitLowpass splitFilter{};
    // The input histories of resting slot splits (SlotRest.h): blocks of restHistoryRows channels
    // of restHistoryFrames frames (a power of two; 0 where no split may rest), each lent to the
    // slot restOwners names while that slot is active and still holds it.
    static constexpr std::size_t restBlockCount = 16;
    std::int32_t restHistoryFrames = 0, restHistoryRows = 0;
    std::vector<float> restHistories;
    std::vector<Slot*> restOwners;
    std::vector<double> bandFilter; // 4 sections, 20 doubles; empty without a band
    // How far the split low-pass and the band-pass of `bandFilter` carry their histories and their
    // input (FilterReach.h), for leaving out slot channels that cannot be heard (SlotQuiet.h);
    // infinite where a filter does not settle, so that nothing is left out.
    struct QuietReach
    {
        std::array<double, 4> splitHistory{};
        double split = HUGE_VAL;
        std::array<double, 8> bandHistory{};
        double band = HUGE_VAL;
    };
    QuietReach quietReach;
    // Slot channels below the floor of hearing are left out (on unless a test renders the same with
    // every channel split and mixed).
    bool quietSkips = true;
    // Channels x 512 each (at least 8 channels): the slots' sum, the channels' low, high and band
    // parts, and a slot's parts read from their heads.
    std::vector<float> wholeScratch, lowScratch, highScratch, stemScratch, bandScratch;
    std::vector<float> readerScratch, resampleScratch, spliceWork;
    std::int32_t maxLength = 0;
    // Stem equaliser histories of the natural render, per channel (two sides of eight sections).
    std::vector<std::array<float, 32>> stemFilterHistory;
    // Stem delay rings of the natural render, per channel, each long enough for the longest stem
    // delay at the bank's rate; `delayTail` counts the frames they still owe once the last slot has
    // ended (they drain before the piece falls silent).
    std::vector<DelayLine> delayRings;
    std::int32_t delayTail = 0;
    std::int32_t activeCount = 0; // slots of both pools with `active` set (see setActive)
    bool ringsDirty = false;      // the rings hold frames written since they were last cleared
    // Slot channels whose low and high parts take one gain rest their split (on unless a test
    // renders the same with every split running).
    bool splitRests = true;
    Streamer* streamer = nullptr;
    StreamPool* streamPool = nullptr;
    void* streamPoolEntry = nullptr;
    // Returns held while `holdingReturns` (in the order the slots ended): at most every slot's
    // readers and jobs, as a slot ends at most once within a segment.
    bool holdingReturns = false;
    std::vector<std::int32_t> heldProcessors, heldJobs;
    std::int32_t heldProcessorCount = 0, heldJobCount = 0;
    SincChooser sincChooser;

    // The envelopes and band power that follow from a prepared slot's length, band and levels.
    void addEnvelopes (Slot::Prepared& out) const;

    bool bandOn() const noexcept
    {
        return 0.0f < settings.bandLowHz && settings.bandLowHz < settings.bandHighHz;
    }
};
} // namespace halvek::sampler
