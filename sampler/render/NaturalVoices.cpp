// Natural voices: slot choice with stealing into the extra slots, the natural voice start with its
// ducking of ringing slots and band masking, the pitch job of a pitched slot, key release, the
// masking of slots that later, louder hits hide, and the per-segment render of a natural piece's
// slots into its stems. Audio thread only: no lock, no allocation.
#include "sampler/engine/Engine.h"
#include "sampler/engine/SequenceRead.h"
#include "sampler/render/EnvelopeCurve.h"
#include "sampler/render/SlotParts.h"
#include "sampler/render/SlotQuiet.h"
#include "sampler/render/SlotRest.h"
#include "sampler/render/SpliceReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvek::sampler
{
namespace
{
constexpr double silentPower = 1e-30;
// The most a slot's band masking raises its band part.
constexpr double bandMaskCeilingDb = 12.0;

void finishSlot (SlotBank& bank, Slot& slot) noexcept
{
    bank.releaseSlotStreams (slot);
    slot.readerCount = 0;
    bank.setActive (slot, false);
}

Slot& pickSlot (SlotBank& bank) noexcept
{
    for (auto& slot : bank.slots)
        if (slot.active == 0)
            return slot;
    Slot* longest = &bank.slots.front();
    for (auto& slot : bank.slots)
        if (slot.position > longest->position)
            longest = &slot;
    Slot* extra = nullptr;
    for (auto& slot : bank.extraSlots)
        if (slot.active == 0)
        {
            extra = &slot;
            break;
        }
    if (extra == nullptr)
    {
        extra = &bank.extraSlots.front();
        for (auto& slot : bank.extraSlots)
            if (slot.fadeFrames < extra->fadeFrames)
                extra = &slot;
        finishSlot (bank, *extra);
    }
    extra->takeOver (*longest);
    SlotRest::moveHistory (bank, *longest, *extra);
    extra->fadeFrames = Slot::stealFadeFrames;
    bank.setActive (*extra, true);
    longest->readerCount = 0;
    longest->pitchJob = 0;
    longest->pitchJobIndex = -1;
    bank.setActive (*longest, false);
    return *longest;
}

// Attenuation in dB of one part of a slot at slot frame x, from its folded and pending events.
float duckAt (const SlotBank& bank, const Slot& slot, int part, double x) noexcept
{
    float db = slot.duckDb[(std::size_t)part];
    for (int e = 0; e < slot.duckCount; ++e)
    {
        const auto& event = slot.duckEvents[(std::size_t)e];
        const int ramp = event.rampFrames > 0 ? event.rampFrames : bank.dampRampFrames;
        const double f = std::clamp ((x - event.time) / (double)ramp, 0.0, 1.0);
        db += (float)f * (part == 0 ? event.lowDb : event.highDb);
    }
    return db;
}

// Mean power per frame of one part of a slot over the level window from slot frame b.
double slotLevel (const SlotBank& bank, const Slot& slot, int part, std::int64_t b) noexcept
{
    if (slot.prepared == nullptr)
        return silentPower;
    const auto& envelope = part == 0 ? slot.prepared->lowEnvelope : slot.prepared->highEnvelope;
    const std::int64_t lo = std::max<std::int64_t> (b, 0);
    const std::int64_t hi = std::min<std::int64_t> (slot.length, b + bank.levelWindowFrames);
    if (lo >= hi || envelope.empty())
        return silentPower;
    const double r = slot.ratio;
    const int hop = bank.hopFrames;
    double sum = 0.0;
    // Between ducking events the attenuation holds from hop to hop: its gain is raised once.
    double lastDb = 0.0, lastGain = slot.gain;
    for (std::int64_t f = lo; f < hi;)
    {
        const auto index = (std::int64_t) ((double)f * r / hop);
        auto next = (std::int64_t)std::ceil ((double)(index + 1) * hop / r);
        next = std::min (hi, std::max (next, f + 1));
        const double value = (std::size_t)index < envelope.size() ? envelope[(std::size_t)index] : 0.0;
        const double db = duckAt (bank, slot, part, 0.5 * (double)(f + next));
        if (db != lastDb)
        {
            lastDb = db;
            lastGain = slot.gain * std::pow (10.0, -db / 20.0);
        }
        const double g = lastGain;
        sum += (double)(next - f) * value / hop * g * g;
        f = next;
    }
    return sum / (double)(hi - lo) + silentPower;
}

// Band-part attenuation of a slot at slot frame x: 40 dB for each later hit, within 15 ms.
double hitDampDb (const SlotBank& bank, const Slot& slot, double x) noexcept
{
    double db = 40.0 * slot.hitOverflow;
    for (int h = 0; h < slot.hitCount; ++h)
        db +=
            40.0 * std::clamp ((x - slot.hitTimes[(std::size_t)h]) / (double)bank.recentHitFrames, 0.0, 1.0);
    return db;
}

// The band masking of a slot at prepared hop position `hop`, in dB (0 past the masked hops): how
// far its band part is raised to carry the band energy of the older slots the hit damped.
double maskDbAt (const Slot& slot, double hop) noexcept
{
    const auto& mask = slot.bandMaskDb;
    if (hop < 0.0 || hop >= (double)std::min<std::size_t> (mask.size(), (std::size_t)slot.maskHops))
        return 0.0;
    const auto i = (std::size_t)hop;
    const double f = hop - (double)i;
    return i + 1 < mask.size() ? mask[i] + (mask[i + 1] - mask[i]) * f : mask[i];
}

// The prepared band power of a slot at prepared hop position `hop`, linear between hops; 0
// outside the prepared hops.
double preparedBandPower (const Slot& slot, double hop) noexcept
{
    const auto& power = slot.prepared->bandPower;
    if (hop < 0.0 || power.empty() || hop > (double)(power.size() - 1))
        return 0.0;
    const auto i = (std::size_t)hop;
    const double f = hop - (double)i;
    return i + 1 < power.size() ? power[i] + (power[i + 1] - power[i]) * f : power[i];
}

void maskBand (SlotBank& bank, Slot& fresh, int offset) noexcept
{
    const auto n = std::min ({(std::size_t) (fresh.prepared->length / bank.hopFrames + 1),
                              fresh.bandMaskDb.size(), bank.bandOthersScratch.size()});
    auto& sum = bank.bandOthersScratch;
    std::fill (sum.begin(), sum.begin() + (std::ptrdiff_t)n, 0.0);
    // A slot's band power at a hop is its prepared power times (gain x 10^((mask - damp) / 20))^2;
    // the damp of the older slots is taken at the new hit's frame, so it is one factor per slot,
    // and only the mask changes from hop to hop.
    constexpr double decibelsToPowerExponent = 0.23025850929940458; // ln 10 / 10
    for (auto& other : bank.slots)
    {
        if (&other == &fresh || other.active == 0 || other.prepared == nullptr ||
            other.prepared->hasBand == 0)
            continue;
        const std::int64_t f = (std::int64_t)offset + other.position;
        if (f >= other.length)
            continue;
        const bool recent = other.hitCount == 0 || f < (std::int64_t)other.hitTimes[0] + bank.recentHitFrames;
        if (other.hitOverflow == 0 && recent)
        {
            const double first = (double)f * other.ratio / bank.hopFrames;
            const double step = (double)other.ratio / fresh.ratio;
            const double last = (double)other.prepared->bandPower.size() - 1.0;
            const double scale = (double)other.gain * other.gain *
                                 std::exp (-decibelsToPowerExponent * hitDampDb (bank, other, (double)f));
            const double maskEnd = (double)other.maskHops;
            for (std::size_t i = 0; i < n; ++i)
            {
                const double hop = first + (double)i * step;
                if (hop > last)
                    break; // the older slot has no hops left
                double power = preparedBandPower (other, hop) * scale;
                if (hop < maskEnd)
                    power *= std::exp (decibelsToPowerExponent * maskDbAt (other, hop));
                sum[i] += power;
            }
        }
        if (other.hitCount == Slot::maxEvents)
        {
            ++other.hitOverflow;
            std::memmove (other.hitTimes.data(), other.hitTimes.data() + 1,
                          (Slot::maxEvents - 1) * sizeof (std::int32_t));
            other.hitTimes[Slot::maxEvents - 1] = (std::int32_t)f;
        }
        else
            other.hitTimes[(std::size_t)other.hitCount++] = (std::int32_t)f;
    }
    // The new slot has no mask yet and no later hits: its own band power is its prepared one.
    const double own2 = (double)fresh.gain * fresh.gain;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double own = preparedBandPower (fresh, (double)i) * own2;
        const double g = sum[i] > 0.0 ? std::min (sum[i] / (own + silentPower) + 1.0, 1e6) : 1.0;
        fresh.bandMaskDb[i] = (float)std::clamp (10.0 * std::log10 (g), 0.0, bandMaskCeilingDb);
        if (fresh.bandMaskDb[i] > 0.0f)
            fresh.maskHops = (std::int32_t)i + 2; // interpolation reaches one hop further
    }
}

void appendEvent (Slot& slot, const SlotEvent& event) noexcept
{
    if (slot.duckCount == Slot::maxEvents)
    {
        slot.duckDb[0] += slot.duckEvents[0].lowDb;
        slot.duckDb[1] += slot.duckEvents[0].highDb;
        std::memmove (slot.duckEvents.data(), slot.duckEvents.data() + 1,
                      (Slot::maxEvents - 1) * sizeof (SlotEvent));
        --slot.duckCount;
    }
    slot.duckEvents[(std::size_t)slot.duckCount++] = event;
}

// Masking, on the bank's grid of 512 engine frames before the slots render there: a slot of the
// main pool whose low and high band powers now both lie within the bank's threshold of the summed
// powers of the later slots playing over it (those that have played the minimum age and were not
// far quieter than it at their start) is masked: it fades to the cut depth over the mask fade and
// then ends by the attenuation rule. Slots are judged in pool order; one masked earlier in the
// pass no longer counts for the others.
void maskHiddenSlots (SlotBank& bank) noexcept
{
    auto& levels = bank.maskLevels;
    const std::size_t count = std::min (bank.slots.size(), levels.size());
    auto candidate = [] (const Slot& s)
    { return s.active != 0 && s.masked == 0 && s.prepared != nullptr && s.position < s.length; };
    // A band power without the floor slotLevel adds: silence is 0, which any sum hides.
    auto power = [&] (const Slot& s, int part)
    { return std::max (0.0, slotLevel (bank, s, part, s.position) - silentPower); };
    // Levels are worked out where a comparison first reads them (below 0: not yet): most slots of
    // a dense pattern are too young, or too much quieter, to enter one. Judging a slot changes no
    // other slot's level, so each is the value it had when the pass began.
    for (std::size_t i = 0; i < count; ++i)
        levels[i][0] = -1.0;
    const auto levelOf = [&] (std::size_t i) noexcept -> const std::array<double, 2>&
    {
        if (levels[i][0] < 0.0)
            levels[i] = {power (bank.slots[i], 0), power (bank.slots[i], 1)};
        return levels[i];
    };
    for (auto i = bank.nextActive (bank.slots, 0); i < count; i = bank.nextActive (bank.slots, i + 1))
    {
        auto& older = bank.slots[i];
        if (!candidate (older))
            continue;
        double sum[2] = {0.0, 0.0};
        bool counted = false;
        for (auto j = bank.nextActive (bank.slots, 0); j < count; j = bank.nextActive (bank.slots, j + 1))
        {
            const auto& later = bank.slots[j];
            if (j == i || !candidate (later) || later.position >= older.position ||
                later.position < bank.maskMinAgeFrames ||
                later.startLevels[0] * 3.98f < older.startLevels[0] ||
                later.startLevels[1] * 3.98f < older.startLevels[1])
                continue;
            const auto& level = levelOf (j);
            sum[0] += level[0];
            sum[1] += level[1];
            counted = true;
        }
        const double threshold = bank.maskRatio;
        if (!counted || levelOf (i)[0] > threshold * sum[0] || levelOf (i)[1] > threshold * sum[1])
            continue;
        appendEvent (older, {older.position, bank.cutDepthDb, bank.cutDepthDb, bank.maskFadeFrames});
        older.masked = 1;
    }
}

// The band part still sounds while a later hit's damp runs, or until two of them have run.
bool bandSounding (const SlotBank& bank, const Slot& slot) noexcept
{
    int done = slot.hitOverflow, pending = 0;
    for (int h = 0; h < slot.hitCount; ++h)
        ++(slot.position - slot.hitTimes[(std::size_t)h] >= bank.recentHitFrames ? done : pending);
    return pending > 0 || done < 2;
}

bool neutral (const VoiceEnvelope& e) noexcept
{
    return e.sustainLevel == 1.0f && e.releaseOverridden == 0 &&
           (e.on == 0 || (e.attackMs <= 0.0f && (e.holdMs >= 10000.0f || e.decayMs >= 10000.0f)));
}
} // namespace

