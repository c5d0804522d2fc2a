// Turning one variant of a kit piece into a prepared piece: the take tree with per-stem samples,
// speeds and shared interpolation tables; then measurement, reports and natural-pitch data.
#include "sampler/engine/DrumBuilding.h"

#include "kit/reader/SamplePath.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/LoadWorkers.h"
#include "sampler/engine/Measurement.h"
#include "sampler/engine/NaturalDrum.h"

#include <cmath>
#include <map>

namespace halvek::sampler
{
// buildPiece asks this only for takes whose samples are already loaded, since applyBandEnergies
// works on a take at once.
bool hasBandProfile (const Piece& piece)
{
    return piece.role == PieceRole::hihat || piece.role == PieceRole::ride || piece.role == PieceRole::cymbal;
}

// The result follows the variant index for index: an articulation, alteration or layer gets its
// entry even when it holds nothing. buildPiece depends on this when it looks up samples[a][b] with
// the variant's own indexes, so skipping an empty level here would pair takes with the wrong
// articulation.
std::vector<PreparedPiece::SourceArticulation> gatherTakeSources (SamplePool& pool, const KitDescription& kit,
                                                                  const Piece::Variant& variant, bool deferTakeLoads)
{
    std::vector<PreparedPiece::SourceArticulation> sources;
    for (const auto& articulation : variant.articulations)
    {
        auto& sourceArticulation = sources.emplace_back();
        for (const auto& alteration : articulation.alterations)
        {
            auto& sourceAlteration = sourceArticulation.emplace_back();
            for (const auto& layer : alteration.layers)
            {
                auto& sourceLayer = sourceAlteration.emplace_back();
                sourceLayer.low = layer.low;
                sourceLayer.high = layer.high;
                sourceLayer.pitch = layer.pitch;
                for (const auto& robin : layer.robins)
                {
                    PreparedPiece::SourceTake take;
                    // Decibels to a linear factor: a trim of 0 gives 1, and -6 gives 10^-0.3,
                    // about 0.501.
                    take.gain = std::pow (10.0f, robin.trimDb / 20.0f);
                    take.generated = robin.generated.is_null() ? 0 : 1;
                    take.pitchCents = robin.pitch;
                    take.skip = robin.skip ? 1 : 0;
                    for (const auto& name : robin.files)
                    {
                        std::shared_ptr<SampleData> sample;
                        // An unnamed file keeps its place as a null sample, as does one that
                        // throws below. The position in files is the stem, so leaving an entry out
                        // would shift the later stems onto wrong microphones.
                        if (! name.empty())
                        {
                            const auto path = resolveSamplePath (kit, name);
                            try
                            {
                                sample = deferTakeLoads ? pool.entryFor (path) : pool.get (path);
                            }
                            catch (const std::exception& e)
                            {
                                if (deferTakeLoads)
                                    pool.recordFailure (path, e.what());
                                sample.reset();
                            }
                        }
                        take.files.push_back (std::move (sample));
                    }
                    sourceLayer.takes.push_back (std::move (take));
                }
            }
        }
    }
    return sources;
}

// Works in two passes: the shared samples are gathered into prepared->samples, then the playable
// tree is built beside them with plain pointers into that storage. The samples must therefore stay
// unchanged for as long as the tree is in use. Moving the unique_ptr that is returned is harmless,
// as the piece itself keeps its address.
std::unique_ptr<PreparedPiece> Engine::buildPiece (SamplePool& pool, const KitDescription& kit, int pieceIndex,
                                                   int variantIndex, const Piece::Variant& variant, double sampleRate,
                                                   int halfWidth, bool deferTakeLoads)
{
    const auto& piece = kit.pieces[(std::size_t) pieceIndex];
    auto prepared = std::make_unique<PreparedPiece>();
    prepared->pieceIndex = pieceIndex;
    prepared->variantIndex = variantIndex;
    prepared->samples = gatherTakeSources (pool, kit, variant, deferTakeLoads);

    // Keyed by the exact speed, so that takes of this piece playing at the same speed share one
    // table. The map holds bare pointers and ends with this call; prepared->sincTables owns the
    // tables.
    std::map<double, const SincTable*> tablesBySpeed;
    for (std::size_t a = 0; a < variant.articulations.size(); ++a)
    {
        const auto& kitArticulation = variant.articulations[a];
        auto& articulation = prepared->articulations.emplace_back();
        articulation.id = kitArticulation.id;
        for (std::size_t b = 0; b < kitArticulation.alterations.size(); ++b)
        {
            auto& alteration = articulation.alterations.emplace_back();
            alteration.id = kitArticulation.alterations[b].id;
            alteration.robinGroup = -1;
            for (const auto& sourceLayer : prepared->samples[a][b])
            {
                auto& layer = alteration.layers.emplace_back();
                layer.low = sourceLayer.low;
                layer.high = sourceLayer.high;
                for (const auto& sourceTake : sourceLayer.takes)
                {
                    auto& take = layer.takes.emplace_back();
                    take.gain = sourceTake.gain;
                    take.generated = sourceTake.generated;
                    take.skip = sourceTake.skip;
                    // Points into prepared->samples, whose vectors are complete by now; adding to
                    // them later could move the take and leave this pointer dangling.
                    take.source = &sourceTake;
                    for (const auto& file : sourceTake.files)
                    {
                        TakeSample entry;
                        if (file != nullptr)
                        {
                            entry.sample = file.get();
                            // Cents over 100 are semitones and add to the layer's pitch; the rate
                            // ratio then corrects for a file recorded at another rate. With 50
                            // cents, a layer pitch of 0.5 and a 44.1 kHz file in a 48 kHz engine,
                            // that is 2^(1/12) * 0.91875, about 0.973.
                            entry.speed = std::pow (2.0, ((double) sourceTake.pitchCents / 100.0 + (double) sourceLayer.pitch) / 12.0)
                                          * file->rate / sampleRate;
                            // The exact comparison works for the plain case: without any pitch the
                            // power is exactly 1, and equal rates keep it there, so the file needs
                            // no table.
                            if (entry.speed != 1.0)
                            {
                                // Looking up a new speed inserts a null pointer, which is what
                                // tells the next test that the table has still to be made.
                                auto& table = tablesBySpeed[entry.speed];
                                if (table == nullptr)
                                {
                                    // Above speed 1 the cutoff falls with the speed, so that
                                    // content which would pass the output's upper limit is
                                    // filtered out instead of folding back: speed 2 gives 0.485,
                                    // while speed 0.5 keeps 0.97.
                                    auto made = std::make_unique<const SincTable> (
                                        halfWidth, 0.97 * std::min (1.0, 1.0 / entry.speed), kaiserParameter);
                                    table = made.get();
                                    prepared->sincTables.push_back (std::move (made));
                                }
                                entry.table = table;
                            }
                        }
                        take.samples.push_back (entry);
                    }
                    // A deferred take has nothing decoded to measure, so it gets a flag at 0
                    // instead of band energies. The flag sits behind a pointer because an atomic
                    // cannot be moved, and takes move when their vector grows.
                    if (deferTakeLoads)
                        take.ready = std::make_unique<std::atomic<std::uint8_t>> (0);
                    else if (hasBandProfile (piece))
                        applyBandEnergies (take, piece);
                    take.loadIndex = -1;
                }
            }
        }
    }
    return prepared;
}

// Each stage needs the one before it: the tree, the pitch measurement, the takes still unread,
// then the natural piece. Pieces leave early where a stage does not concern them: under natural
// pitch a hi-hat returns straight after the tree, while a trig or user piece is measured but goes
// no further than the buildNatural test.
std::unique_ptr<PreparedPiece> Engine::prepare (int pieceIndex, int variantIndex, bool deferTakeLoads,
                                                LoadWorkers* workers) const
{
    const auto& piece = kit->pieces[(std::size_t) pieceIndex];
    const auto& variant = piece.variants[(std::size_t) variantIndex];
    auto prepared = buildPiece (*pool, *kit, pieceIndex, variantIndex, variant, settings.sampleRate, 16, deferTakeLoads);

    const auto role = piece.role;
    const bool drum = role == PieceRole::kick || role == PieceRole::snare || role == PieceRole::tom;
    if (settings.naturalPitch)
    {
        if (! drum && role != PieceRole::trig && role != PieceRole::user)
            return prepared;
        // A file of the measured take that fails to load leaves the piece unmeasured rather than
        // failing the whole kit; the pool keeps the failure text.
        try
        {
            measurePiece (*prepared, piece);
        }
        catch (const std::exception&)
        {
            // Clears whatever a measurement that broke off may have left, so that 0 stands for
            // unmeasured.
            prepared->fundamentalHz = 0.0;
        }
    }
    if (! settings.buildNatural || ! drum)
        return prepared;

    const auto report = analysisReport (*kit, pieceIndex, *prepared);
    // noAnalysisText keeps the message quiet but does not stop the work: the deferred branch
    // further down tests only for an empty report, so such a piece still has its takes measured.
    if (! report.empty() && report != noAnalysisText)
    {
        auto message = piece.id + " (" + variant.id + ") is measured as it loads: " + report;
        int listed = 0;
        for (const auto& [path, text] : pool->failures())
        {
            if (listed++ == 3)
                break;
            message += "\n  " + path + ": " + text;
        }
        // Pieces prepare on several workers at once and share this list; the text is put together
        // before the lock is taken.
        const std::lock_guard lock (reportMutex);
        reports.push_back (std::move (message));
    }

    if (deferTakeLoads && ! report.empty())
    {
        // The jobs use these pointers and this local vector by reference, so the take tree must
        // not grow and the vector must live until the run has ended. Bit 0 of ready marks a take
        // that needs no further reading.
        std::vector<PreparedPiece::Take*> unread;
        prepared->forEachTake ([&] (PreparedPiece::Take& take) {
            if (take.ready != nullptr && (take.ready->load() & 1) == 0)
                unread.push_back (&take);
        });
        // Each take is its own job: the pool loads a file once whichever worker asks first.
        LoadWorkers::run (workers, (int) unread.size(), [&] (int t) {
            // A take whose file fails to load stays unready (the kit thread tries it again and
            // the pool keeps the failure text) instead of failing the whole kit.
            try
            {
                measureTake (*pool, *unread[(std::size_t) t], piece);
            }
            catch (const std::exception&)
            {
            }
        });
    }

    attachNaturalPiece (*prepared, pieceIndex, workers);
    return prepared;
}

void Engine::attachNaturalPiece (PreparedPiece& prepared, int pieceIndex, LoadWorkers* workers) const
{
    // The chooser holds a bare pointer to the engine and must not be called after the engine is
    // gone.
    const auto chooser = [this] (double ratio) { return chooseTable (ratio); };
    // The wait comes before streamer.get() and streamPool.get() because another worker assigns
    // those two pointers. The latch opens once and stays open, so later calls pass straight
    // through.
    streamingMade.wait(); // during construction the streamer and the pool are made beside the pieces
    auto natural =
        NaturalPiece::build (*kit, pieceIndex, prepared, streamer.get(), chooser, settings.sampleRate,
                             streamPool.get(), workers, pool->settings().measureCache);
    // A piece of more than 16 stem channels plays on plain voices.
    if (natural->stemChannels.size() <= (std::size_t) Slot::maxChannels)
        prepared.natural = std::move (natural);
}
} // namespace halvek::sampler
