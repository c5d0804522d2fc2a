// Slot bank construction, prepared slots from cells and stored facts, and the release of slots.
#include "sampler/engine/SlotBank.h"

#include "core/memory/PopulatePages.h"
#include "sampler/engine/FilterReach.h"
#include "sampler/engine/MixState.h"
#include "sampler/engine/StreamPool.h"
#include "sampler/render/SpliceReader.h"
#include "sampler/samples/ConvertSamples.h"
#include "sampler/samples/Streamer.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
namespace
{
// Truncates towards zero, so a float just under a round value loses a frame: 0.005f s at 48000 Hz
// gives 239.99999, hence 239. A least of 1 keeps a ramp from having no frames at all.
std::int32_t framesOf (float seconds, double rate, std::int32_t least)
{
    return std::max (least, (std::int32_t) ((double)seconds * rate));
}

// e[i] = the mean over the analysis channels of the energy of frames 0..i-1 (e[0] = 0); e's storage
// is reused.
void energySum (EnergySum& e, const std::vector<std::vector<float>>& parts,
                const std::vector<std::int32_t>& analysis, int length)
{
    e.clear();
    e.reserve ((std::size_t)length + 1);
    e.push_back (0.0);
    // With no analysis channels the sum is flat: length + 1 zeros, the first of them already
    // pushed above.
    if (analysis.empty())
    {
        e.resize ((std::size_t)length + 1, 0.0);
        return;
    }
    // The reciprocal is taken in float and then widened, as prepareScratchCell does, so both ways
    // scale alike: three channels give 0.33333334, not the nearest double to a third. It counts
    // every listed channel, so one that is absent or empty still pulls the mean down.
    const auto scale = (double)(1.0f / (float)analysis.size());
    const auto frames = (std::size_t)std::max (length, 0);
    // The channels that cover every frame, in the analysis order the sum keeps; a channel that
    // ends early (never so in a cell, whose channels share one length) takes the general loop.
    std::vector<const float*> rows;
    bool whole = true;
    // A negative channel index turns into a huge unsigned one and fails the size test, so it is
    // skipped like any channel the parts lack.
    for (const auto c : analysis)
        if ((std::size_t)c < parts.size() && !parts[(std::size_t)c].empty())
        {
            whole = whole && parts[(std::size_t)c].size() >= frames;
            rows.push_back (parts[(std::size_t)c].data());
        }
    double running = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
    {
        double sum = 0.0;
        if (whole)
            for (const float* row : rows)
            {
                const double x = row[i];
                sum += x * x;
            }
        else
            for (const auto c : analysis)
                if ((std::size_t)c < parts.size() && i < parts[(std::size_t)c].size())
                {
                    const double x = parts[(std::size_t)c][i];
                    sum += x * x;
                }
        // The squares are summed over the channels first and scaled once per frame.
        // SparseEnergyAdder repeats this order of operations, since another order could round
        // differently.
        running = running + scale * sum;
        e.push_back (running);
    }
}

// A running sum like energySum's, kept only at `entries` and fed a run of frames at a time.
class SparseEnergyAdder
{
public:
    // Entry 0 is offered at once, before any frame is fed. The sum and the lane list are held by
    // reference, so both must outlive the adder; count is that of the full sum, length + 1,
    // however few values are kept.
    SparseEnergyAdder (SparseEnergySum& sum, const std::vector<std::int64_t>& entries,
                       const std::vector<int>& rowLanes, double scale, int length)
        : out (sum), lanes (rowLanes), scale (scale), length (length)
    {
        out.count = (std::size_t)length + 1;
        out.entries = entries;
        out.values.clear();
        out.values.reserve (entries.size());
        keep (0, 0.0);
    }