void Slot::takeOver (Slot& from) noexcept
{
    prepared = from.prepared;
    ratio = from.ratio;
    length = from.length;
    band = from.band;
    pitchJob = from.pitchJob;
    pitchJobIndex = from.pitchJobIndex;
    gain = from.gain;
    note = from.note;
    releasePosition = from.releasePosition;
    position = from.position;
    masked = from.masked;
    duckCount = from.duckCount;
    duckEvents = from.duckEvents;
    duckDb = from.duckDb;
    hitCount = from.hitCount;
    hitOverflow = from.hitOverflow;
    hitTimes = from.hitTimes;
    startLevels = from.startLevels;
    readerCount = from.readerCount;
    readers = from.readers;
    pitchReaders = from.pitchReaders;
    naturalSetting = from.naturalSetting;
    alignFrames = from.alignFrames;
    stemEnvelopes = from.stemEnvelopes;
    envelopesActive = from.envelopesActive;
    splitState = from.splitState;
    bandState = from.bandState;
    restFrames = from.restFrames;
    restBlock = from.restBlock;              // its owner moves here with pickSlot
    std::swap (bandMaskDb, from.bandMaskDb); // same sizes: no allocation
    maskHops = from.maskHops;
}

void Slot::clearRenderState() noexcept
{
    for (auto& s : splitState)
        s.fill (0.0f);
    for (auto& s : bandState)
        s.fill (0.0);
    restFrames.fill (0);
    restBlock = -1; // a block still naming this slot is free again
}

