// The mixer state, gain slots, meter channels, stem EQ cascades and voice records of an engine.
#include "sampler/engine/Engine.h"

#include "fx/dsp/Biquad.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

namespace halvek::sampler
{
namespace
{
// Builds the tables an engine mixes with from a kit description: mix values, smoothed gain slots
// and meter channels. It also turns EQ bands into biquad sections and links voice records into a
// free list. The three table builders walk pieces and their stems in kit order, so a stem's flat
// position is its piece's first stem plus its place in that piece. Changes to the mix values are
// bracketed by beginWrite and endWrite, which share a writer count and a sequence number.
template <typename T>
void fill (MixState::Values<T>& values, std::size_t count, T value)
{
    // The elements are atomics, which cannot be copied or moved, so a new vector of the wanted
    // length is filled and swapped in.
    MixState::Values<T> fresh (count);
    for (auto& v : fresh)
        v.store (value, std::memory_order_relaxed);
    values.swap (fresh);
}

fx::BiquadType filterShape (EqBandType type)
{
    switch (type)
    {
        case EqBandType::bell: return fx::bell;
        case EqBandType::lowShelf: return fx::lowShelf;
        case EqBandType::highShelf: return fx::highShelf;
        // A cut is named for the side it removes, a pass for the side it keeps, so low cut maps to
        // high pass.
        case EqBandType::lowCut: return fx::highPass;
        case EqBandType::highCut: return fx::lowPass;
        case EqBandType::notch: return fx::notch;
    }
    return fx::bell;
}
} // namespace

// Only the writer that finds the count at zero steps the sequence. Two nested writers therefore
// move it once here and once in endWrite, for example from 0 to 1 to 2. Each call needs its
// matching endWrite.
void MixState::beginWrite() noexcept
{
    if (writers.fetch_add (1) == 0)
        sequence.fetch_add (1);
}

void MixState::endWrite() noexcept
{
    if (writers.fetch_sub (1) == 1)
        sequence.fetch_add (1);
}

float Meters::Record::first (std::uint64_t pair) noexcept
{
    return std::bit_cast<float> ((std::uint32_t) (pair & 0xffffffffu));
}

float Meters::Record::second (std::uint64_t pair) noexcept
{
    return std::bit_cast<float> ((std::uint32_t) (pair >> 32));
}

// Packs the bits of two floats into one word, a in the low half and b in the high half, so that
// one atomic access covers both. The pair 1.0 and 0.0 gives 0x3f800000.
std::uint64_t Meters::Record::pairOf (float a, float b) noexcept
{
    return (std::uint64_t) std::bit_cast<std::uint32_t> (a) |
           ((std::uint64_t) std::bit_cast<std::uint32_t> (b) << 32);
}

// The index found is the channel number, because buildMeters lays out names in channel order. An
// unknown name gives -1.
int Meters::find (const std::string& name) const
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return (int) i;
    return -1;
}