    // Runs must arrive in order and without gaps from frame 0, because the total carries over from
    // one to the next. Frames past the length are ignored: with length 1000, a run of 64 from
    // frame 960 adds 40 frames, the last of them closing entry 1000, and a run starting at or past
    // 1000 adds none.
    void add (std::ptrdiff_t first, int count, const float* const* rows)
    {
        const auto n = (int)std::min<std::ptrdiff_t> (count, std::max<std::ptrdiff_t> (length - first, 0));
        for (int j = 0; j < n; ++j)
        {
            double sum = 0.0;
            for (const int lane : lanes)
            {
                const double x = rows[lane][j];
                sum += x * x;
            }
            running = running + scale * sum;
            keep (first + j + 1, running);
        }
    }

private:
    // The number of values kept so far doubles as the index of the next wanted entry, so each step
    // costs one comparison. This needs strictly ascending entries: a repeated or smaller one would
    // never match, and nothing after it would be kept.
    void keep (std::int64_t entry, double value)
    {
        if (out.values.size() < out.entries.size() && out.entries[out.values.size()] == entry)
            out.values.push_back (value);
    }

    SparseEnergySum& out;
    const std::vector<int>& lanes;
    double scale;
    std::int64_t length;
    double running = 0.0;
};

// Converts at most length frames into the storage format and appends them as a new channel; a
// shorter input gives just the frames it has.
void appendPart (std::vector<SampleData::Channel>& list, const std::vector<float>& x, int length, int format)
{
    auto& channel = list.emplace_back();
    convertSamples (channel, x.data(), std::min (length, (int)x.size()), format, nullptr);
}
// The frames after which the split low-pass has forgotten its input by 160 dB (its slower poles'
// radius, sqrt (a2), raised to that power), as a power of two; 0 where that is past what a rest
// may keep (a split so low that its rest would save little).
std::int32_t splitMemoryFrames (const SplitLowpass& split)
{
    // A decay of 160 dB in nepers: 8 times ln 10, about 18.42.
    constexpr double nepers = 160.0 / 20.0 * 2.302585092994046;
    constexpr std::int32_t longest = 8192;
    double slowest = 0.0; // nepers per frame of the slowest section
    for (const auto& section : split)
    {
        // Outside this range the logarithm below gives no positive decay per frame, so no rest
        // length can be told and the split gets none.
        if (!(section[4] > 0.0 && section[4] < 1.0))
            return 0;
        // The logarithm of a square root is half the logarithm. For a2 = 0.9604 the radius is 0.98
        // and the decay 0.0202 nepers per frame, which needs 912 frames and so yields 1024 below.
        const double perFrame = -0.5 * std::log (section[4]);
        slowest = slowest == 0.0 ? perFrame : std::min (slowest, perFrame);
    }
    std::int32_t frames = 1;
    while (frames < longest && (double)frames * slowest < nepers)
        frames *= 2;
    // The loop also ends at the longest length, so the decay is tested again. An empty split
    // leaves the slowest rate at 0 and ends here with 0 too.
    return (double)frames * slowest < nepers ? 0 : frames;
}
} // namespace