void Engine::setupPitchReader (PitchReader& reader, const TakeSample& source, const PitchSettings& setup,
                               float pitch, double fundamental, Streamer::Slot* direct,
                               Streamer::Slot* spliced, StreamPool::PieceState* statistics) noexcept
{
    const SampleData& sample = *source.sample;
    const double r = std::pow (2.0, (double)pitch / 12.0);
    const double rate = settings.sampleRate;
    reader.setup = setup;
    reader.takeSpeed = source.speed;
    reader.lowSpeed = source.speed * std::pow (r, (double)setup.pitchAttackLow);
    reader.baseSpeed = source.speed * r;
    reader.highSpeed = source.speed * std::pow (r, (double)setup.pitchAttackHigh);
    reader.tailSpeed = source.speed * std::pow (r, (double)setup.pitchTailHigh);
    reader.clampedLength = std::clamp (setup.pitchLength, 0.0f, 1.0f);
    const double onset = (double)onsetFrame (sample);
    const double hold = setup.pitchHoldMs * 0.001 * rate;
    const double delayLow = hold + onset / reader.lowSpeed;
    const double delayHigh = hold + onset / reader.highSpeed;
    reader.ramp = std::max (setup.pitchRampMs * 0.001 * rate, 1.0);
    const double f = setup.pitchF0Hz > 0.0f ? (double)setup.pitchF0Hz : fundamental;
    const double period = f > 0.0 ? sample.rate / f : 0.0;
    reader.blockCount = (std::int32_t)std::max (8.0, period / (source.speed * std::max (1.0, r)));
    const double splitHz = setup.pitchSplitHz > 0.0f ? (double)setup.pitchSplitHz : 1000.0;
    const int decimation = std::max (1, (int)std::floor (sample.rate / (16.0 * splitHz)));
    const int quality = std::clamp (
        qualities[offline.load (std::memory_order_relaxed) != 0 ? 1 : 0].load (std::memory_order_relaxed), 0,
        resamplingQualities - 1);
    const auto* table = chooseSincTable (sincTables()[(std::size_t)quality], reader.tailSpeed);
    // One period crossfades a splice: long enough to hide it, short enough to follow the decay.
    const int fade = period > 0.0 ? std::clamp ((int)std::lround (period / reader.baseSpeed), 32, 2048) : 64;
    auto& splice = *reader.reader;
    splice.setup (&sample, table, streamer.get(), direct, spliced, reader.baseSpeed,
                  setup.pitchSplices != 0 ? period : 0.0, fade, decimation, splitHz,
                  statistics != nullptr ? &statistics->splices : nullptr);
    // The spliced (low) head glides from its attack speed to the pitched speed, the direct (high)
    // head to the tail speed; the spliced head keeps to the slot's own time line.
    const double delay = std::max (delayLow, delayHigh);
    splice.startSpeedA = reader.lowSpeed;
    splice.endSpeedA = reader.baseSpeed;
    splice.startSpeedB = reader.highSpeed;
    splice.endSpeedB = reader.tailSpeed;
    splice.glideStart = delay;
    splice.glideLength = reader.ramp;
    splice.glideEnd = (std::int64_t)std::ceil (delay + reader.ramp);
    splice.targetSpeed = source.speed * (((r - 1.0) * reader.clampedLength) + 1.0);
}

bool Engine::startPitchJob (SlotBank& bank, Slot& slot, const Slot::Prepared& prepared,
                            const PitchSettings& setup, float pitch, double fundamental,
                            int pieceIndex) noexcept
{
    auto* pool = streamPool.get();
    if (pool == nullptr)
        return false;
    const double r = std::pow (2.0, (double)pitch / 12.0);
    const double m =
        std::max ({r, std::pow (r, (double)setup.pitchAttackLow), std::pow (r, (double)setup.pitchAttackHigh),
                   std::pow (r, (double)setup.pitchTailHigh)});
    const int n = std::min ((int)prepared.sources.size(), Slot::maxReaders);
    for (int j = 0; j < n; ++j)
    {
        const auto& source = prepared.sources[(std::size_t)j];
        if (source.sample == nullptr || source.speed * m > 4.0 || source.sample->channels.size() > 2)
            return false;
    }
    slot.pitchJobIndex = pool->claimPitchJob (&bank, n, pieceIndex);
    if (slot.pitchJobIndex < 0)
        return false;
    auto* statistics = pool->pieceStateOf (pieceIndex);
    for (int j = 0; j < n; ++j)
    {
        auto& reader = slot.pitchReaders[(std::size_t)j];
        reader.processor = pool->freeProcessors[(std::size_t)--pool->freeProcessorCount];
        reader.reader = &pool->spliceReaders[(std::size_t)reader.processor];
        const auto& source = prepared.sources[(std::size_t)j];
        Streamer::Slot* direct = nullptr;
        Streamer::Slot* spliced = nullptr;
        const int head = source.sample->channels.empty() ? 0 : source.sample->channels.front().frames;
        if (streamer != nullptr && source.sample->frames > head)
        {
            direct = streamer->acquire (*source.sample);
            spliced = streamer->acquire (*source.sample);
            if ((direct == nullptr || spliced == nullptr) && statistics != nullptr)
                statistics->streamShortfalls.fetch_add (1, std::memory_order_relaxed);
        }
        setupPitchReader (reader, source, setup, pitch, fundamental, direct, spliced, statistics);
    }
    pool->processorsInUse = pool->count - pool->freeProcessorCount;
    pool->processorsPeak = std::max (pool->processorsPeak, pool->processorsInUse);
    slot.pitchJob = 1;
    return true;
}

