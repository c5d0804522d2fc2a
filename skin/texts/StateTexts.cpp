// The kit surface's state as the skin's texts and expressions read it.
#include "skin/texts/StateTexts.h"

#include "grooves/surface/TriggerRows.h"
#include "host/kits/KitHost.h"
#include "mixer/inserts/InsertHost.h"
#include "params/stateids/Rounding.h"
#include "skin/texts/MenuTexts.h"
#include "skin/texts/ParameterDisplay.h"

#include <cstdlib>

namespace halvek::drums::skin
{
namespace
{
bool endsWith (std::string_view text, std::string_view end)
{
    // The size test comes first: without it the subtraction would wrap around for a text shorter
    // than the ending, and substr would throw.
    return text.size() >= end.size() && text.substr (text.size() - end.size()) == end;
}

std::string boolText (bool on)
{
    return on ? "1" : "0";
}

std::string insertBypassText (const KitSurface& surface, std::string_view key)
{
    // A key that does not parse and a slot without an insert both read "0", the same as an insert
    // that is not bypassed.
    const auto parsed = parseInsertParameterId (key, insertIdPrefix, true);
    if (!parsed)
        return "0";
    const auto type = surface.insertTypeAt (parsed->channel, parsed->slot);
    if (type.empty() || type == "empty")
        return "0";
    return boolText (surface.insertParameterValue (key) > 0.5f);
}

// Answers the ".type" and ".state" keys; none for other keys.
std::optional<std::string> insertKindText (const KitSurface& surface, std::string_view key)
{
    for (const std::string_view suffix : {".type", ".state"})
    {
        // The length test skips a key that is nothing but the suffix, so the stem below is never
        // empty.
        if (key.size() <= suffix.size() || !endsWith (key, suffix))
            continue;
        const auto stem = std::string (key.substr (0, key.size() - suffix.size()));
        // The key names a slot and no parameter, so ".x" is appended to give the parser an id of
        // full length. A stem that still fails gives an empty text and not none, which keeps
        // stateText from looking for a variable of that name.
        const auto parsed = parseInsertParameterId (stem + ".x", insertIdPrefix, true);
        if (!parsed)
            return std::string();
        const auto type = surface.insertTypeAt (parsed->channel, parsed->slot);
        // The bypass value is read from the same stem: for a key ending in ".state" the parameter
        // asked for is the stem plus ".bypass". An empty type is returned as it is, without
        // ":off".
        if (suffix == ".state" && !type.empty() && surface.insertParameterValue (stem + ".bypass") > 0.5f)
            return type + ":off";
        return type;
    }
    return std::nullopt;
}

const LoadedKit* playingKit (const KitSurface& surface)
{
    // Null when no kit host is attached or the host has no current kit. Callers here test the
    // pointer before they use it.
    const auto* host = surface.kitHostAttached();
    return host != nullptr ? host->current() : nullptr;
}

// "map:<trigger>.<slot>": the slot's note as a notes menu shows it ("-1" for none), or "" when the
// playing kit has no such trigger, so that a skin can hide the notes of a trigger a kit lacks.
std::string mappedNoteText (const KitSurface& surface, std::string_view key)
{
    const auto* kit = playingKit (surface);
    // The last '.' separates the slot, so a trigger id may itself contain points. A point before
    // index 4 would lie inside "map:" and make the length point - 4 wrap around. For "map:kick.0"
    // the point is at 8 and the trigger is the 4 characters from index 4, "kick".
    const auto point = key.rfind ('.');
    if (kit == nullptr || point == std::string_view::npos || point < 4)
        return {};
    const auto trigger = key.substr (4, point - 4);
    const auto& triggers = kit->kit.triggers;
    if (std::none_of (triggers.begin(), triggers.end(), [&] (const auto& t) { return t.id == trigger; }))
        return {};
    // The note is asked for with the whole key, prefix and slot included; the trigger cut out
    // above serves only the test.
    return noteText (surface, "notes", std::string (key));
}

// "piece:<id>.type": the piece's type word ("kick" ... "user", "other"); "" for a piece the
// playing kit lacks.
std::string pieceTypeText (const KitSurface& surface, std::string_view pieceId)
{
    if (const auto* kit = playingKit (surface))
        for (const auto& piece : kit->kit.pieces)
            if (piece.id == pieceId)
                return pieceTypeWord (piece.role);
    return {};
}

// "piece:<id>.stem.<stem>": "yes" when the playing kit's piece records that microphone, else "".
std::string pieceStemText (const KitSurface& surface, std::string_view rest)
{
    const auto mark = rest.find (".stem.");
    const auto* kit = playingKit (surface);
    if (mark == std::string_view::npos || kit == nullptr)
        return {};
    // The mark ".stem." is 6 characters long: in "kick.stem.in" it starts at 4, so the piece is
    // "kick" and the stem id starts at 10. The first piece with that id decides the answer.
    const auto pieceId = rest.substr (0, mark);
    const auto stemId = rest.substr (mark + 6);
    for (const auto& piece : kit->kit.pieces)
        if (piece.id == pieceId)
            return std::any_of (piece.stems.begin(), piece.stems.end(),
                                [&] (const auto& s) { return s.id == stemId; })
                       ? "yes"
                       : "";
    return {};
}

// The index matches the piece number that queued requests and the running job carry, which is how
// currentVariant compares them; -1 means the kit has no such piece.
int pieceIndex (const LoadedKit& kit, const std::string& pieceId)
{
    const auto& pieces = kit.kit.pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].id == pieceId)
            return (int)i;
    return -1;
}
} // namespace