// Fills in the defaults of the settings, turns times into frames at the given rate, designs the
// filters and sizes the working buffers. The steps build on each other: the channel lists must be
// full before the per-channel ramps are derived, and the split must be designed before the rest
// histories can be sized.
SlotBank::SlotBank (NaturalSettings moved, double sampleRate)
    : settings (std::move (moved)), rate (sampleRate)
{
    // Everything below reads the member, since the parameter has been moved from.
    auto& s = settings;
    const auto channels = (std::size_t)s.channelCount;
    // An empty list means that all channels are analysed.
    if (s.analysisChannels.empty())
        for (std::uint32_t c = 0; c < s.channelCount; ++c)
            s.analysisChannels.push_back ((std::int32_t)c);
    // Lists shorter than the channel count are filled up with neutral values and longer ones cut,
    // so that each can be indexed by channel.
    s.channelCutScales.resize (channels, 1.0f);
    s.channelRampSeconds.resize (channels, s.dampRampSeconds);
    s.dropWithoutPitch.resize (channels, 0);
    // A channel marked to be dropped is left out only while sources are kept.
    for (std::size_t c = 0; c < channels; ++c)
        if (!s.keepSources || s.dropWithoutPitch[c] == 0)
            playChannels.push_back ((std::int32_t)c);
    // A slot count of 0 still gives one slot, so the main pool is never empty.
    resizePopulated (slots, std::max<std::size_t> (s.slotCount, 1));
    resizePopulated (extraSlots, extraSlotCount);
    // One bit per slot, rounded up to whole 64-bit words: 64 slots take one word and 65 take two.
    activeWords.assign ((slots.size() + 63) / 64, 0);
    extraActiveWords.assign ((extraSlots.size() + 63) / 64, 0);
    maskLevels.assign (slots.size(), {0.0, 0.0});
    // Room for one job and maxReaders processors for every slot of both pools, so that
    // releaseSlotStreams can set them aside without allocating.
    heldJobs.assign (slots.size() + extraSlots.size(), 0);
    heldProcessors.assign (heldJobs.size() * (std::size_t)Slot::maxReaders, 0);

    levelOffsetFrames = framesOf (s.levelOffsetSeconds, rate, 0);
    levelWindowFrames = framesOf (s.levelWindowSeconds, rate, 1);
    dampRampFrames = framesOf (s.dampRampSeconds, rate, 1);
    // Starts from the shared damp ramp, so the maximum covers it even where every channel has a
    // shorter ramp of its own.
    maxRampFrames = dampRampFrames;
    for (const float seconds : s.channelRampSeconds)
    {
        channelRampFrames.push_back (framesOf (seconds, rate, 1));
        maxRampFrames = std::max (maxRampFrames, channelRampFrames.back());
    }
    // The constant is 0.015 as a float, a little under the decimal value, so 48000 Hz gives 719
    // frames rather than 720. The smoothing length below falls short in the same way, at 959.
    recentHitFrames = std::max (1, (std::int32_t) (0.014999999664723873 * rate));
    // The smallest channel scale, kept within 0.05 to 1, sets the depth of the cut, so that the
    // depth times that scale still comes to 90 dB. A smallest scale of 0.5 gives 180 dB; the floor
    // caps the depth at 1800 dB and avoids a division by zero.
    float m = 1.0f;
    for (const float scale : s.channelCutScales)
        m = std::min (m, std::max (0.05f, scale));
    cutDepthDb = 90.0f / m;
    cutFadeFrames = framesOf (s.cutFadeSeconds, rate, 1);
    // Decibels below as a power ratio: 6 dB gives about 0.251. A setting of 0 or less gives a
    // ratio of 0.
    maskRatio = s.maskDb > 0.0f ? std::pow (10.0f, -0.1f * s.maskDb) : 0.0f;
    maskFadeFrames = framesOf (s.maskFadeSeconds, rate, 1);
    maskMinAgeFrames = framesOf (s.maskMinAgeSeconds, rate, 0);
    smoothFrames = std::max (1, (std::int32_t) (0.019999999552965164 * rate));
    // Rounded to the nearest frame, unlike the lengths above: 120 frames at 48000 Hz and 110 at
    // 44100 Hz. It is at least 1 because later code divides by it.
    hopFrames = std::max (1, (std::int32_t)std::lround (0.0025 * rate));
    // With sources off, prepareCell stores split parts of every channel instead of source
    // references.
    if (s.channelCount >= 9)
        s.keepSources = false;
    splitFilter = designSplitLowpass (s.splitHz, rate);
    restHistoryFrames = splitMemoryFrames (splitFilter);
    restHistoryRows = (std::int32_t)std::min<std::size_t> (channels, Slot::maxChannels);
    // No more blocks than there are slots to hold them, each starting without an owner.
    restOwners.assign (std::min<std::size_t> (restBlockCount, slots.size() + extraSlots.size()), nullptr);
    // Each block holds one history per channel, up to Slot::maxChannels of them. Where
    // splitMemoryFrames gave 0 this storage is empty.
    assignPopulated (restHistories,
                     restOwners.size() * (std::size_t)restHistoryRows * (std::size_t)restHistoryFrames, 0.0f);
    if (bandOn())
    {
        Bandpass design{};
        designBandpass (design, s.bandLowHz, s.bandHighHz, rate);
        // The sections are laid end to end in one flat list of coefficients.
        for (const auto& section : design)
            bandFilter.insert (bandFilter.end(), section.begin(), section.end());
        quietReach.band = cascadePeakGain (design.data(), (int)design.size());
        cascadeHistoryReach (design.data(), (int)design.size(), quietReach.bandHistory.data());
    }
    quietReach.split = cascadePeakGain (splitFilter.data(), (int)splitFilter.size());
    cascadeHistoryReach (splitFilter.data(), (int)splitFilter.size(), quietReach.splitHistory.data());
    // Room for at least eight channels of one block, even in a narrower bank.
    const auto wide = (std::size_t)std::max<std::uint32_t> (s.channelCount, 8) * blockFrames;
    for (auto* buffer : {&wholeScratch, &lowScratch, &highScratch, &stemScratch, &bandScratch})
        assignPopulated (*buffer, wide, 0.0f);
    stemFilterHistory.assign (channels, {});
    delayRings.assign (channels, {});
    // One frame more than the longest stem delay, so that a full-length delay still reads a
    // different frame from the one being written.
    for (auto& ring : delayRings)
        assignPopulated (ring.ring,
                         (std::size_t)MixState::stemDelayFrames (MixState::maxStemDelayMs, rate) + 1, 0.0f);
    assignPopulated (readerScratch, readerScratchFloats, 0.0f);
    assignPopulated (resampleScratch, resampleScratchFloats, 0.0f);
    assignPopulated (spliceWork, spliceWorkFloats, 0.0f);
}