Slot* Engine::startNaturalVoice (SlotBank& bank, int offset, int group, int take,
                                 const VoiceEnvelope* envelopes, int note, float level, float ratio,
                                 float pitch, double fundamental, const PitchSettings* setup,
                                 int naturalSetting, int pieceIndex) noexcept
{
    if (group < 0 || (std::size_t)group >= bank.prepared.size() || take < 0 ||
        (std::size_t)take >= bank.prepared[(std::size_t)group].size())
        return nullptr;
    const Slot::Prepared& prepared = *bank.prepared[(std::size_t)group][(std::size_t)take];
    Slot& slot = pickSlot (bank);

    float d = ratio;
    if (ratio != 1.0f)
    {
        double fastest = 0.0;
        for (const auto& source : prepared.sources)
            fastest = std::max (fastest, source.speed);
        if (fastest > 0.0 && 4.0 / fastest < ratio)
            d = (float)(4.0 / fastest);
    }
    slot.pitchJob = 0;
    slot.pitchJobIndex = -1;
    slot.readerCount = std::min ((int)prepared.sources.size(), Slot::maxReaders);
    const bool job = setup != nullptr && setup->pitchMode != 0 && pitch != 0.0f && streamPool != nullptr &&
                     d == ratio &&
                     startPitchJob (bank, slot, prepared, *setup, pitch, fundamental, pieceIndex);
    slot.ratio = d;
    slot.length = d == 1.0f ? prepared.length : (std::int32_t)std::ceil ((double)prepared.length / d);
    slot.naturalSetting = setup != nullptr ? naturalSetting : 0;
    if (slot.naturalSetting != 0)
    {
        if (job)
        {
            std::int64_t longest = 0;
            for (int j = 0; j < slot.readerCount; ++j)
                longest = std::max (longest, slot.pitchReaders[(std::size_t)j].reader->glideEnd);
            slot.alignFrames = longest;
        }
        else if (!prepared.sources.empty() && prepared.sources.front().sample != nullptr)
            slot.alignFrames = (std::int64_t)std::ceil (
                (setup->pitchHoldMs + setup->pitchRampMs) * 0.001 * settings.sampleRate +
                (double)onsetFrame (*prepared.sources.front().sample) / (d * prepared.sources.front().speed));
    }
    if (job)
    {
        const double r = std::pow (2.0, (double)pitch / 12.0);
        slot.ratio = (float)((r - 1.0) * std::clamp ((double)setup->pitchLength, 0.0, 1.0) + 1.0);
        slot.length = (std::int32_t)std::ceil (
            (double)prepared.length /
            std::min (std::pow (r, (double)setup->pitchTailHigh), (double)slot.ratio));
    }
    if (bank.bandOn())
    {
        if (d != 1.0f)
            designBandpass (slot.band, bank.settings.bandLowHz * (double)d,
                            bank.settings.bandHighHz * (double)d, bank.rate);
        else
            for (std::size_t k = 0; k < bank.bandFilter.size() && k < 20; ++k)
                slot.band[k / 5][k % 5] = bank.bandFilter[k];
    }
    slot.envelopesActive = 0;
    if (envelopes != nullptr)
        for (std::uint32_t c = 0; c < std::min<std::uint32_t> (bank.settings.channelCount, Slot::maxChannels);
             ++c)
        {
            slot.stemEnvelopes[c] = envelopes[c];
            if (!neutral (envelopes[c]))
                slot.envelopesActive = 1;
        }
    slot.prepared = &prepared;
    slot.gain = level;
    slot.note = note;
    slot.releasePosition = -1.0;
    slot.position = -offset;
    slot.duckDb = {0.0f, 0.0f};
    slot.duckCount = slot.hitCount = slot.hitOverflow = 0;
    slot.fadeFrames = -1;
    slot.masked = 0;
    slot.rehitCut = 0;
    slot.rehits = slot.rehitsSeen = 0;
    bank.setActive (slot, true);
    slot.clearRenderState();
    if (!job)
        for (int j = 0; j < slot.readerCount; ++j)
        {
            const auto& source = prepared.sources[(std::size_t)j];
            auto& cursor = slot.readers[(std::size_t)j];
            const double speed = (double)slot.ratio * source.speed;
            cursor.sample = source.sample;
            cursor.table = bank.sincChooser ? bank.sincChooser (speed) : source.table;
            cursor.speed = speed;
            cursor.position = 0.0;
            cursor.streamer = bank.streamer;
            cursor.stream = nullptr;
            const int head = source.sample == nullptr || source.sample->channels.empty()
                                 ? 0
                                 : source.sample->channels.front().frames;
            if (bank.streamer != nullptr && source.sample != nullptr && source.sample->frames > head)
                cursor.stream = bank.streamer->acquire (*source.sample);
        }

    std::fill (slot.bandMaskDb.begin(), slot.bandMaskDb.end(), 0.0f);
    slot.maskHops = 0;
    slot.startLevels = {(float)slotLevel (bank, slot, 0, bank.levelOffsetFrames),
                        (float)slotLevel (bank, slot, 1, bank.levelOffsetFrames)};

    for (auto& other : bank.slots)
    {
        if (&other == &slot || other.active == 0)
            continue;
        const std::int64_t m = (std::int64_t)other.position + offset;
        if (m + bank.levelOffsetFrames >= other.length)
            continue;
        std::array<float, 2> x{}, s{}, db{};
        const float damp[2] = {bank.settings.dampLowDb, bank.settings.dampHighDb};
        for (int part = 0; part < 2; ++part)
        {
            x[(std::size_t)part] = (float)(slot.startLevels[(std::size_t)part] /
                                           slotLevel (bank, other, part, m + bank.levelOffsetFrames));
            s[(std::size_t)part] =
                std::min (1.0f, std::sqrt (slot.startLevels[(std::size_t)part] /
                                           std::max (other.startLevels[(std::size_t)part], 1e-30f)));
            db[(std::size_t)part] =
                s[(std::size_t)part] * damp[part] * x[(std::size_t)part] / (x[(std::size_t)part] + 1.0f);
        }
        appendEvent (other, {(std::int32_t)m, db[0], db[1], 0});
        bool rehit = true;
        for (int part = 0; part < 2; ++part)
            if (slot.startLevels[(std::size_t)part] * 3.98f < other.startLevels[(std::size_t)part] ||
                x[(std::size_t)part] * 2.0f < 1.0f)
                rehit = false;
        other.rehits += rehit ? 1 : 0;
    }
    if (bank.settings.rehitLimit > 0)
        for (auto& other : bank.slots)
        {
            if (&other == &slot || other.active == 0 || other.rehitCut != 0 ||
                other.rehits == other.rehitsSeen)
                continue;
            other.rehitsSeen = other.rehits;
            const std::int32_t m = other.position + offset;
            if ((std::uint32_t)other.rehits < bank.settings.rehitLimit)
            {
                if (other.rehits == 2 && bank.settings.rehitDuckDb > 0.0f)
                    appendEvent (other, {m, bank.settings.rehitDuckDb, bank.settings.rehitDuckDb, 0});
            }
            else
            {
                if (bank.cutDepthDb > 0.0f)
                    appendEvent (other, {m, bank.cutDepthDb, bank.cutDepthDb, bank.cutFadeFrames});
                other.rehitCut = 1;
            }
        }
    if (bank.bandOn())
        maskBand (bank, slot, offset);
    return &slot;
}

