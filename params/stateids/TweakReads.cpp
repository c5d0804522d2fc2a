// Reads of the kit tweaks.
#include "params/stateids/TweakReads.h"

namespace halvek::drums
{
namespace
{
// Looks up tweak values for a kit, going from the most specific key to the older or shared one and
// then to a default. Indices are checked by the small helpers, which answer null, so the public
// reads return defaults or empty keys for positions outside the kit. The key builders here are
// also what the writes use, so reading and writing must keep the same key format.
const sampler::Piece* pieceAt (const sampler::KitDescription& kit, int index)
{
    if (index < 0 || static_cast<std::size_t> (index) >= kit.pieces.size())
        return nullptr;
    return &kit.pieces[static_cast<std::size_t> (index)];
}

const sampler::Piece::Stem* stemAt (const sampler::KitDescription& kit, int pieceIndex, int stemIndex)
{
    const auto* piece = pieceAt (kit, pieceIndex);
    if (piece == nullptr || stemIndex < 0 || static_cast<std::size_t> (stemIndex) >= piece->stems.size())
        return nullptr;
    return &piece->stems[static_cast<std::size_t> (stemIndex)];
}

// Null for a stem whose bus index is negative or past the kit's buses, so such a stem has no
// shared key.
const std::string* busIdOf (const sampler::KitDescription& kit, const sampler::Piece::Stem& stem)
{
    if (stem.bus < 0 || static_cast<std::size_t> (stem.bus) >= kit.buses.size())
        return nullptr;
    return &kit.buses[static_cast<std::size_t> (stem.bus)].id;
}
} // namespace

float storedTrim (const TweakSet& tweaks, const sampler::Trigger& trigger)
{
    if (const auto found = tweaks.trims.find (trigger.id); found != tweaks.trims.end())
        return found->second;
    if (const auto found = tweaks.trims.find ("@" + std::to_string (trigger.slot)); found != tweaks.trims.end())
        return found->second;
    return 0.0f;
}

CurveSetting pieceCurve (const sampler::KitDescription& kit, int pieceIndex, const TweakSet& tweaks)
{
    const auto* piece = pieceAt (kit, pieceIndex);
    if (piece == nullptr)
        return {};
    // An entry under the piece's id wins even when its curve is switched off; the group's entry is
    // then not consulted.
    if (const auto found = tweaks.curves.find (piece->id); found != tweaks.curves.end())
        return found->second;
    if (const auto found = tweaks.curves.find (piece->velocityCurve); found != tweaks.curves.end())
        return found->second;
    return {};
}

std::string stemKey (const sampler::KitDescription& kit, int pieceIndex, int stemIndex)
{
    const auto* stem = stemAt (kit, pieceIndex, stemIndex);
    if (stem == nullptr)
        return {};
    return kit.pieces[static_cast<std::size_t> (pieceIndex)].id + "." + stem->id;
}

std::string sharedStemKey (const sampler::KitDescription& kit, int pieceIndex, int stemIndex)
{
    const auto* stem = stemAt (kit, pieceIndex, stemIndex);
    if (stem == nullptr)
        return {};

    // Only these two bus ids ever had shared entries, so other stems must not pick one up.
    const auto* busId = busIdOf (kit, *stem);
    if (busId == nullptr || (*busId != "room" && *busId != "oh"))
        return {};

    // The shared key names a bus, not a stem, so just one stem per bus may claim it. If stems 0
    // and 1 of piece 2 both go to "room", stem 0 gets "@2.room" and stem 1 gets an empty key.
    const auto& stems = kit.pieces[static_cast<std::size_t> (pieceIndex)].stems;
    for (int earlier = 0; earlier < stemIndex; ++earlier)
        if (stems[static_cast<std::size_t> (earlier)].bus == stem->bus)
            return {};

    return "@" + std::to_string (pieceIndex) + "." + *busId;
}

StemTweak stemState (const sampler::KitDescription& kit, int pieceIndex, int stemIndex, const TweakSet& tweaks,
                     const StemLevelHooks& levels)
{
    // An empty key means the indices are outside the kit; leaving here keeps the level hook from
    // being asked about it.
    const auto key = stemKey (kit, pieceIndex, stemIndex);
    if (key.empty())
        return {};

    StemTweak state;
    // An entry is taken whole: when the stem has its own, no field is filled in from the shared
    // one.
    if (const auto found = tweaks.stems.find (key); found != tweaks.stems.end())
        state = found->second;
    else if (const auto shared = sharedStemKey (kit, pieceIndex, stemIndex); ! shared.empty())
        if (const auto sharedFound = tweaks.stems.find (shared); sharedFound != tweaks.stems.end())
            state = sharedFound->second;

    // The hook's level replaces the tweak's even when it has none: a stored -6 dB with inverted
    // polarity then reads as 0 dB, still inverted.
    if (levels.read)
        state.volumeDb = levels.read (key).value_or (0.0f);

    return state;
}
} // namespace halvek::drums