// Cancels the stream requests of the slots still active. A pitched slot holds its streams through
// the two sides of each splice reader, any other slot through its cursors, so each kind is walked
// its own way.
SlotBank::~SlotBank()
{
    // The bank is freed only once no thread renders its piece; stream requests are cancelled by
    // compare-and-swap, and pool resources never go back from here (the pool's free stacks
    // belong to the audio thread).
    for (auto* pool : {&slots, &extraSlots})
        for (auto& slot : *pool)
            if (slot.active != 0)
            {
                for (int k = 0; k < slot.readerCount; ++k)
                {
                    if (slot.pitchJob != 0)
                    {
                        if (auto* reader = slot.pitchReaders[(std::size_t)k].reader)
                        {
                            if (reader->slotA != nullptr)
                                Streamer::release (*reader->slotA);
                            if (reader->slotB != nullptr)
                                Streamer::release (*reader->slotB);
                            reader->slotA = reader->slotB = nullptr;
                        }
                    }
                    else if (auto* stream = slot.readers[(std::size_t)k].stream)
                        Streamer::release (*stream);
                }
                slot.readerCount = 0;
            }
}

// For a single cell, with working storage that is dropped afterwards; a caller with many cells can
// pass its own scratch to the other overload and reuse it.
PreparedSlot SlotBank::prepareCell (const Cell& cell) const
{
    CellScratch scratch;
    return prepareCell (cell, scratch);
}