void Engine::releaseNaturalNote (SlotBank& bank, int note) noexcept
{
    if (note < 0)
        return;
    for (auto* pool : {&bank.slots, &bank.extraSlots})
        for (auto& slot : *pool)
            if (slot.active != 0 && slot.note == note && slot.releasePosition < 0.0)
                slot.releasePosition = std::max (slot.position, 0);
}

bool Engine::readPitchSetup (int piece, PitchSettings& setup) noexcept
{
    if (streamPool == nullptr || piece < 0 || (std::size_t)piece >= mixState.piecePitchSetup.size())
        return false;
    const auto& shared = mixState.piecePitchSetup[(std::size_t)piece];
    auto& copy = pitchSetupCopies[(std::size_t)piece];
    PitchSettings read;
    if (readUnderSequence (shared.sequence,
                           [&]
                           {
                               read.pitchMode = shared.pitchMode.load (std::memory_order_relaxed);
                               read.pitchSplitHz = shared.pitchSplitHz.load (std::memory_order_relaxed);
                               read.pitchAttackLow = shared.pitchAttackLow.load (std::memory_order_relaxed);
                               read.pitchAttackHigh = shared.pitchAttackHigh.load (std::memory_order_relaxed);
                               read.pitchTailHigh = shared.pitchTailHigh.load (std::memory_order_relaxed);
                               read.pitchLength = shared.pitchLength.load (std::memory_order_relaxed);
                               read.pitchHoldMs = shared.pitchHoldMs.load (std::memory_order_relaxed);
                               read.pitchRampMs = shared.pitchRampMs.load (std::memory_order_relaxed);
                               read.pitchF0Hz = shared.pitchF0Hz.load (std::memory_order_relaxed);
                               read.pitchSplices = shared.pitchSplices.load (std::memory_order_relaxed);
                           }))
        copy = read; // a writer mid-write leaves the last consistent copy
    setup = copy;
    // The natural-pitch scope: 0 none, 1 kicks, snares and toms only, else every piece.
    const int scope =
        qualities[offline.load (std::memory_order_relaxed) != 0 ? 3 : 2].load (std::memory_order_relaxed);
    const int role = (int)kit->pieces[(std::size_t)piece].role;
    const bool allowed = scope != 0 && (scope != 1 || role == 0 || role == 1 || role == 2);
    if (mixState.naturalPitchOn.load (std::memory_order_relaxed) == 0 || !allowed)
        setup.pitchMode = 0;
    return true;
}

bool Engine::startNaturalHit (PreparedPiece& prepared, int piece, int articulation, int alteration, int layer,
                              int take, int note, float level, bool released) noexcept
{
    auto* natural = prepared.natural.get();
    if (natural == nullptr || natural->bank == nullptr)
        return false;
    const auto& groups = natural->groupIndex;
    if ((std::size_t)articulation >= groups.size() ||
        (std::size_t)alteration >= groups[(std::size_t)articulation].size() ||
        (std::size_t)layer >= groups[(std::size_t)articulation][(std::size_t)alteration].size())
        return false;
    auto& bank = *natural->bank;
    const int group = groups[(std::size_t)articulation][(std::size_t)alteration][(std::size_t)layer];
    if ((std::size_t)group >= bank.prepared.size() ||
        (std::size_t)take >= bank.prepared[(std::size_t)group].size())
        return false;
    const float p = mixState.piecePitch.empty()
                        ? 0.0f
                        : mixState.piecePitch[(std::size_t)piece].load (std::memory_order_relaxed);
    if (p != 0.0f && bank.prepared[(std::size_t)group][(std::size_t)take]->sources.empty())
        return false;

    // Channel envelopes: each stem's mixer envelope with the variant's own sustain and release.
    std::array<VoiceEnvelope, Slot::maxChannels> envelopes{};
    const auto& record = kit->pieces[(std::size_t)piece];
    const auto first = mixState.firstStem.empty() ? 0 : mixState.firstStem[(std::size_t)piece];
    for (std::size_t c = 0; c < natural->stemChannels.size() && c < envelopes.size(); ++c)
    {
        const auto stem = (std::size_t)natural->stemChannels[c].first;
        const auto x = (std::size_t) (first + stem);
        if (x >= mixState.stemEnvelope.size())
            continue;
        auto& e = envelopes[c];
        readStemEnvelope (mixState.stemEnvelope[x], e);
        if (prepared.variantIndex >= 0 && (std::size_t)prepared.variantIndex < record.variants.size())
        {
            const auto& own = record.variants[(std::size_t)prepared.variantIndex].envelopes;
            if (stem < own.size() && (own[stem].sustainDb != 0.0f || own[stem].releaseMs >= 0.0f))
            {
                e.sustainLevel = std::pow (10.0f, own[stem].sustainDb / 20.0f);
                if (own[stem].releaseMs >= 0.0f)
                {
                    e.releaseMs = own[stem].releaseMs;
                    e.releaseOverridden = 1;
                }
            }
        }
    }

    PitchSettings setup;
    const PitchSettings* given = nullptr;
    int naturalSetting = 0;
    if (readPitchSetup (piece, setup))
    {
        given = &setup;
        naturalSetting = mixState.naturalPitchSetting.load (std::memory_order_relaxed);
    }
    const double fundamental = setup.pitchF0Hz > 0.0f         ? (double)setup.pitchF0Hz
                               : prepared.fundamentalHz > 0.0 ? prepared.fundamentalHz
                                                              : natural->fundamentalHz;
    const float ratio = p == 0.0f ? 1.0f : (float)std::pow (2.0, (double)p / 12.0);
    Slot* slot = startNaturalVoice (bank, 0, group, take, envelopes.data(), note, level, ratio, p,
                                    fundamental, given, naturalSetting, piece);
    if (slot == nullptr)
        return false;
    if (released)
        releaseNaturalNote (bank, note);
    return true;
}

int Engine::activeNaturalSlots (const PreparedPiece& piece) const noexcept
{
    if (piece.natural == nullptr || piece.natural->bank == nullptr)
        return 0;
    return piece.natural->bank->activeSlots();
}

bool Engine::naturalSounding (const PreparedPiece& piece) const noexcept
{
    return piece.natural != nullptr && piece.natural->bank != nullptr && piece.natural->bank->sounding();
}

void Engine::stopNaturalSlots (PreparedPiece& piece) noexcept
{
    if (piece.natural != nullptr && piece.natural->bank != nullptr)
        piece.natural->bank->stopSlots();
}

