// The natural piece build: stem channels, groups, stored or measured analysis, settings, bank.
#include "sampler/engine/NaturalDrum.h"

#include "sampler/engine/CellScratch.h"
#include "sampler/engine/LoadWorkers.h"
#include "sampler/engine/Measurement.h"
#include "sampler/engine/NaturalSignal.h"
#include "sampler/engine/StreamPool.h"

#include <cstring>
#include <exception>

namespace halvek::sampler
{
namespace
{
struct Fnv
{
    std::uint64_t h = 0xf15eee8fda36b811ull;

    void bytes (const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*> (data);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 0x100000001b3ull;
    }

    // Little-endian on every platform this builds for.
    template <typename T> void value (T v) { bytes (&v, sizeof (v)); }
};

const std::string* busIdOf (const KitDescription& kit, const Piece::Stem& stem)
{
    if (stem.bus < 0 || (std::size_t)stem.bus >= kit.buses.size())
        return nullptr;
    return &kit.buses[(std::size_t)stem.bus].id;
}
} // namespace

NaturalPiece::~NaturalPiece()
{
    bank.reset(); // before the members its slots may refer to
}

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
        s.dropWithoutPitch.push_back (kind != ChannelKind::close && fundamentalHz <= 0.0 ? 1 : 0);
    }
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
    s.bandLowHz = fundamentalHz > 0.0 ? (float)(0.75 * fundamentalHz) : 0.0f;
    s.bandHighHz = fundamentalHz > 0.0 ? (float)(1.45 * fundamentalHz) : 0.0f;
    s.storageFormat = 1;
    s.keepSources = true;
    s.lengthFloorDb = 90.0f;
    return s;
}

std::uint64_t naturalFingerprint (const KitDescription& kit, const Piece& piece, int variantIndex)
{
    Fnv f;
    f.value ((std::int32_t)piece.role);
    for (const auto& stem : piece.stems)
    {
        if (const auto* id = busIdOf (kit, stem))
            f.bytes (id->data(), id->size());
        f.value ((std::uint8_t) (stem.stereo ? 1 : 0));
        f.value ((std::int32_t) (stem.fadeGroup != 0 ? 1 : 0));
    }
    if (variantIndex < 0 || (std::size_t)variantIndex >= piece.variants.size())
        return f.h;
    for (const auto& articulation : piece.variants[(std::size_t)variantIndex].articulations)
        for (const auto& alteration : articulation.alterations)
            for (const auto& layer : alteration.layers)
            {
                f.value ((std::uint64_t)layer.robins.size());
                f.value (layer.pitch);
                for (const auto& robin : layer.robins)
                {
                    f.value (robin.pitch);
                    for (const auto& name : robin.files)
                    {
                        f.bytes (name.data(), name.size());
                        f.value ((std::uint8_t)0x7c);
                    }
                }
            }
    return f.h;
}

const PieceFacts* findNaturalFacts (const KitDescription& kit, const Piece& piece, int variantIndex)
{
    if (kit.natural == nullptr)
        return nullptr;
    const bool inList = variantIndex >= 0 && (std::size_t)variantIndex < piece.variants.size();
    const auto key =
        piece.id + "/" + (inList ? piece.variants[(std::size_t)variantIndex].id : std::string ("-"));
    const auto it = kit.natural->find (key);
    if (it == kit.natural->end() || !inList)
        return nullptr;
    return it->second.fingerprint == naturalFingerprint (kit, piece, variantIndex) ? &it->second : nullptr;
}

double tomFundamental (const PreparedPiece& prepared, const Piece& piece)
{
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
            const auto& layer = alteration.layers[alteration.layers.size() / 2];
            if (layer.takes.empty())
                continue;
            const auto& take = layer.takes.front();
            const SampleData* sample =
                stemIndex < take.samples.size() ? take.samples[stemIndex].sample : nullptr;
            for (std::size_t k = 0; sample == nullptr && k < take.samples.size(); ++k)
                sample = take.samples[k].sample;
            if (sample == nullptr)
                continue;
            const auto decoded = SampleData::decodeFrames (*sample, sample->frames);
            if (decoded.empty())
                return 0.0;
            return scanFundamental (decoded.front().data(), (std::uint32_t)decoded.front().size(),
                                    sample->rate);
        }
    return 0.0;
}