void Engine::buildMixState (MixState& state, const KitDescription& kit)
{
    const auto pieces = kit.pieces.size(), buses = kit.buses.size(), returns = kit.returns.size();
    std::vector<const Piece::Stem*> stems;
    state.pieceIds.clear();
    state.firstStem.clear();
    state.stemIds.clear();
    for (const auto& piece : kit.pieces)
    {
        state.pieceIds.push_back (piece.id);
        // Taken before the piece's own stems are added: pieces with 3 and 2 stems get 0 and 3.
        state.firstStem.push_back (stems.size());
        std::vector<std::string> ids;
        for (const auto& stem : piece.stems)
        {
            ids.push_back (stem.id);
            stems.push_back (&stem);
        }
        state.stemIds.push_back (std::move (ids));
    }
    state.busIds.clear();
    state.busStereo.clear();
    for (const auto& bus : kit.buses)
    {
        state.busIds.push_back (bus.id);
        state.busStereo.push_back (bus.stereo);
    }

    const auto stemTotal = stems.size();
    const float silent = MixState::silentDb;
    state.stemBus.assign (stemTotal, 0);
    fill (state.stemInvert, stemTotal, std::uint8_t (0));
    fill (state.stemDelayMs, stemTotal, 0.0f);
    fill (state.stemLevelDb, stemTotal, 0.0f);
    state.stemVolumeDb.assign (stemTotal, 0.0f);
    fill (state.pieceLevelDb, pieces, 0.0f);
    fill (state.busVolumeDb, buses, 0.0f);
    fill (state.busPan, buses, 0.0f);
    fill (state.busWidth, buses, 1.0f);
    // Sends start silent while levels start at 0 dB, so nothing reaches a return until a send is
    // raised.
    fill (state.busSendDb, buses * returns, silent);
    fill (state.returnLevelDb, returns, 0.0f);
    fill (state.pieceSendDb, pieces * returns, silent);
    fill (state.pieceMute, pieces, std::uint8_t (0));
    fill (state.piecePhase, pieces, std::uint8_t (0));
    state.returnCount = returns;
    state.stemEnvelope = std::vector<MixState::Envelope> (stemTotal);
    fill (state.piecePitch, pieces, 0.0f);
    state.piecePitchSetup = std::vector<MixState::PitchSetup> (pieces);
    state.naturalPitchOn.store (0);
    state.naturalPitchSetting.store (0);
    fill (state.busMute, buses, std::uint8_t (0));
    fill (state.busSolo, buses, std::uint8_t (0));
    fill (state.busToMaster, buses, std::uint8_t (1));
    fill (state.busSendPre, buses * returns, std::uint8_t (0));
    fill (state.returnToMaster, returns, std::uint8_t (1));
    state.soloedBuses.store (0);
    fill (state.stemTrimDb, stemTotal, 0.0f);
    fill (state.stemMute, stemTotal, std::uint8_t (0));
    fill (state.stemSolo, stemTotal, std::uint8_t (0));
    fill (state.soloedStems, pieces, std::int32_t (0));
    state.masterDb.store (0.0f);
    // Resetting the count and sequence requires that no writer is between beginWrite and endWrite.
    state.writers.store (0);
    state.sequence.store (0);
    state.changed.store (0);

    for (std::size_t s = 0; s < stemTotal; ++s)
    {
        state.stemBus[s] = stems[s]->bus;
        state.stemInvert[s].store (stems[s]->invert ? 1 : 0);
        state.stemDelayMs[s].store (std::clamp (stems[s]->delayMs, 0.0f, MixState::maxStemDelayMs));
        state.stemVolumeDb[s] = stems[s]->volumeDb;
    }
    state.stemCount = stemTotal;
}

void Engine::buildGainSlots (GainSlots& slots, const KitDescription& kit, double sampleRate)
{
    const std::uint64_t p = kit.pieces.size(), b = kit.buses.size(), r = kit.returns.size();
    slots.pieceCount = p;
    slots.busCount = b;
    slots.returnCount = r;
    slots.firstStem.clear();
    slots.stemCount.clear();
    std::uint64_t stems = 0;
    for (const auto& piece : kit.pieces)
    {
        slots.firstStem.push_back (stems);
        slots.stemCount.push_back (piece.stems.size());
        stems += piece.stems.size();
    }
    // The slots lie in one array: stems, piece sends, bus left, bus right, bus width, bus sends,
    // returns, master. With 5 stems, 2 pieces, 3 buses and 1 return the bases are 5, 7, 10, 13, 16
    // and 19, and the master is slot 20 of 21.
    slots.pieceSendBase = stems;
    slots.busLeftBase = stems + p * r;
    slots.busRightBase = slots.busLeftBase + b;
    slots.busWidthBase = slots.busRightBase + b;
    slots.busSendBase = slots.busWidthBase + b;
    slots.returnBase = slots.busSendBase + b * r;
    slots.masterSlot = slots.returnBase + r;
    const auto count = (std::size_t) slots.masterSlot + 1;

    slots.slots.assign (count, fx::Smoothed {});
    for (auto& slot : slots.slots)
    {
        slot.sampleRate = sampleRate;
        // A ramp lasts 20 ms, which is 960 frames at 48000 Hz.
        slot.rampLength = (std::int32_t) std::floor (0.02 * sampleRate);
        slot.jumpTo (slot.target);
    }
    slots.targets.assign (count, 0.0f);
    // No decibel value equals NaN: each slot's first gain is worked out.
    slots.targetDecibels.assign (count, std::numeric_limits<float>::quiet_NaN());
    slots.decibelGains.assign (count, 0.0f);
    slots.ramps.assign (count, GainSlots::Ramp {});
    slots.sendPreNow.assign ((std::size_t) (b * r), 0);
    slots.sendPreApplied.assign ((std::size_t) (b * r), 0);
    slots.jumpNext = 1;
    slots.pending = 0;
    slots.settled = 0;
}