// Splits the cell into bands, sums the energy of each band over the analysis channels, measures
// the levels from those sums and builds the envelopes from the levels. What is stored for playing
// depends on the settings: split parts, source references, or whole channels where sources are
// wanted but the cell has none.
PreparedSlot SlotBank::prepareCell (const Cell& cell, CellScratch& scratch) const
{
    auto out = std::make_shared<Slot::Prepared>();
    const auto& s = settings;
    out->length = playableLength (cell.channels, s.lengthFloorDb, hopFrames);
    // Kept sources play whole: the parts serve only the levels, read from the analysis channels.
    auto& split = scratch.split;
    // A null list splits every channel, which the loop at the end relies on when it stores the
    // parts of each one. With kept sources the analysis channels are enough, as energySum reads no
    // others.
    splitBandsInto (split, scratch.filter, cell.channels, s.splitHz, rate, s.bandLowHz, s.bandHighHz,
                    s.keepSources ? &s.analysisChannels : nullptr);
    // The cell's channels share one length, so any split channel tells whether the band is there.
    out->hasBand =
        std::any_of (split.band.begin(), split.band.end(), [] (const auto& b) { return !b.empty(); }) ? 1 : 0;
    auto& low = scratch.low;
    auto& high = scratch.high;
    auto& band = scratch.band;
    energySum (low, split.low, s.analysisChannels, out->length);
    energySum (high, split.high, s.analysisChannels, out->length);
    if (out->hasBand != 0)
        energySum (band, split.band, s.analysisChannels, out->length);
    else
        band.clear();
    // The scratch may still hold the band sum of an earlier cell, so it is emptied when this one
    // has no band.
    out->levels = measureLevels (out->length, out->hasBand != 0, low, high, band, rate);
    addEnvelopes (*out);
    if (s.keepSources && !cell.sources.empty())
    {
        out->sources = cell.sources;
        out->sourcePicks = cell.sourcePicks;
    }
    const auto format = (int)s.storageFormat;
    for (std::size_t c = 0; c < cell.channels.size(); ++c)
    {
        if (!s.keepSources)
        {
            appendPart (out->lowParts, split.low[c], out->length, format);
            appendPart (out->highParts, split.high[c], out->length, format);
            if (out->hasBand != 0)
                appendPart (out->bandParts, split.band[c], out->length, format);
        }
        else if (out->sources.empty())
            appendPart (out->wholeParts, cell.channels[c], out->length, format);
    }
    return out;
}

// Prepares the cell held in the scratch. Where it can, it splits in short runs and adds up the
// energy as they come, never storing the split bands; otherwise it hands the cell to prepareCell.
PreparedSlot SlotBank::prepareScratchCell (CellScratch& scratch) const
{
    auto& cell = scratch.cell;
    const auto& s = settings;
    // The analysis channels in channel order (the lanes of the split), and for each analysis entry
    // in its order the lane it reads; anything else goes the whole way.
    std::vector<std::size_t> listed;
    for (std::size_t c = 0; c < cell.channels.size(); ++c)
        if (std::find (s.analysisChannels.begin(), s.analysisChannels.end(), (std::int32_t)c) !=
            s.analysisChannels.end())
            listed.push_back (c);
    const auto frames = listed.empty() ? std::size_t{0} : cell.channels[listed.front()].size();
    // The run-wise way stores no audio, so the cell must bring sources. It takes at most four
    // channels, the size of the lane array below, and needs equal lengths because one frame count
    // serves them all.
    const bool runs = s.keepSources && !cell.sources.empty() && !s.analysisChannels.empty() &&
                      !listed.empty() && listed.size() <= 4 && frames >= 2 &&
                      std::all_of (cell.channels.begin(), cell.channels.end(),
                                   [&] (const auto& channel) { return channel.size() == frames; });
    if (!runs)
        return prepareCell (cell, scratch);

    auto out = std::make_shared<Slot::Prepared>();
    out->length = playableLength (cell.channels, s.lengthFloorDb, hopFrames);
    out->hasBand = bandOn() ? 1 : 0;
    std::vector<int> rowLanes;
    // Maps each analysis entry to its lane, keeping order and repeats: entries 1, 0, 1 on a stereo
    // cell give lanes 0 and 1 and the list 1, 0, 1. Entries the cell lacks are left out here but
    // still count in the scale, as in energySum.
    for (const auto c : s.analysisChannels)
        if (const auto it = std::find (listed.begin(), listed.end(), (std::size_t)c); it != listed.end())
            rowLanes.push_back ((int)(it - listed.begin()));
    const auto scale = (double)(1.0f / (float)s.analysisChannels.size());
    const auto entries = measuredEnergyEntries (out->length, rate);
    SparseEnergySum low, high, band;
    SparseEnergyAdder lowAdder (low, entries, rowLanes, scale, out->length),
        highAdder (high, entries, rowLanes, scale, out->length),
        bandAdder (band, entries, rowLanes, scale, out->length);
    float* lanes[4]{};
    for (std::size_t l = 0; l < listed.size(); ++l)
        lanes[l] = cell.channels[listed[l]].data();
    // The split covers the whole channels, which may run past the playable length; the adders
    // ignore the surplus. Each run goes to the adder of its band, and the three keep separate
    // totals.
    splitBandsRuns (
        lanes, (int)listed.size(), (std::ptrdiff_t)frames, s.splitHz, rate, s.bandLowHz, s.bandHighHz,
        scratch.filter,
        [&] (SplitPart part, std::ptrdiff_t first, int count, const float* const* rows)
        {
            auto& adder = part == SplitPart::low ? lowAdder : part == SplitPart::high ? highAdder : bandAdder;
            adder.add (first, count, rows);
        });
    out->levels = measureLevels (out->length, out->hasBand != 0, low, high, band, rate);
    addEnvelopes (*out);
    // Copied, not moved, so the scratch cell stays intact for its owner.
    out->sources = cell.sources;
    out->sourcePicks = cell.sourcePicks;
    return out;
}

