// The hit log: draining the playing engine's hit ring on the message thread and naming each hit's
// piece and sample through the playing kit's record.
#include "grooves/surface/KitSurface.h"

#include "host/kits/LoadedKit.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// The first file of the take the hit played, as a name (no folder, no extension); empty when
// the record does not lead to one.
std::string sampleNameOf (const sampler::Piece& piece, int variant, const sampler::HitRecord& e)
{
    // Each index in the record is checked against its own level before it is used, because the hit
    // and the kit record come from different places. The first index out of range ends the search
    // with an empty name.
    if (variant < 0 || variant >= (int) piece.variants.size())
        return {};
    const auto& articulations = piece.variants[(std::size_t) variant].articulations;
    if (e.articulation < 0 || e.articulation >= (int) articulations.size())
        return {};
    const auto& alterations = articulations[(std::size_t) e.articulation].alterations;
    // A negative alteration falls back to the first one, while a negative articulation, layer or
    // take gives no name.
    const auto alteration = e.alteration < 0 ? 0 : e.alteration;
    if (alteration >= (int) alterations.size())
        return {};
    const auto& layers = alterations[(std::size_t) alteration].layers;
    if (e.layer < 0 || e.layer >= (int) layers.size())
        return {};
    const auto& robins = layers[(std::size_t) e.layer].robins;
    if (e.take < 0 || e.take >= (int) robins.size())
        return {};
    // Empty file names in a take are skipped, so with files "" and "snare/hit3.wav" the name is
    // "hit3".
    for (const auto& file : robins[(std::size_t) e.take].files)
        if (! file.empty())
            return juce::File::createFileWithoutCheckingPath (juce::String (file))
                .getFileNameWithoutExtension()
                .toStdString();
    return {};
}
} // namespace

// Empties the engine's hit ring into the hits list. This is the reading side of the ring: it
// advances hitLogRead and leaves hitLogWrite to the engine.
void KitSurface::collectHits()
{
    auto* kit = playingKit();
    if (kit == nullptr || kit->engine == nullptr)
        return;
    auto& engine = *kit->engine;
    const auto capacity = (std::uint32_t) sampler::Engine::hitLogSize;
    for (;;)
    {
        const auto read = engine.hitLogRead.load (std::memory_order_relaxed);
        // The acquire load pairs with the writer's publication of an entry, so a slot is read only
        // after its contents are visible here. Equal counters mean the ring is empty.
        if (read == engine.hitLogWrite.load (std::memory_order_acquire))
            return;
        // The entry is copied out before the read counter moves, because the slot may be reused
        // after that. The counters run on and the modulo picks the slot: with a capacity of 8,
        // read 10 means slot 2.
        const auto event = engine.hitLog[read % capacity];
        engine.hitLogRead.store (read + 1, std::memory_order_release);

        const auto& pieces = kit->kit.pieces;
        // The hit has already been taken from the ring, so one with an unknown piece is passed
        // over and cannot hold up those behind it.
        if (event.piece < 0 || event.piece >= (int) pieces.size())
            continue;
        const auto& variants = variantIndices();
        // With -1 the hit is still logged under its piece name, and sampleNameOf returns an empty
        // sample name.
        const int variant = event.piece < (int) variants.size() ? variants[(std::size_t) event.piece] : -1;
        const auto& piece = pieces[(std::size_t) event.piece];
        hits.push_back ({event, piece.name, sampleNameOf (piece, variant, event)});
        // The list keeps the newest maxHits entries. The oldest one goes and hitsDropped counts
        // it, so a reader can tell how far the list has moved on.
        if (hits.size() > maxHits)
        {
            hits.pop_front();
            ++hitsDropped;
        }
    }
}
} // namespace halvek::drums

namespace halvek::drums
{
// Plays a trigger of the current kit by its id. It returns false if there is no kit, the id is
// unknown or the engine does not accept the command.
bool KitSurface::auditionTrigger (const std::string& triggerId, int velocity)
{
    auto* kit = playingKit();
    if (kit == nullptr || kit->kit.triggers.empty())
        return false;
    const auto& triggers = kit->kit.triggers;
    const auto found = std::find_if (triggers.begin(), triggers.end(),
                                     [&] (const auto& trigger) { return trigger.id == triggerId; });
    if (found == triggers.end())
        return false;
    int index = (int) (found - triggers.begin());
    // The callback may send the hit to another trigger's index. The note reported below still
    // belongs to the trigger that was asked for.
    if (soundingTrigger)
        index = soundingTrigger (index);
    // Velocity is held to 1 to 127, so 0 becomes 1 and 200 becomes 127.
    if (! kit->engine->pushTriggerCommand (index, std::clamp (velocity, 1, 127), true))
        return false;
    // Reached only once the engine has accepted the hit. The first row with this trigger decides
    // the note, and a negative note1 means there is none to report.
    if (notePlayed)
        for (const auto& row : pieceRows())
            if (row.triggerId == triggerId)
            {
                if (row.note1 >= 0)
                    notePlayed (row.note1);
                break;
            }
    return true;
}
} // namespace halvek::drums