void Engine::buildMeters (Meters& meters, const KitDescription& kit, double sampleRate)
{
    const int buses = (int) kit.buses.size();
    meters.busCount = buses;
    const int window = (int) (sampleRate * 0.05);
    // The window is 50 ms, 2400 frames at 48000 Hz, and is kept from reaching zero at very low
    // rates.
    meters.windowFrames = window < 2 ? 1 : window;
    meters.names.clear();
    meters.firstStemChannel.clear();
    for (const auto& bus : kit.buses)
        meters.names.push_back ("bus:" + bus.id);
    int stems = 0;
    for (const auto& piece : kit.pieces)
    {
        // The 1 leaves room for the master channel. With 2 buses and pieces of 3 and 1 stems, the
        // stem channels start at 3 and 6, the pieces at 7 and the returns at 9.
        meters.firstStemChannel.push_back (buses + 1 + stems);
        for (const auto& stem : piece.stems)
            meters.names.push_back ("stem:" + piece.id + "." + stem.id);
        stems += (int) piece.stems.size();
    }
    meters.pieceChannelBase = buses + 1 + stems;
    for (const auto& piece : kit.pieces)
        meters.names.push_back ("piece:" + piece.id);
    meters.returnChannelBase = meters.pieceChannelBase + (int)kit.pieces.size();
    for (const auto& ret : kit.returns)
        meters.names.push_back ("return:" + ret.id);
    // Inserted last but placed first, which shifts the names gathered above by one and makes them
    // agree with the channel bases.
    meters.names.insert (meters.names.begin(), "master");
    meters.channelCount = (int) meters.names.size();

    meters.levels = std::make_unique<Meters::Record[]> ((std::size_t) meters.channelCount);
    for (int j = 0; j < meters.channelCount; ++j)
    {
        // Only a bus can be mono; channel j belongs to bus j - 1.
        const bool stereo = j == 0 || j > buses || kit.buses[(std::size_t) j - 1].stereo;
        const std::size_t sides = stereo ? 2 : 1;
        auto& record = meters.levels[(std::size_t) j];
        record.peaks = std::vector<std::atomic<std::uint64_t>> (sides);
        record.levels = std::vector<std::atomic<std::uint64_t>> (sides);
    }
}

// Adds to the sections already in the cascade, so several band lists can be chained by repeated
// calls.
void appendEqBands (Engine::EqCascade& cascade, const EqBands& bands, double sampleRate)
{
    for (const auto& band : bands)
    {
        if (! band.on)
            continue;
        const bool levelBand = band.type == EqBandType::bell || band.type == EqBandType::lowShelf
                               || band.type == EqBandType::highShelf;
        // At 0 dB a bell or shelf passes the signal unchanged and would waste a section. Cuts and
        // notches act whatever their gain, so they stay.
        if (levelBand && band.db == 0.0f)
            continue;
        // Once the cascade is full, the remaining bands are dropped.
        if (cascade.sectionCount >= Engine::StemFilter::maxSections)
            return;
        fx::BiquadSpec spec;
        spec.type = filterShape (band.type);
        // Keeps the design below half the sample rate: at 48000 Hz the limit is 23520 Hz.
        spec.frequency = std::min (band.hz, (float) (0.49 * sampleRate));
        spec.gainDb = band.db;
        // A band q of 1 becomes 0.7071, the value at which a second-order cut is maximally flat.
        spec.q = band.q * 0.70710677f;
        const auto c = fx::designBiquad (spec, sampleRate);
        cascade.sections[(std::size_t) cascade.sectionCount++] = { c[0], c[1], c[2], c[3], c[4] };
    }
}

void Engine::initVoiceRecords (Voice*& freeHead, std::int32_t& recordCount, std::int32_t& inUse, EngineArena& arena,
                               int count)
{
    // A negative count would turn into a huge size in the cast below.
    if (count < 0)
        throw std::bad_alloc();
    Voice* records = arena.carve<Voice> ((std::size_t) count);
    // Three records link as 0, 1, 2, null. The arena must have been reserved before; if carve
    // throws, the list head and counts are left as they were.
    for (int i = 0; i < count; ++i)
        records[i].next = i + 1 < count ? records + i + 1 : nullptr;
    freeHead = count > 0 ? records : nullptr;
    recordCount = count;
    inUse = 0;
}
} // namespace halvek::sampler