// Brings the envelopes to one value per started hop plus the end: a length of 1000 with hops of
// 120 gives 1000 / 120 + 1 = 9. Missing values become 0 and surplus ones are cut.
void SlotBank::addEnvelopes (Slot::Prepared& out) const
{
    auto envelopes = buildEnvelopes (out.levels, hopFrames, rate);
    const auto hops = (std::size_t) (out.length / hopFrames + 1);
    envelopes.low.resize (hops, 0.0f);
    envelopes.high.resize (hops, 0.0f);
    if (out.hasBand != 0)
        envelopes.band.resize (hops, 0.0f);
    out.lowEnvelope = std::move (envelopes.low);
    out.highEnvelope = std::move (envelopes.high);
    out.bandEnvelope = std::move (envelopes.band);
    // Must read the envelope in its new place, as the local one has just been moved from.
    out.bandPower = smoothBandPower (out.bandEnvelope, smoothFrames, hopFrames);
}

// Builds a slot from levels measured earlier, without any audio. The length is taken as given and
// must belong to the levels, because the envelopes are fitted to it.
PreparedSlot
SlotBank::prepareMeasured (std::int32_t length, std::uint8_t hasBand, const NaturalLevels& levels,
                           const std::vector<TakeSample>& sources,
                           const std::vector<std::pair<std::int32_t, std::int32_t>>& sourcePicks) const
{
    auto out = std::make_shared<Slot::Prepared>();
    out->length = length;
    out->hasBand = hasBand;
    out->levels = levels;
    addEnvelopes (*out);
    out->sources = sources;
    out->sourcePicks = sourcePicks;
    return out;
}

// Like prepareMeasured, but the length too comes from the stored levels: a duration of 0.5 s at
// 48000 Hz gives 24000 frames, and the least is 1. The envelopes keep the size they are built
// with.
PreparedSlot SlotBank::prepareStored (const StoredCell& stored) const
{
    auto out = std::make_shared<Slot::Prepared>();
    out->hasBand = stored.levels.thirdUsed ? 1 : 0;
    out->levels = stored.levels;
    out->sources = stored.sources;
    out->sourcePicks = stored.sourcePicks;
    auto envelopes = buildEnvelopes (out->levels, hopFrames, rate);
    out->length = std::max<std::int32_t> ((std::int32_t)std::lround ((double)out->levels.duration * rate), 1);
    out->lowEnvelope = std::move (envelopes.low);
    out->highEnvelope = std::move (envelopes.high);
    out->bandEnvelope = std::move (envelopes.band);
    out->bandPower = smoothBandPower (out->bandEnvelope, smoothFrames, hopFrames);
    return out;
}