void Engine::renderNaturalSlots (RenderLane& lane, PreparedPiece& piece, int start, int length) noexcept
{
    if (piece.natural == nullptr || piece.natural->bank == nullptr || piece.pieceIndex < 0 ||
        piece.pieceIndex >= pieceCount())
        return;
    auto& natural = *piece.natural;
    auto& bank = *natural.bank;
    if (!bank.sounding())
    {
        // Drained: the rings start the next hit from silence whatever delay it meets.
        if (bank.ringsDirty)
        {
            for (auto& ring : bank.delayRings)
                std::fill (ring.ring.begin(), ring.ring.end(), 0.0f);
            bank.ringsDirty = false;
        }
        return;
    }
    const int p = piece.pieceIndex;
    const auto channels = (int)std::min ({natural.stemChannels.size(), (std::size_t)Slot::maxChannels,
                                          bank.wholeScratch.size() / SlotBank::blockFrames});
    std::array<bool, Slot::maxChannels> played{};
    for (const auto c : bank.playChannels)
        if (c >= 0 && c < channels)
            played[(std::size_t)c] = true;
    const double msPerFrame = 1000.0 / settings.sampleRate;
    const auto& stems = kit->pieces[(std::size_t)p].stems;

    // Chunks end on the bank's grid of 512 engine frames, where masking is judged and silent slots
    // end: those decisions fall on the same frames whatever blocks the host renders in.
    const auto firstFrame = (std::int64_t)now + start;
    for (int done = 0; done < length;)
    {
        const std::int64_t frame = firstFrame + done;
        const auto intoGrid = (int)(frame % SlotBank::blockFrames);
        const int n = std::min (SlotBank::blockFrames - intoGrid, length - done);
        const bool onGridAfter = intoGrid + n == SlotBank::blockFrames;
        if (intoGrid == 0 && bank.maskRatio > 0.0f)
            maskHiddenSlots (bank);
        const bool slotsPlay = bank.activeSlots() > 0;
        // Only the chunk's frames of each channel are mixed into and routed.
        float* accumulated = bank.wholeScratch.data();
        for (int c = 0; c < channels; ++c)
            std::memset (accumulated + (std::size_t)c * SlotBank::blockFrames, 0,
                         (std::size_t)n * sizeof (float));

        for (auto* pool : {&bank.slots, &bank.extraSlots})
            for (auto at = bank.nextActive (*pool, 0); at < pool->size();
                 at = bank.nextActive (*pool, at + 1))
            {
                auto& slot = (*pool)[at];
                if (slot.prepared == nullptr)
                    continue;
                const auto& prepared = *slot.prepared;
                const int s0 = std::max (0, -slot.position);
                int e = (int)std::min<std::int64_t> ((std::int64_t)slot.length - slot.position, n);
                if (slot.fadeFrames >= 0)
                    e = std::min (s0 + slot.fadeFrames, e);
                if (s0 >= e)
                {
                    slot.position += n;
                    if (slot.position >= slot.length || slot.fadeFrames == 0)
                        finishSlot (bank, slot);
                    continue;
                }
                const int m = e - s0;

                // Sources: read every reader (pitched or not), or the stored parts from their heads.
                std::array<const float*, Slot::maxChannels> source{};
                if (slot.readerCount > 0)
                {
                    prefetchRecords (slot.readers.data(), slot.readerCount);
                    for (int j = 0; j < slot.readerCount; ++j)
                    {
                        float* out[2] = {bank.readerScratch.data() + j * 2 * SlotBank::blockFrames,
                                         bank.readerScratch.data() + (j * 2 + 1) * SlotBank::blockFrames};
                        int produced = 0;
                        if (slot.pitchJob != 0 && slot.pitchReaders[(std::size_t)j].reader != nullptr)
                            produced = slot.pitchReaders[(std::size_t)j].reader->render (
                                out, m, bank.spliceWork.data(), (int)bank.spliceWork.size());
                        else if (slot.readers[(std::size_t)j].sample != nullptr)
                            produced = renderResampled (slot.readers[(std::size_t)j], out, m,
                                                        bank.spliceWork.data(), nullptr);
                        produced = std::clamp (produced, 0, m);
                        for (auto* o : out)
                            std::memset (o + produced, 0, (std::size_t) (m - produced) * sizeof (float));
                    }
                    for (int c = 0; c < channels && (std::size_t)c < prepared.sourcePicks.size(); ++c)
                    {
                        const auto [j, side] = prepared.sourcePicks[(std::size_t)c];
                        if (j >= 0 && j < slot.readerCount)
                            source[(std::size_t)c] = bank.readerScratch.data() +
                                                     (j * 2 + std::min (side, 1)) * SlotBank::blockFrames;
                    }
                }
                else
                {
                    const int from = slot.position + s0;
                    for (int c = 0; c < channels; ++c)
                    {
                        // The first stored part is read in place, the others added to it.
                        float* out = bank.bandScratch.data() + c * SlotBank::blockFrames;
                        bool first = true;
                        float part[SlotBank::blockFrames];
                        for (const auto* list : {&prepared.wholeParts, &prepared.lowParts,
                                                 &prepared.highParts, &prepared.bandParts})
                            if ((std::size_t)c < list->size())
                            {
                                const auto& head = (*list)[(std::size_t)c];
                                const int count = std::clamp (head.frames - from, 0, m);
                                if (first)
                                {
                                    SampleData::readHead (head, from, count, out);
                                    std::memset (out + count, 0, (std::size_t) (m - count) * sizeof (float));
                                    first = false;
                                    continue;
                                }
                                SampleData::readHead (head, from, count, part);
                                for (int i = 0; i < count; ++i)
                                    out[i] += part[i];
                            }
                        if (first)
                            std::memset (out, 0, (std::size_t)m * sizeof (float));
                        source[(std::size_t)c] = out;
                    }
                }

                const bool band = prepared.hasBand != 0 && bank.bandOn();
                // Gains on a grid of 32 frames of the slot's own time, linear in between, so that
                // any cut into blocks renders alike: the ducking of the low and high parts, the
                // band part's damping by later hits and the envelope; the steal fade is per frame.
                // What the channels share is taken once per grid point: the two duckings, and the
                // band part's raise by its masking of the slots that rang when it started less its
                // damping by every later hit.
                const std::int64_t first = (std::int64_t)slot.position + s0;
                const SlotGrid grid (first, m);
                const double hop = bank.hopFrames;
                std::array<std::array<float, 2>, SlotGrid::maxPoints> duck;
                std::array<double, SlotGrid::maxPoints> bandDb{};
                for (int q = 0; q < grid.points; ++q)
                {
                    const auto at = (double)(grid.gridStart + (std::int64_t)q * SlotGrid::step);
                    duck[(std::size_t)q] = {duckAt (bank, slot, 0, at), duckAt (bank, slot, 1, at)};
                    if (band)
                        bandDb[(std::size_t)q] =
                            maskDbAt (slot, at * slot.ratio / hop) - hitDampDb (bank, slot, at);
                }
                // Channels of one cut scale share their gains until their envelopes apply.
                std::array<std::array<SlotGainRow, SlotGrid::maxPoints>, Slot::maxChannels> rows;
                std::array<int, Slot::maxChannels> rowsOf{};
                std::array<float, Slot::maxChannels> cut{};
                for (int c = 0; c < channels; ++c)
                {
                    if (source[(std::size_t)c] == nullptr)
                        continue;
                    const float w =
                        played[(std::size_t)c] ? bank.settings.channelCutScales[(std::size_t)c] : 0.0f;
                    cut[(std::size_t)c] = w;
                    rowsOf[(std::size_t)c] = c;
                    for (int o = 0; o < c; ++o)
                        if (source[(std::size_t)o] != nullptr && cut[(std::size_t)o] == w)
                        {
                            rowsOf[(std::size_t)c] = rowsOf[(std::size_t)o];
                            break;
                        }
                    if (rowsOf[(std::size_t)c] != c)
                        continue;
                    // Between events the attenuations hold from point to point: a gain whose
                    // attenuation is the one just worked out is copied, not raised again.
                    auto& own = rows[(std::size_t)c];
                    for (int q = 0; q < grid.points; ++q)
                    {
                        auto& g = own[(std::size_t)q];
                        const auto& d = duck[(std::size_t)q];
                        const SlotGainRow* before = q > 0 ? &own[(std::size_t)q - 1] : nullptr;
                        if (before != nullptr && d == duck[(std::size_t)q - 1])
                        {
                            g[0] = (*before)[0];
                            g[1] = (*before)[1];
                        }
                        else
                        {
                            g[0] = slot.gain * std::pow (10.0f, -w * d[0] / 20.0f);
                            g[1] = d[1] == d[0] ? g[0] : slot.gain * std::pow (10.0f, -w * d[1] / 20.0f);
                        }
                        if (!band)
                            g[2] = 0.0f;
                        else if (before != nullptr && bandDb[(std::size_t)q] == bandDb[(std::size_t)q - 1])
                            g[2] = (*before)[2];
                        else if (bandDb[(std::size_t)q] == 0.0) // neither raised nor damped
                            g[2] = slot.gain;
                        else
                            g[2] = slot.gain * (float)std::pow (10.0, w * bandDb[(std::size_t)q] / 20.0);
                    }
                }
                // A played channel whose low and high parts take one gain at every grid point of
                // the chunk, with no band part, mixes its input whole and its split rests
                // (SlotRest.h); the envelope scales both parts alike and keeps them equal.
                std::array<bool, Slot::maxChannels> rests{};
                std::array<int, Slot::maxChannels> woken{};
                int wokenCount = 0;
                for (int c = 0; c < channels; ++c)
                {
                    if (source[(std::size_t)c] == nullptr || !played[(std::size_t)c])
                        continue;
                    bool flat = !band && bank.splitRests && c < bank.restHistoryRows;
                    const auto& own = rows[(std::size_t)rowsOf[(std::size_t)c]];
                    for (int q = 0; q < grid.points && flat; ++q)
                        flat = own[(std::size_t)q][0] == own[(std::size_t)q][1];
                    // Where every history is lent the split runs.
                    if (flat)
                        flat = SlotRest::record (bank, slot, c, source[(std::size_t)c], first, m);
                    rests[(std::size_t)c] = flat;
                    if (!flat && slot.restFrames[(std::size_t)c] > 0)
                        woken[(std::size_t)wokenCount++] = c;
                }
                if (wokenCount > 0)
                    lane.slotSplitCatchUps +=
                        (std::uint64_t)SlotRest::catchUp (bank, slot, woken.data(), wokenCount, first);

                // A played channel that cannot be heard from here on is left out (SlotQuiet.h):
                // its gains are largest at the chunk's first grid point, and its band part's at
                // its full masking raise less the damping it has already had.
                std::array<bool, Slot::maxChannels> quiet{};
                if (SlotQuiet::allowed (bank, slot, band))
                {
                    const double damped = band ? hitDampDb (bank, slot, (double)grid.gridStart) : 0.0;
                    for (int c = 0; c < channels; ++c)
                    {
                        const auto w = (double)cut[(std::size_t)c];
                        if (source[(std::size_t)c] == nullptr || !played[(std::size_t)c] ||
                            rests[(std::size_t)c] || !(w >= 0.0) ||
                            (slot.envelopesActive != 0 && !neutral (slot.stemEnvelopes[(std::size_t)c])))
                            continue;
                        const auto& g = rows[(std::size_t)rowsOf[(std::size_t)c]][0];
                        SlotQuiet::Gains most;
                        most.low = std::abs ((double)g[0]);
                        most.high = std::abs ((double)g[1]);
                        most.band = band;
                        most.bandScale = std::abs ((double)slot.gain);
                        most.bandDb = w * (bandMaskCeilingDb - damped);
                        if (SlotQuiet::inaudible (bank, slot, c, source[(std::size_t)c], m, most))
                        {
                            quiet[(std::size_t)c] = true;
                            SlotQuiet::leaveOut (slot, c);
                            lane.quietSlotFrames += (std::uint64_t)m;
                        }
                    }
                }

                // Each channel's gains: its cut scale's rows, or those shaped by its envelope.
                std::array<std::array<SlotGainRow, SlotGrid::maxPoints>, Slot::maxChannels> shapedRows;
                std::array<const SlotGainRow*, Slot::maxChannels> gainsOf{};
                for (int c = 0; c < channels; ++c)
                {
                    if (source[(std::size_t)c] == nullptr || quiet[(std::size_t)c])
                        continue;
                    const auto& envelope = slot.stemEnvelopes[(std::size_t)c];
                    const SlotGainRow* gains = rows[(std::size_t)rowsOf[(std::size_t)c]].data();
                    if (slot.envelopesActive != 0 && !neutral (envelope))
                    {
                        auto& shaped = shapedRows[(std::size_t)c];
                        for (int q = 0; q < grid.points; ++q)
                        {
                            const auto at = (double)(grid.gridStart + (std::int64_t)q * SlotGrid::step);
                            const float e =
                                envelopeGain (envelope, std::max (at, 0.0), slot.releasePosition, msPerFrame);
                            for (int k = 0; k < 3; ++k)
                                shaped[(std::size_t)q][(std::size_t)k] = gains[q][(std::size_t)k] * e;
                        }
                        gains = shaped.data();
                    }
                    gainsOf[(std::size_t)c] = gains;
                }

                // The other played channels split into low, high and band parts, side by side, and
                // mix into their stems. A channel the natural method leaves out of its analysis (an
                // overhead or room channel of a piece without a pitch) still sounds, whole, at the
                // hit's level.
                std::array<SlotChannelSplit, Slot::maxChannels> splits;
                std::array<SlotChannelOut, Slot::maxChannels> splitOuts;
                std::array<bool, Slot::maxChannels> split{};
                int splitCount = 0;
                for (int c = 0; c < channels; ++c)
                    if (source[(std::size_t)c] != nullptr && played[(std::size_t)c] &&
                        !rests[(std::size_t)c] && !quiet[(std::size_t)c])
                    {
                        split[(std::size_t)c] = true;
                        splitOuts[(std::size_t)splitCount] = {accumulated + c * SlotBank::blockFrames + s0,
                                                              gainsOf[(std::size_t)c]};
                        splits[(std::size_t)splitCount++] = {
                            source[(std::size_t)c], bank.lowScratch.data() + c * SlotBank::blockFrames,
                            bank.stemScratch.data() + c * SlotBank::blockFrames,
                            &slot.splitState[(std::size_t)c], &slot.bandState[(std::size_t)c]};
                    }
                splitAndMixSlotChannels (bank.splitFilter, band ? &slot.band : nullptr, splits.data(),
                                         splitOuts.data(), splitCount, first, m, slot.fadeFrames,
                                         Slot::stealFadeFrames);
                for (int c = 0; c < channels; ++c) // a slot's channels count as voice channels
                    if (source[(std::size_t)c] != nullptr)
                    {
                        lane.voiceChannelFrames += (std::uint64_t)m;
                        if (rests[(std::size_t)c])
                            lane.restedSlotFrames += (std::uint64_t)m;
                    }

                // Channels that rest or are not played add their input whole.
                for (int c = 0; c < channels; ++c)
                {
                    if (source[(std::size_t)c] == nullptr || quiet[(std::size_t)c] || split[(std::size_t)c])
                        continue;
                    SlotChannelMix mix;
                    mix.in = source[(std::size_t)c];
                    mix.gains = gainsOf[(std::size_t)c];
                    mix.fadeFrames = slot.fadeFrames;
                    mix.fadeLength = Slot::stealFadeFrames;
                    mixSlotChannel (mix, accumulated + c * SlotBank::blockFrames + s0, first, m);
                }

                slot.position += n;
                if (slot.fadeFrames >= 0)
                    slot.fadeFrames = std::max (0, slot.fadeFrames - m);
                // Events whose ramp has run fold into the part attenuations.
                int kept = 0;
                for (int k = 0; k < slot.duckCount; ++k)
                {
                    const auto& event = slot.duckEvents[(std::size_t)k];
                    const int ramp = event.rampFrames > 0 ? event.rampFrames : bank.dampRampFrames;
                    // Folded once no grid interval still to render starts inside its ramp.
                    if (slot.position - event.time >= ramp + SlotGrid::step)
                    {
                        slot.duckDb[0] += event.lowDb;
                        slot.duckDb[1] += event.highDb;
                    }
                    else
                        slot.duckEvents[(std::size_t)kept++] = event;
                }
                slot.duckCount = kept;
                // Faded past 90 dB with no event still under way, and no band part still sounding:
                // silent, ended on the grid.
                const bool ducked = onGridAfter && slot.duckDb[0] >= 90.0f && slot.duckDb[1] >= 90.0f &&
                                    slot.duckCount == 0 && !(band && bandSounding (bank, slot));
                // A slot whose every channel has run out its key release is silent for good.
                bool releasedOut = slot.envelopesActive != 0 && slot.releasePosition >= 0.0;
                for (int c = 0; c < channels && releasedOut; ++c)
                {
                    const auto& envelope = slot.stemEnvelopes[(std::size_t)c];
                    releasedOut = envelope.releaseOverridden != 0 &&
                                  (double)slot.position - slot.releasePosition >=
                                      (double)envelope.releaseMs * 0.001 * settings.sampleRate;
                }
                if (slot.position >= slot.length || slot.fadeFrames == 0 || ducked || releasedOut)
                    finishSlot (bank, slot);
            }

        // Stems: equaliser, delay, then routing (the stem's polarity is in its mix gain); a mono stem
        // takes one channel, a stereo stem two.
        float* gainBuffer = bank.lowScratch.data();
        float* copy = bank.highScratch.data();
        const bool sendsOpen = pieceSendsOpen (p);
        std::int32_t longestDelay = 0;
        for (int c = 0; c < channels;)
        {
            const int stem = natural.stemChannels[(std::size_t)c].first;
            const bool stereo =
                (std::size_t)stem < stems.size() && stems[(std::size_t)stem].stereo && c + 1 < channels;
            float* sides[2] = {accumulated + c * SlotBank::blockFrames,
                               stereo ? accumulated + (c + 1) * SlotBank::blockFrames : copy};
            // A mono stem's filter and delay run on its one side.
            applyStemFilter (p, stemFilterBase[(std::size_t)p] + (std::size_t)stem,
                             bank.stemFilterHistory[(std::size_t)c].data(), sides, stereo ? 2 : 1, n);
            const auto x = (std::size_t) (
                (mixState.firstStem.empty() ? 0 : mixState.firstStem[(std::size_t)p]) + (std::uint64_t)stem);
            const std::int32_t delay =
                x < mixState.stemDelayMs.size()
                    ? MixState::stemDelayFrames (mixState.stemDelayMs[x].load (std::memory_order_relaxed),
                                                 settings.sampleRate)
                    : 0;
            for (int side = 0; side < (stereo ? 2 : 1); ++side)
                if ((std::size_t) (c + side) < bank.delayRings.size())
                {
                    auto& ring = bank.delayRings[(std::size_t) (c + side)];
                    const auto d = std::min<std::int32_t> (delay, (std::int32_t)ring.ring.size() - 1);
                    DelayLine::process (ring, sides[side], n, d);
                    longestDelay = std::max (longestDelay, d);
                }
            // A mono stem is its own other side; only an open send of the piece needs the sides
            // in two buffers.
            if (!stereo && sendsOpen)
                std::memcpy (copy, sides[0], (std::size_t)n * sizeof (float));
            else if (!stereo)
                sides[1] = sides[0];
            if (x < mixState.stemBus.size())
                routeStem (lane, p, stem, mixState.stemBus[x], nullptr, 1.0f, sides, gainBuffer, start + done,
                           n);
            c += stereo ? 2 : 1;
        }
        bank.ringsDirty = true;
        // What went into the rings while a slot played comes out within the longest delay.
        bank.delayTail = slotsPlay ? longestDelay : std::max (0, bank.delayTail - n);
        done += n;
    }
}
} // namespace halvek::sampler