std::optional<std::string> surfaceStateText (KitSurface& surface, std::string_view key)
{
    // Order matters here: bypass keys are taken first, then the slot keys ".type" and ".state".
    // Any other insert key falls through to none, and stateText then treats it as a variable name.
    if (key.starts_with (insertIdPrefix) && key.size() > 7 && endsWith (key, ".bypass"))
        return insertBypassText (surface, key);
    if (key.starts_with (insertIdPrefix))
        if (auto text = insertKindText (surface, key))
            return text;
    // The prefix takes 6 characters and ".variant" 8, so 15 is the shortest key with a piece id in
    // it. "piece:kick.variant" has 18, which leaves 4 characters from index 6: "kick".
    if (key.starts_with ("piece:") && endsWith (key, ".variant") && key.size() >= 15)
        return currentVariant (surface, std::string (key.substr (6, key.size() - 14)));
    // The same cut with the 5 characters of ".type": 11 are not part of the id, and 12 is the
    // shortest key that has one.
    if (key.starts_with ("piece:") && endsWith (key, ".type") && key.size() >= 12)
        return pieceTypeText (surface, key.substr (6, key.size() - 11));
    if (key.starts_with ("piece:") && key.find (".stem.") != std::string_view::npos)
        return pieceStemText (surface, key.substr (6));
    if (key.starts_with ("map:"))
        return mappedNoteText (surface, key);
    return std::nullopt;
}

std::string stateText (KitSurface& surface, std::string_view key, const VarLookup& var)
{
    // An answer from the surface wins even when it is empty, so a variable with the same name as a
    // surface key is not read. Without a lookup function an unanswered key gives "".
    if (auto text = surfaceStateText (surface, key))
        return std::move (*text);
    return var ? var (std::string (key)) : std::string();
}

std::string insertAssetText (const KitSurface& surface, const std::string& channel, int index,
                             const std::string& assetKey)
{
    // Each step of the path from host to chain, slot, asset and stored entry may be missing, and
    // each miss gives "".
    const auto* host = dynamic_cast<const InsertHost*> (surface.attached().insertHost);
    if (host == nullptr)
        return {};
    const auto chain = host->chains().find (channel);
    // The sign of the index is tested before the cast, because a negative index would turn into a
    // huge unsigned number.
    if (chain == host->chains().end() || index < 0 || (std::size_t)index >= chain->second.size())
        return {};
    const auto& assets = chain->second[(std::size_t)index].assets;
    const auto asset = assets.find (assetKey);
    if (asset == assets.end() || host->assetStore == nullptr)
        return {};
    const auto* stored = host->assetStore->entry (asset->second);
    return stored != nullptr ? stored->name.toStdString() : std::string();
}

std::string sourceText (const KitSurface& surface, const std::string& source,
                        const std::function<std::string (const std::string&)>& expand)
{
    if (source.starts_with ("asset:"))
    {
        // The text is cut from its end, so the channel may contain points. "bus:kick.0.ir" has its
        // last '.' at 10 and the one before at 8, which gives the channel "bus:kick", index 0 and
        // asset key "ir". The variables are expanded before the cut, since they may supply any of
        // these parts.
        const auto rest = expand ? expand (source.substr (6)) : source.substr (6);
        const auto last = rest.rfind ('.');
        // A last '.' at position 0 has nothing before it, and last - 1 would wrap around and
        // search the whole text again.
        const auto before =
            last == std::string::npos || last == 0 ? std::string::npos : rest.rfind ('.', last - 1);
        if (last == std::string::npos || before == std::string::npos)
            return {};
        // An index part that does not start with a number becomes 0, the first slot.
        const int index = std::atoi (rest.substr (before + 1, last - before - 1).c_str());
        return insertAssetText (surface, rest.substr (0, before), index, rest.substr (last + 1));
    }
    if (source == "pedalPosition")
    {
        const auto* kit = playingKit (surface);
        // The relaxed load reads this one number without tearing and orders no other memory, so
        // nothing else in the engine may be inferred from it.
        return kit != nullptr && kit->engine != nullptr
                   ? std::to_string (kit->engine->triggerState.pedalShown.load (std::memory_order_relaxed))
                   : "0";
    }
    if (source == "hihatCC")
        return surface.drumMaps.hihatCC ? std::to_string (surface.drumMaps.hihatCC()) : std::string();
    if (source == "version")
        return surface.versionText;
    if (source == "kitCaption")
        return surface.kitCaption;
    // Any source not named above ends here, so a misspelt one shows the groove's name.
    return surface.grooveName();
}