namespace
{
// Replaces the prepared lists and resets both pools to match. It must not run while the bank
// renders: slots point to prepared cells without owning them, and clearing the lists may free
// those cells. Every entry that make returns must be non-null, since its length is read below.
template <typename Group, typename Make>
void buildLists (SlotBank& bank, const std::vector<Group>& groups, Make&& make)
{
    bank.prepared.clear();
    for (const auto& group : groups)
    {
        std::vector<PreparedSlot> list;
        for (const auto& entry : group)
            list.push_back (make (entry));
        bank.prepared.push_back (std::move (list));
    }
    bank.maxLength = 0;
    for (const auto& list : bank.prepared)
        for (const auto& slot : list)
            bank.maxLength = std::max (bank.maxLength, slot->length);
    const bool band = bank.bandOn();
    // One hop more than the envelope of the longest cell: 1000 frames with hops of 120 give 10
    // here against 9 there.
    const auto hops = (std::size_t) (bank.maxLength / bank.hopFrames + 2);
    for (auto* pool : {&bank.slots, &bank.extraSlots})
        for (auto& slot : *pool)
        {
            // The streams go back before the reader count is cleared, because the release walks
            // the readers by that count.
            if (slot.active != 0)
            {
                bank.releaseSlotStreams (slot);
                slot.readerCount = 0;
            }
            bank.setActive (slot, false);
            if (band)
                slot.bandMaskDb.assign (hops, 0.0f);
            else
                slot.bandMaskDb.clear();
        }
    // Adds a margin on both sides for the smoothing: at 48000 Hz, with 959 smoothing frames and
    // hops of 120, 3836 / 240 gives 15 hops a side, so the span is hops + 34.
    const auto span = hops + 2 * (std::size_t) ((4 * bank.smoothFrames) / (2 * bank.hopFrames)) + 4;
    bank.bandOthersScratch.assign (band ? hops : 0, 0.0);
    bank.bandOwnScratch.assign (band ? hops : 0, 0.0);
    bank.bandSpanScratch.assign (band ? span : 0, 0.0);
    bank.bandRatioScratch.assign (bank.bandSpanScratch.size(), 0.0f);
}
} // namespace

// Cells are prepared one after another on the calling thread; a null cell is not allowed.
void SlotBank::prepareFromCells (const std::vector<std::vector<std::shared_ptr<const Cell>>>& groups)
{
    buildLists (*this, groups,
                [this] (const std::shared_ptr<const Cell>& cell) { return prepareCell (*cell); });
}

// Shares the given slots instead of copying them, so several banks can play the same prepared
// data.
void SlotBank::prepareFromSlots (const std::vector<std::vector<PreparedSlot>>& groups)
{
    buildLists (*this, groups, [] (const PreparedSlot& slot) { return slot; });
}

void SlotBank::prepareFromFacts (const std::vector<std::vector<StoredCell>>& groups)
{
    buildLists (*this, groups, [this] (const StoredCell& stored) { return prepareStored (stored); });
}

