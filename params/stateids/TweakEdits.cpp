// Tweak writes of the state ids.
#include "params/stateids/TweakEdits.h"

#include "params/stateids/TweakReads.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// Writes trims, curves and stem settings by copying the tweak set, changing the copy and handing
// it to apply. Values are clamped on the way in, so the stored maps keep to the limits. Each write
// also deals with older or shared keys, because the reads fall back to them when an entry under
// the newer id is absent.
CurveSetting clamped (CurveSetting curve)
{
    return { std::clamp (curve.value, -curveLimit, curveLimit), curve.enabled };
}

bool inKit (const sampler::KitDescription& kit, int pieceIndex, int stemIndex)
{
    return pieceIndex >= 0 && static_cast<std::size_t> (pieceIndex) < kit.pieces.size() && stemIndex >= 0
           && static_cast<std::size_t> (stemIndex) < kit.pieces[static_cast<std::size_t> (pieceIndex)].stems.size();
}
} // namespace

void setTrim (TweakStore& tweaks, const sampler::Trigger& trigger, float db)
{
    // The slot entry must go even for a zero trim: storedTrim would otherwise find no entry under
    // the id and bring the old value back.
    auto edited = tweaks.tweakSet();
    edited.trims.erase ("@" + std::to_string (trigger.slot));

    // Clamped before the zero test; 20 dB is stored as 12, and 0 dB needs no entry because a
    // missing one reads as 0.
    db = std::clamp (db, -trimLimitDb, trimLimitDb);
    if (db != 0.0f)
        edited.trims[trigger.id] = db;
    else
        edited.trims.erase (trigger.id);

    tweaks.apply (edited, "Articulation trim");
}

void setCurve (TweakStore& tweaks, const sampler::KitDescription& kit, int pieceIndex, CurveSetting curve)
{
    if (pieceIndex < 0 || static_cast<std::size_t> (pieceIndex) >= kit.pieces.size())
        return;

    auto edited = tweaks.tweakSet();
    // A default curve is stored too, not erased, since pieceCurve would then fall back to the
    // group's entry.
    edited.curves[kit.pieces[static_cast<std::size_t> (pieceIndex)].id] = clamped (curve);
    tweaks.apply (edited, "Velocity curve");
}

void setKeyCurve (TweakStore& tweaks, const sampler::KitDescription* kit, const std::string& key, CurveSetting curve)
{
    auto edited = tweaks.tweakSet();
    edited.curves.erase (key);

    // Each piece gets its own entry because pieceCurve looks there first; an older entry under a
    // piece id would hide a value kept only under the group key.
    bool anyPiece = false;
    if (kit != nullptr)
        for (const auto& piece : kit->pieces)
            if (piece.velocityCurve == key)
            {
                edited.curves[piece.id] = clamped (curve);
                anyPiece = true;
            }

    if (! anyPiece)
        edited.curves[key] = clamped (curve);

    tweaks.apply (edited, "Velocity curve");
}

void setStem (TweakStore& tweaks, const sampler::KitDescription& kit, int pieceIndex, int stemIndex, float volumeDb,
              bool invert, const juce::String& undoLabel, float delayMs)
{
    // Without this check stemKey would return an empty key and the values would be stored under
    // it.
    if (! inKit (kit, pieceIndex, stemIndex))
        return;

    const auto key = stemKey (kit, pieceIndex, stemIndex);
    float storedVolume = volumeDb;

    if (const auto& levels = tweaks.stemLevelHooks(); levels.write)
    {
        const auto current = stemState (kit, pieceIndex, stemIndex, tweaks.tweakSet(), levels);
        if (volumeDb != current.volumeDb)
            levels.write (key, std::clamp (volumeDb, stemLevelMinDb, stemLevelMaxDb), undoLabel);
        // The level now lives with the hooks, so the tweak entry keeps a neutral 0 dB; if polarity
        // and delay are unchanged there is nothing left to apply.
        storedVolume = 0.0f;
        if (invert == current.invert && delayMs == current.delayMs)
            return;
    }

    auto edited = tweaks.tweakSet();
    // Dropped because stemState falls back to it once the stem's own entry is erased below.
    if (const auto shared = sharedStemKey (kit, pieceIndex, stemIndex); ! shared.empty())
        edited.stems.erase (shared);

    const StemTweak stem { std::clamp (storedVolume, stemLevelMinDb, stemLevelMaxDb), invert,
                           std::clamp (delayMs, 0.0f, stemDelayMaxMs) };
    if (stem == StemTweak {})
        edited.stems.erase (key);
    else
        edited.stems[key] = stem;

    tweaks.apply (edited, undoLabel);
}
} // namespace halvek::drums