Binding splitBinding (const std::string& expandedSlot)
{
    // "bus:kick.0" becomes the target "bus:kick" and number 0. Without a '.' the whole text is the
    // target, and its leading digits, if there are any, are the number.
    const auto last = expandedSlot.rfind ('.');
    if (last == std::string::npos)
        return {expandedSlot, std::atoi (expandedSlot.c_str())};
    return {expandedSlot.substr (0, last), std::atoi (expandedSlot.c_str() + last + 1)};
}

std::string insertLabel (const KitSurface& surface, const std::string& expandedSlot)
{
    const auto binding = splitBinding (expandedSlot);
    const auto type = surface.insertTypeAt (binding.target, binding.number);
    // The catalogue is searched by kind key. A type it does not list, including the empty one,
    // comes back unchanged.
    for (const auto& [key, name] : insertKindNames())
        if (key == type)
            return name;
    return type;
}

std::string variantsListPiece (const std::string& list)
{
    // "piece:" has 6 characters and ".variants" 9, hence 15. "piece:kick.variants" has 19, which
    // leaves 4 from index 6: "kick". The two tests keep substr from throwing and the length from
    // wrapping around on shorter texts.
    if (list.size() < 6)
        return {};
    if (list.size() < 15)
        return list.substr (6);
    return list.substr (6, list.size() - 15);
}

std::string variantNameAt (const KitSurface& surface, int piece, int variant)
{
    // Both numbers are checked before they are cast to unsigned indexes, so -1 from pieceIndex or
    // from a request gives "" here.
    const auto* kit = playingKit (surface);
    if (kit == nullptr || piece < 0 || (std::size_t)piece >= kit->kit.pieces.size() || variant < 0)
        return {};
    const auto& variants = kit->kit.pieces[(std::size_t)piece].variants;
    return (std::size_t)variant < variants.size() ? variants[(std::size_t)variant].id : std::string();
}

// Answers with the choice that will hold once pending work is done: queue first, then running job,
// then the loaded variant. The job counts only if it is not cancelled and its generation equals
// the current kitGeneration(), because a piece number from another generation could mean a
// different piece.
std::string currentVariant (KitSurface& surface, const std::string& pieceId)
{
    const auto* kit = playingKit (surface);
    const int piece = kit != nullptr ? pieceIndex (*kit, pieceId) : -1;
    if (piece < 0)
        return {};
    const auto& queue = surface.queuedRequests();
    // Read from the back so that the latest request wins: with variants 0 and then 2 queued for
    // the piece, the name of variant 2 is returned. User sample requests and those with variant -2
    // are passed over and leave the choice to older requests, the job or the loaded variant.
    for (auto request = queue.rbegin(); request != queue.rend(); ++request)
        if (request->piece == piece && !request->user && request->variant != -2)
            return variantNameAt (surface, piece, request->variant);
    // A job that has loaded its variant is still the choice until the next poll installs it.
    if (const auto* job = surface.runningJob(); job != nullptr && job->piece == piece && !job->user &&
                                                surface.kitGeneration &&
                                                job->generation == surface.kitGeneration() && !job->cancelled)
        return variantNameAt (surface, piece, job->variant);
    return surface.currentVariantName (pieceId);
}

bool panLocked (const KitSurface& surface, std::string_view id)
{
    const auto address = mixer::parseParameterId (id);
    if (!address || address->scope != mixer::scopeBus || address->what != mixer::What::pan)
        return false;
    // A bus output of 0 is the master and 1 up to the stereo count are stereo outputs, so only a
    // higher number locks the pan. With 16 stereo outputs, 16 leaves it free and 17 locks it.
    const double output = wholeTiesToEven (surface.stateValue ("bus:" + address->channel + ".output"));
    return output > stereoOutputCount (surface);
}
} // namespace halvek::drums::skin