// Gives up the streams of a slot and, for a pitched one, its processors and job. It allocates
// nothing, and leaves the reader count and the active flag to the caller, who must clear them
// afterwards.
void SlotBank::releaseSlotStreams (Slot& slot) noexcept
{
    if (slot.pitchJob != 0)
    {
        for (int k = 0; k < slot.readerCount; ++k)
        {
            auto& pitch = slot.pitchReaders[(std::size_t)k];
            if (pitch.reader != nullptr)
            {
                if (pitch.reader->slotA != nullptr)
                    Streamer::release (*pitch.reader->slotA);
                if (pitch.reader->slotB != nullptr)
                    Streamer::release (*pitch.reader->slotB);
                pitch.reader->slotA = pitch.reader->slotB = nullptr;
                pitch.reader = nullptr;
            }
            // While returns are held, indices are only noted, and the pool's free stacks stay
            // untouched until returnHeldToPool.
            if (streamPool != nullptr && holdingReturns)
            {
                if (pitch.processor >= 0 && heldProcessorCount < (std::int32_t)heldProcessors.size())
                    heldProcessors[(std::size_t)heldProcessorCount++] = pitch.processor;
            }
            else if (streamPool != nullptr)
            {
                if (pitch.processor >= 0)
                    streamPool->freeProcessors[(std::size_t)streamPool->freeProcessorCount++] =
                        pitch.processor;
                streamPool->processorsInUse = streamPool->count - streamPool->freeProcessorCount;
            }
            // Marks the processor as given back, so that the same index cannot enter the free
            // stack twice.
            pitch.processor = -1;
        }
        if (slot.pitchJobIndex >= 0 && streamPool != nullptr && holdingReturns)
        {
            if (heldJobCount < (std::int32_t)heldJobs.size())
                heldJobs[(std::size_t)heldJobCount++] = slot.pitchJobIndex;
        }
        else if (slot.pitchJobIndex >= 0 && streamPool != nullptr)
            streamPool->freeJobs[(std::size_t)streamPool->freeJobCount++] = slot.pitchJobIndex;
        slot.pitchJobIndex = -1;
        slot.pitchJob = 0;
        // A pitched slot is done here; the cursors below belong to the other kind.
        return;
    }
    for (int k = 0; k < slot.readerCount; ++k)
    {
        auto& cursor = slot.readers[(std::size_t)k];
        if (cursor.stream != nullptr)
            Streamer::release (*cursor.stream);
        cursor.stream = nullptr;
    }
}

// Ends the holding first, even with nothing to return, so that later releases go straight to the
// pool. The noted indices are then pushed and both counts reset, which keeps a second call from
// returning them again.
void SlotBank::returnHeldToPool() noexcept
{
    holdingReturns = false;
    if (streamPool == nullptr || (heldProcessorCount == 0 && heldJobCount == 0))
        return;
    for (std::int32_t i = 0; i < heldProcessorCount; ++i)
        streamPool->freeProcessors[(std::size_t)streamPool->freeProcessorCount++] =
            heldProcessors[(std::size_t)i];
    for (std::int32_t i = 0; i < heldJobCount; ++i)
        streamPool->freeJobs[(std::size_t)streamPool->freeJobCount++] = heldJobs[(std::size_t)i];
    heldProcessorCount = heldJobCount = 0;
    // Derived from the free stack instead of being counted along: 64 processors with 60 free means
    // 4 in use.
    streamPool->processorsInUse = streamPool->count - streamPool->freeProcessorCount;
}

// Releases every active slot of both pools without a fade; the prepared lists stay, so the bank
// can be played again.
void SlotBank::stopSlots() noexcept
{
    for (auto* pool : {&slots, &extraSlots})
        for (auto& slot : *pool)
            if (slot.active != 0)
            {
                releaseSlotStreams (slot);
                slot.readerCount = 0;
                setActive (slot, false);
            }
    // A stop is immediate: what the delay rings hold is dropped with the slots.
    for (auto& ring : delayRings)
    {
        std::fill (ring.ring.begin(), ring.ring.end(), 0.0f);
        ring.write = 0;
    }
    // With the rings cleared no delayed sound is left to render, so the tail and the dirty mark
    // are reset with them.
    delayTail = 0;
    ringsDirty = false;
}

} // namespace halvek::sampler
