// The natural piece build: stem channels, groups, stored or measured analysis, settings, bank.
#include "sampler/engine/NaturalDrum.h"

#include "sampler/engine/CellScratchPool.h"
#include "sampler/engine/LoadWorkers.h"
#include "sampler/engine/Measurement.h"
#include "sampler/engine/NaturalSignal.h"
#include "sampler/engine/StreamPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

namespace halvek::sampler
{
namespace
{
// Running hash over whatever bytes are fed, in order, so both content and order decide the result.
// Field boundaries are not hashed, so callers add counts or separators where two inputs could run
// together. value hashes sizeof (v) bytes, which is why callers cast enums, flags and sizes to
// fixed widths first. Changing the start value or the multiplier changes each fingerprint, and
// stored facts and cached records then stop matching.
struct Fnv
{
    std::uint64_t h = 0xf15eee8fda36b811ull;

    void bytes (const void* data, std::size_t n)
    {
        // Xor comes before the multiply, byte by byte; n of 0 leaves h as it was.
        const auto* p = static_cast<const std::uint8_t*> (data);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 0x100000001b3ull;
    }

    // Little-endian on every platform this builds for.
    template <typename T> void value (T v) { bytes (&v, sizeof (v)); }
};

// Points into the kit, so the result is good only while kit.buses stays unchanged. A negative or
// too large bus index gives null, which callers read as "no bus".
const std::string* busIdOf (const KitDescription& kit, const Piece::Stem& stem)
{
    if (stem.bus < 0 || (std::size_t)stem.bus >= kit.buses.size())
        return nullptr;
    return &kit.buses[(std::size_t)stem.bus].id;
}
// An index outside the list still gets a key: piece "kick" with index -1 gives "kick/-".
// findNaturalFacts and the facts export spell their keys the same way and must stay in step.
std::string naturalCacheKey (const Piece& piece, int variantIndex)
{
    const bool inList = variantIndex >= 0 && (std::size_t)variantIndex < piece.variants.size();
    return piece.id + "/" + (inList ? piece.variants[(std::size_t)variantIndex].id : std::string ("-"));
}

// Keeps what was measured and leaves the audio out. levelsOf is the way back, and length and
// hasBand travel beside it to prepareMeasured, so a value added to NaturalLevels has to be carried
// in both functions.
drums::MeasureCache::NaturalCell cacheCellOf (const Slot::Prepared& slot)
{
    drums::MeasureCache::NaturalCell cell;
    cell.length = slot.length;
    cell.hasBand = slot.hasBand;
    cell.duration = slot.levels.duration;
    cell.thirdUsed = slot.levels.thirdUsed ? 1 : 0;
    for (std::size_t b = 0; b < 3; ++b)
    {
        cell.peaks[b] = slot.levels.profiles[b].peak;
        cell.levels[b] = slot.levels.profiles[b].levels;
    }
    return cell;
}

// Undoes cacheCellOf for the levels part. The cell is expected to have passed cachedCellsFit, as
// nothing is checked here.
NaturalLevels levelsOf (const drums::MeasureCache::NaturalCell& cell)
{
    NaturalLevels levels;
    levels.duration = cell.duration;
    levels.thirdUsed = cell.thirdUsed != 0;
    for (std::size_t b = 0; b < 3; ++b)
    {
        levels.profiles[b].peak = cell.peaks[b];
        levels.profiles[b].levels = cell.levels[b];
    }
    return levels;
}

// The frames of a take's cell: its longest source at the speed it plays.
std::int64_t cellFrames (const PreparedPiece::Take& take)
{
    std::int64_t longest = 0;
    for (const auto& source : take.samples)
        if (source.sample != nullptr)
        {
            // A negative frame count is taken as 0, and a take whose samples are all null ends
            // with length 0.
            const auto frames = (std::int64_t)std::max (source.sample->frames, 0);
            // Speed shortens or stretches the source, rounded up so that a part frame still
            // counts: 1000 frames at speed 1.5 give 667. Speed 1.0 skips the division and keeps
            // the exact count.
            longest = std::max (longest, source.speed == 1.0
                                             ? frames
                                             : (std::int64_t)std::ceil ((double)frames / source.speed));
        }
    return longest;
}

// Whether a cached analysis can stand for measuring these takes with this bank: one cell per take,
// each within its take's length and with the band the bank has. Anything else (a damaged or
// foreign record) is measured again.
bool cachedCellsFit (const drums::MeasureCache::Natural& natural,
                     const std::vector<const PreparedPiece::Take*>& takes, const SlotBank& bank)
{
    // Checked first because the loop below indexes natural.cells by take.
    if (natural.cells.size() != takes.size())
        return false;
    for (std::size_t t = 0; t < takes.size(); ++t)
    {
        const auto& cell = natural.cells[t];
        // hasBand and thirdUsed describe the same fact and must agree. A cell with a band also
        // needs a bank with its band on, while a cell without one is accepted by either bank.
        if (cell.length < 0 || cell.length > cellFrames (*takes[t]) || cell.hasBand != cell.thirdUsed ||
            (cell.hasBand != 0 && !bank.bandOn()) || !std::isfinite (cell.duration) || cell.duration < 0.0f)
            return false;
        // Level lists are bounded, not matched to an exact size: bandLevels writes 11 entries, and
        // levelDb reads an entry past the end as -140 dB.
        for (std::size_t b = 0; b < 3; ++b)
            if (!std::isfinite (cell.peaks[b]) || cell.levels[b].size() > 64)
                return false;
    }
    return true;
}
} // namespace

NaturalPiece::~NaturalPiece()
{
    bank.reset(); // before the members its slots may refer to
}

// A role that is set wins outright, even when it is neither "room" nor "oh": such a stem is close
// although its bus may be "room". The bus id counts only when the role is empty, so an empty role
// on bus "oh" gives overhead.
ChannelKind stemChannelKind (const KitDescription& kit, const Piece::Stem& stem)
{
    const std::string* text = &stem.role;
    if (text->empty())
        text = busIdOf (kit, stem);
    if (text == nullptr)
        return ChannelKind::close;
    if (*text == "room")
        return ChannelKind::room;
    if (*text == "oh")
        return ChannelKind::overhead;
    return ChannelKind::close;
}

// The per-channel lists are filled in step with kinds, one entry per channel in the same order, so
// index c means the same channel in each of them. The rest is the same for all pieces except the
// mask fade, which follows the role, and the band, which follows the fundamental.
NaturalSettings naturalSettingsFor (PieceRole role, const std::vector<ChannelKind>& kinds,
                                    double fundamentalHz)
{
    NaturalSettings s;
    s.channelCount = (std::uint32_t)kinds.size();
    for (std::size_t c = 0; c < kinds.size(); ++c)
    {
        const auto kind = kinds[c];
        if (kind == ChannelKind::close)
            s.analysisChannels.push_back ((std::int32_t)c);
        s.channelCutScales.push_back (kind == ChannelKind::close      ? 1.0f
                                      : kind == ChannelKind::overhead ? 0.8f
                                                                      : 0.5f);
        s.channelRampSeconds.push_back (kind == ChannelKind::close      ? 0.02f
                                        : kind == ChannelKind::overhead ? 0.1f
                                                                        : 0.4f);
        // Set for overhead and room channels when there is no fundamental; a close channel is 0 in
        // either case.
        s.dropWithoutPitch.push_back (kind != ChannelKind::close && fundamentalHz <= 0.0 ? 1 : 0);
    }
    // With no close channel, channel 0 is analysed instead, so the list is never empty. This also
    // holds when kinds itself is empty.
    if (s.analysisChannels.empty())
        s.analysisChannels = {0};
    s.dampLowDb = 3.0f;
    s.dampHighDb = 6.0f;
    s.dampRampSeconds = 0.02f;
    s.levelWindowSeconds = 0.03f;
    s.levelOffsetSeconds = 0.03f;
    s.splitHz = 1500.0f;
    s.slotCount = 64;
    s.rehitLimit = 0;
    s.rehitDuckDb = 30.0f;
    s.cutFadeSeconds = 0.03f;
    s.maskDb = 3.0f;
    s.maskFadeSeconds = role == PieceRole::kick ? 0.1f : 0.3f;
    s.maskMinAgeSeconds = 0.05f;
    // The band spans 0.75 to 1.45 times the fundamental: 100 Hz gives 75 to 145 Hz. Without a
    // fundamental both edges are 0.
    s.bandLowHz = fundamentalHz > 0.0 ? (float)(0.75 * fundamentalHz) : 0.0f;
    s.bandHighHz = fundamentalHz > 0.0 ? (float)(1.45 * fundamentalHz) : 0.0f;
    s.storageFormat = 1;
    // build tests this flag before it uses a cached analysis and before it writes one, so turning
    // it off also turns the measure cache off for natural pieces.
    s.keepSources = true;
    s.lengthFloorDb = 90.0f;
    return s;
}

// Covers the kit description only: file names count, the audio in the files does not.
// naturalTakesFingerprint adds the file stamps and formats on top.
std::uint64_t naturalFingerprint (const KitDescription& kit, const Piece& piece, int variantIndex)
{
    Fnv f;
    f.value ((std::int32_t)piece.role);
    for (const auto& stem : piece.stems)
    {
        // The bus id is hashed, not its index, so reordering the buses keeps the fingerprint while
        // renaming one changes it. A stem without a valid bus adds nothing here.
        if (const auto* id = busIdOf (kit, stem))
            f.bytes (id->data(), id->size());
        f.value ((std::uint8_t) (stem.stereo ? 1 : 0));
        // Only whether the fade group is 0 matters; moving a stem from group 1 to group 2 leaves
        // the fingerprint alone.
        f.value ((std::int32_t) (stem.fadeGroup != 0 ? 1 : 0));
    }
    // An index outside the list yields a hash of role and stems alone. It names no variant, and
    // findNaturalFacts turns such an index down before it compares.
    if (variantIndex < 0 || (std::size_t)variantIndex >= piece.variants.size())
        return f.h;
    for (const auto& articulation : piece.variants[(std::size_t)variantIndex].articulations)
        for (const auto& alteration : articulation.alterations)
            for (const auto& layer : alteration.layers)
            {
                // The count marks where a layer's robins end, so the same files split differently
                // over layers hash differently.
                f.value ((std::uint64_t)layer.robins.size());
                f.value (layer.pitch);
                for (const auto& robin : layer.robins)
                {
                    f.value (robin.pitch);
                    for (const auto& name : robin.files)
                    {
                        f.bytes (name.data(), name.size());
                        // Ends each name, so that "ab", "c" and "a", "bc" do not hash alike.
                        f.value ((std::uint8_t)0x7c);
                    }
                }
            }
    return f.h;
}

std::uint64_t naturalTakesFingerprint (const KitDescription& kit, const Piece& piece, int variantIndex,
                                       const StemChannels& stemChannels,
                                       const std::vector<ChannelKind>& kinds,
                                       const std::vector<const PreparedPiece::Take*>& takes, double rate)
{
    Fnv f;
    f.value ((std::uint32_t)1); // the analysis's own version: a change to what it measures bumps it
    f.value (naturalFingerprint (kit, piece, variantIndex));
    f.value (rate);
    for (std::size_t c = 0; c < stemChannels.size(); ++c)
    {
        f.value (stemChannels[c].first);
        f.value (stemChannels[c].second);
        // A channel with no entry in kinds counts as close, which keeps the read within bounds.
        f.value ((std::uint8_t) (c < kinds.size() ? kinds[c] : ChannelKind::close));
    }
    f.value ((std::uint64_t)takes.size());
    for (const auto* take : takes)
    {
        f.value ((std::uint64_t)take->samples.size());
        for (const auto& source : take->samples)
        {
            f.value (source.speed);
            const auto* sample = source.sample;
            if (sample == nullptr)
            {
                // The 0 or 1 byte tells a null sample from a present one, so a gap in the sources
                // changes the fingerprint.
                f.value ((std::uint8_t)0);
                continue;
            }
            // One sample without stamps makes the whole result 0. build reads 0 as "do not look up
            // and do not store", because a changed file could not be told from the old one.
            if (sample->stampA == 0 && sample->stampB == 0)
                return 0;
            f.value ((std::uint8_t)1);
            f.bytes (sample->path.data(), sample->path.size());
            f.value ((std::uint8_t)0x7c);
            f.value (sample->stampA);
            f.value (sample->stampB);
            f.value (sample->rate);
            f.value (sample->frames);
            f.value (sample->channelCount);
            f.value (sample->bits);
            f.value ((std::uint8_t) (sample->floatFlag ? 1 : 0));
            f.value (sample->dataOffset);
            f.value ((std::uint8_t) (sample->pack != nullptr ? 1 : 0));
            // A head that covers the whole sample is what the analysis decodes.
            f.value ((std::uint64_t)sample->channels.size());
            for (const auto& channel : sample->channels)
            {
                f.value (channel.format);
                f.value (channel.frames);
            }
        }
    }
    return f.h;
}

// The result points into the map held by kit.natural and must not outlive it. A missing map, a
// missing key and a fingerprint that differs all give null, and build then measures the piece.
const PieceFacts* findNaturalFacts (const KitDescription& kit, const Piece& piece, int variantIndex)
{
    if (kit.natural == nullptr)
        return nullptr;
    const bool inList = variantIndex >= 0 && (std::size_t)variantIndex < piece.variants.size();
    const auto key =
        piece.id + "/" + (inList ? piece.variants[(std::size_t)variantIndex].id : std::string ("-"));
    const auto it = kit.natural->find (key);
    // The key for an index outside the list ends in "-"; even if a record stood under it, inList
    // turns it down.
    if (it == kit.natural->end() || !inList)
        return nullptr;
    return it->second.fingerprint == naturalFingerprint (kit, piece, variantIndex) ? &it->second : nullptr;
}

// Walks the alterations in order until one yields a sample, then decodes and scans that one alone.
// The decode may throw, and build holds that exception back until the cells have had their turn.
double tomFundamental (const PreparedPiece& prepared, const Piece& piece)
{
    // The first stem with fade group 0 is preferred; when there is none, stem 0 stands in.
    std::size_t stemIndex = 0;
    for (std::size_t s = 0; s < piece.stems.size(); ++s)
        if (piece.stems[s].fadeGroup == 0)
        {
            stemIndex = s;
            break;
        }
    for (const auto& articulation : prepared.articulations)
        for (const auto& alteration : articulation.alterations)
        {
            if (alteration.layers.empty())
                continue;
            // Integer division takes the upper middle of an even count: index 2 of 5 layers, index
            // 2 of 4, index 0 of 1.
            const auto& layer = alteration.layers[alteration.layers.size() / 2];
            if (layer.takes.empty())
                continue;
            const auto& take = layer.takes.front();
            const SampleData* sample =
                stemIndex < take.samples.size() ? take.samples[stemIndex].sample : nullptr;
            // When the preferred stem has no sample in this take, the first non-null sample of any
            // stem is used. Only if there is none does the search move on to the next alteration.
            for (std::size_t k = 0; sample == nullptr && k < take.samples.size(); ++k)
                sample = take.samples[k].sample;
            if (sample == nullptr)
                continue;
            const auto decoded = SampleData::decodeFrames (*sample, sample->frames);
            // An empty decode ends the search with 0 and does not try another alteration.
            if (decoded.empty())
                return 0.0;
            // Just the first decoded channel is scanned, at the sample's own rate; the take's
            // speed does not enter.
            return scanFundamental (decoded.front().data(), (std::uint32_t)decoded.front().size(),
                                    sample->rate);
        }
    return 0.0;
}

// Takes the first analysis that holds: stored facts from the kit, then a matching cache record,
// then measuring the takes. All three paths walk the takes in the same order, group by group, and
// end by filling the bank with one slot list per group. The piece is returned only once complete,
// so an exception leaves nothing half built behind.
std::shared_ptr<NaturalPiece> NaturalPiece::build (const KitDescription& kit, int pieceIndex,
                                                   const PreparedPiece& prepared, Streamer* streamer,
                                                   const SincChooser& chooser, double rate,
                                                   StreamPool* streamPool, LoadWorkers* workers,
                                                   drums::MeasureCache* cache)
{
    // The index is used unchecked and must name a piece of the kit; the range tests further down
    // guard the stream pool's entry, not this read.
    const auto& piece = kit.pieces[(std::size_t)pieceIndex];
    auto natural = std::make_shared<NaturalPiece>();
    for (std::size_t s = 0; s < piece.stems.size(); ++s)
    {
        const auto kind = stemChannelKind (kit, piece.stems[s]);
        // A stereo stem takes two neighbouring channels. A mono stem followed by a stereo one
        // gives (0,0), (1,0), (1,1), with channelKinds holding the stem's kind once per channel.
        for (int c = 0; c < (piece.stems[s].stereo ? 2 : 1); ++c)
        {
            natural->stemChannels.emplace_back ((std::int32_t)s, c);
            natural->channelKinds.push_back (kind);
        }
    }

    // Flattens the articulation, alteration and layer tree into one list with a group per layer,
    // while groupIndex keeps the way back. Alterations of 2 and 3 layers get groups 0, 1 and 2, 3,
    // 4. The entries point into prepared, which must stay alive and unchanged throughout the
    // build.
    std::vector<const std::vector<PreparedPiece::Take>*> groups;
    for (const auto& articulation : prepared.articulations)
    {
        auto& byAlteration = natural->groupIndex.emplace_back();
        for (const auto& alteration : articulation.alterations)
        {
            auto& byLayer = byAlteration.emplace_back();
            for (const auto& layer : alteration.layers)
            {
                // The index is read before the push, so it is the position this layer's takes are
                // about to get. Empty layers get a group too, which keeps the numbering aligned
                // with the bank's lists.
                byLayer.push_back ((std::int32_t)groups.size());
                groups.push_back (&layer.takes);
            }
        }
    }

    const PieceFacts* facts = nullptr;
    // A non-empty report sets the stored facts aside: the piece is then measured even if a
    // matching record exists.
    if (!analysisReport (kit, pieceIndex, prepared).empty())
        natural->analysedAtLoad = true;
    else
    {
        facts = findNaturalFacts (kit, piece, prepared.variantIndex);
        natural->analysedAtLoad = facts == nullptr;
        if (facts != nullptr)
            natural->fundamentalHz = facts->reference;
    }

    // The takes in group order, left empty when stored facts serve. Cached cells, the made slots
    // and a new record all use this order, and the counters named next rely on it.
    std::vector<const PreparedPiece::Take*> takes;
    if (natural->analysedAtLoad)
        for (const auto* group : groups)
            for (const auto& take : *group)
                takes.push_back (&take);

    // A cache record stands for the analysis when the takes are as measured and every cell keeps
    // its sources (its slot then holds no audio of its own, only what was measured).
    const bool cacheable =
        cache != nullptr && natural->analysedAtLoad && natural->stemChannels.size() < 9 &&
        std::all_of (takes.begin(), takes.end(),
                     [] (const PreparedPiece::Take* take) { return cellKeepsSources (*take); });
    const auto takesPrint =
        cacheable ? naturalTakesFingerprint (kit, piece, prepared.variantIndex, natural->stemChannels,
                                             natural->channelKinds, takes, rate)
                  : 0;
    const auto cacheKey = naturalCacheKey (piece, prepared.variantIndex);
    std::optional<drums::MeasureCache::Natural> cached;
    if (takesPrint != 0)
    {
        // The record is copied under the lock, so the checks and the build below work on their own
        // copy while other threads may change the cache.
        const std::lock_guard lock (cache->mutex);
        if (const auto it = cache->naturals.find (cacheKey);
            it != cache->naturals.end() && it->second.fingerprint == takesPrint)
            cached = it->second;
    }
    // Only a tom has a fundamental of its own here.
    if (cached && (!std::isfinite (cached->fundamentalHz) ||
                   (piece.role != PieceRole::tom && cached->fundamentalHz != 0.0)))
        cached.reset();
    if (cached)
    {
        natural->fundamentalHz = cached->fundamentalHz;
        natural->settings = naturalSettingsFor (piece.role, natural->channelKinds, natural->fundamentalHz);
        // Kept local until the record is accepted, so a rejected one leaves natural->bank null and
        // the measuring path starts with a new bank.
        auto bank = std::make_unique<SlotBank> (natural->settings, rate);
        if (bank->settings.keepSources && cachedCellsFit (*cached, takes, *bank))
        {
            std::vector<std::vector<PreparedSlot>> slots;
            std::size_t next = 0;
            for (const auto* group : groups)
            {
                auto& list = slots.emplace_back();
                for (const auto& take : *group)
                {
                    // cachedCellsFit has shown that there is one cell per take, so next cannot run
                    // past the end.
                    const auto& cell = cached->cells[next++];
                    list.push_back (
                        bank->prepareMeasured (cell.length, cell.hasBand, levelsOf (cell), take.samples,
                                               cellSourcePicks (natural->stemChannels, take.samples)));
                }
            }
            natural->bank = std::move (bank);
            natural->bank->streamer = streamer;
            natural->bank->streamPool = streamPool;
            // A piece the pool has no state for gets no entry; the test keeps the address within
            // pieceStates.
            if (streamPool != nullptr && pieceIndex >= 0 && pieceIndex < streamPool->pieceCount)
                natural->bank->streamPoolEntry = &streamPool->pieceStates[(std::size_t)pieceIndex];
            natural->bank->sincChooser = chooser;
            natural->bank->prepareFromSlots (slots);
            return natural;
        }
        natural->fundamentalHz = 0.0; // measured afresh below
    }

    // A tom's band follows its fundamental, so it is found before the cells are measured; its
    // failure is thrown after those of the cells, as when the cells came first.
    std::exception_ptr fundamentalFailure;
    if (natural->analysedAtLoad && piece.role == PieceRole::tom)
    {
        try
        {
            natural->fundamentalHz = tomFundamental (prepared, piece);
        }
        catch (...)
        {
            fundamentalFailure = std::current_exception();
        }
    }
    if (fundamentalFailure)
    {
        // The cells are still made, though their results are dropped, so that a take that fails to
        // decode is reported ahead of the fundamental's failure.
        LoadWorkers::run (workers, (int)takes.size(),
                          [&] (int t) { (void)Cell::make (natural->stemChannels, *takes[(std::size_t)t]); });
        std::rethrow_exception (fundamentalFailure);
    }

    // Must follow the search for the fundamental, as the band edges and the dropped channels
    // depend on it and the bank is constructed from these settings.
    natural->settings = naturalSettingsFor (piece.role, natural->channelKinds, natural->fundamentalHz);
    natural->bank = std::make_unique<SlotBank> (natural->settings, rate);
    natural->bank->streamer = streamer;
    natural->bank->streamPool = streamPool;
    if (streamPool != nullptr && pieceIndex >= 0 && pieceIndex < streamPool->pieceCount)
        natural->bank->streamPoolEntry = &streamPool->pieceStates[(std::size_t)pieceIndex];
    natural->bank->sincChooser = chooser;

    if (natural->analysedAtLoad)
    {
        // One job per take: its cell is rendered, measured and dropped, in a scratch leased from the
        // process's pool, so only as many cells as its memory budget allows are held at once.
        std::vector<PreparedSlot> made (takes.size());
        const auto& bank = *natural->bank;
        // Each job writes only made[t], so the jobs need no lock and may finish in any order. What
        // they share is read only: the takes, the stem channels and the bank through a const
        // reference.
        LoadWorkers::run (workers, (int)takes.size(),
                          [&] (int t)
                          {
                              const auto& take = *takes[(std::size_t)t];
                              auto scratch = CellScratchPool::shared().acquire (CellScratchPool::cellBytes (
                                  cellFrames (take), natural->stemChannels.size()));
                              makeCell (*scratch, natural->stemChannels, take);
                              made[(std::size_t)t] = bank.prepareScratchCell (*scratch);
                          });
        std::vector<std::vector<PreparedSlot>> slots;
        std::size_t next = 0;
        for (const auto* group : groups)
        {
            auto& list = slots.emplace_back();
            // Deals the flat results back into their groups; next runs on across groups and ends
            // at takes.size().
            for (std::size_t k = 0; k < group->size(); ++k)
                list.push_back (std::move (made[next++]));
        }
        natural->bank->prepareFromSlots (slots);
        // A takesPrint other than 0 implies that cache is not null, since it is computed only for
        // a cacheable piece.
        if (takesPrint != 0 && natural->bank->settings.keepSources)
        {
            drums::MeasureCache::Natural record;
            record.fingerprint = takesPrint;
            record.fundamentalHz = natural->fundamentalHz;
            // The bank's slots are read in group order, the order in which cachedCellsFit and the
            // cached path pair cells with takes.
            for (const auto& list : natural->bank->prepared)
                for (const auto& slot : list)
                    record.cells.push_back (cacheCellOf (*slot));
            // The record is finished before the lock is taken, so the lock covers only the store
            // and the dirty flag. An older record under the same key is replaced.
            const std::lock_guard lock (cache->mutex);
            cache->naturals[cacheKey] = std::move (record);
            cache->dirty = true;
        }
    }
    else
    {
        std::vector<std::vector<StoredCell>> stored;
        std::size_t next = 0;
        for (const auto* group : groups)
        {
            auto& list = stored.emplace_back();
            for (const auto& take : *group)
            {
                StoredCell record;
                // With fewer stored cells than takes, the remaining takes keep default levels.
                // next advances either way, so a cell is never paired with another take's
                // position.
                if (next < facts->cells.size())
                    record.levels = facts->cells[next];
                ++next;
                record.sources = take.samples;
                record.sourcePicks = cellSourcePicks (natural->stemChannels, take.samples);
                list.push_back (std::move (record));
            }
        }
        natural->bank->prepareFromFacts (stored);
    }
    return natural;
}
} // namespace halvek::sampler