std::shared_ptr<NaturalPiece> NaturalPiece::build (const KitDescription& kit, int pieceIndex,
                                                   const PreparedPiece& prepared, Streamer* streamer,
                                                   const SincChooser& chooser, double rate,
                                                   StreamPool* streamPool, LoadWorkers* workers)
{
    const auto& piece = kit.pieces[(std::size_t)pieceIndex];
    auto natural = std::make_shared<NaturalPiece>();
    for (std::size_t s = 0; s < piece.stems.size(); ++s)
    {
        const auto kind = stemChannelKind (kit, piece.stems[s]);
        for (int c = 0; c < (piece.stems[s].stereo ? 2 : 1); ++c)
        {
            natural->stemChannels.emplace_back ((std::int32_t)s, c);
            natural->channelKinds.push_back (kind);
        }
    }

    std::vector<const std::vector<PreparedPiece::Take>*> groups;
    for (const auto& articulation : prepared.articulations)
    {
        auto& byAlteration = natural->groupIndex.emplace_back();
        for (const auto& alteration : articulation.alterations)
        {
            auto& byLayer = byAlteration.emplace_back();
            for (const auto& layer : alteration.layers)
            {
                byLayer.push_back ((std::int32_t)groups.size());
                groups.push_back (&layer.takes);
            }
        }
    }

    const PieceFacts* facts = nullptr;
    if (!analysisReport (kit, pieceIndex, prepared).empty())
        natural->analysedAtLoad = true;
    else
    {
        facts = findNaturalFacts (kit, piece, prepared.variantIndex);
        natural->analysedAtLoad = facts == nullptr;
        if (facts != nullptr)
            natural->fundamentalHz = facts->reference;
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
    std::vector<const PreparedPiece::Take*> takes;
    if (natural->analysedAtLoad)
        for (const auto* group : groups)
            for (const auto& take : *group)
                takes.push_back (&take);
    if (fundamentalFailure)
    {
        LoadWorkers::run (workers, (int)takes.size(),
                          [&] (int t) { (void)Cell::make (natural->stemChannels, *takes[(std::size_t)t]); });
        std::rethrow_exception (fundamentalFailure);
    }

    natural->settings = naturalSettingsFor (piece.role, natural->channelKinds, natural->fundamentalHz);
    natural->bank = std::make_unique<SlotBank> (natural->settings, rate);
    natural->bank->streamer = streamer;
    natural->bank->streamPool = streamPool;
    if (streamPool != nullptr && pieceIndex >= 0 && pieceIndex < streamPool->pieceCount)
        natural->bank->streamPoolEntry = &streamPool->pieceStates[(std::size_t)pieceIndex];
    natural->bank->sincChooser = chooser;

    if (natural->analysedAtLoad)
    {
        // One job per take: its cell is rendered, measured and dropped, so only the cells being
        // worked on are held at once, each in its thread's scratch.
        std::vector<PreparedSlot> made (takes.size());
        const auto& bank = *natural->bank;
        LoadWorkers::run (workers, (int)takes.size(),
                          [&] (int t)
                          {
                              auto& scratch = CellScratch::forThisThread();
                              makeCell (scratch, natural->stemChannels, *takes[(std::size_t)t]);
                              made[(std::size_t)t] = bank.prepareCell (scratch.cell, scratch);
                              scratch.cell.sources.clear(); // no pointer into the kit outlives the job
                          });
        // The building thread may live on past the build (a kit host's loader); its scratch does not.
        CellScratch::forThisThread() = CellScratch{};
        std::vector<std::vector<PreparedSlot>> slots;
        std::size_t next = 0;
        for (const auto* group : groups)
        {
            auto& list = slots.emplace_back();
            for (std::size_t k = 0; k < group->size(); ++k)
                list.push_back (std::move (made[next++]));
        }
        natural->bank->prepareFromSlots (slots);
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
