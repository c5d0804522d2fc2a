// The legacy mix conversion.
#include "mixer/host/LegacyMix.h"

#include "core/state/ScopedRestoring.h"
#include "mixer/host/MixerHost.h"
#include "mixer/host/OutputRouting.h"
#include "mixer/mix/JsonText.h"
#include "mixer/mix/MixText.h"
#include "mixer/tweaks/Tweaks.h"
#include "params/ids/MixerRanges.h"
#include "params/stateids/TweakReads.h"

#include <cmath>

namespace halvek::drums::mixer
{
namespace
{
// Turns a saved flat mix into the current form and commits it in one step. Stem levels are first
// taken out of the tweaks; then each legacy member's id is split by a plain scan, its 1-based
// channel numbers are resolved against the kit, and its value is stored under the resulting
// address. Inserts and microphone levels follow, and the natural setup is derived last, from the
// finished mixed one. This table both filters the ids during the scan and maps their words
// afterwards, so the two steps agree on what is valid.
const std::map<std::string, What, std::less<>>& words()
{
    // The transparent std::less<> lets contains and find take a string_view without building a
    // std::string.
    static const std::map<std::string, What, std::less<>> table{
        {"Vol", What::volume},  {"Pan", What::pan},    {"Width", What::width},   {"Mute", What::mute},
        {"Solo", What::solo},   {"Out", What::output}, {"Attack", What::attack}, {"Hold", What::hold},
        {"Decay", What::decay}, {"Env", What::env},    {"Pitch", What::pitch},   {"Phase", What::phase},
    };
    return table;
}

// A channel number of the legacy text: 1..count, else none.
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// A channel number of the legacy text: 1..count, else none.
std::optional<std::size_t> index (std::string_view digits, std::size_t count)
{
    // Six digits at most keep the sum below from overflowing. The characters must already be
    // digits, as takeDigits yields them. "3" with count 4 gives 2; "0" and "5" give nothing.
    if (digits.empty() || digits.size() > 6)
        return std::nullopt;
    std::size_t n = 0;
    for (const char c : digits)
        n = n * 10 + (std::size_t)(c - '0');
    return n >= 1 && n <= count ? std::optional (n - 1) : std::nullopt;
}

// On a mismatch rest stays untouched, so callers can try one prefix after another on the same
// view.
bool takePrefix (std::string_view& rest, std::string_view prefix)
{
    if (!rest.starts_with (prefix))
        return false;
    rest.remove_prefix (prefix.size());
    return true;
}

// Cuts up to `most` leading digits off rest and returns them; the result is empty when rest starts
// with something else, which callers treat as a malformed id.
std::string_view takeDigits (std::string_view& rest, std::size_t most)
{
    std::size_t n = 0;
    while (n < rest.size() && n < most && isDigit (rest[n]))
        ++n;
    const auto digits = rest.substr (0, n);
    rest.remove_prefix (n);
    return digits;
}
} // namespace

std::optional<LegacyMixId> scanLegacyMixId (std::string_view id)
{
    if (id.size() > longestLegacyMixId)
        return std::nullopt;
    LegacyMixId parts;
    if (id == "master")
        return parts;
    auto rest = id;
    if (takePrefix (rest, "return"))
    {
        parts.scope = LegacyMixId::Scope::returns;
        // Just one digit is taken, so "return12Vol" leaves "2Vol", which is no accepted word, and
        // the id is refused.
        parts.number = takeDigits (rest, 1);
        if (parts.number.empty() || (rest != "Vol" && rest != "Out" && rest != "Mute"))
            return std::nullopt;
        parts.word = rest;
        return parts;
    }
    if (takePrefix (rest, "bus"))
        parts.scope = LegacyMixId::Scope::bus;
    else if (takePrefix (rest, "piece"))
        parts.scope = LegacyMixId::Scope::piece;
    else
        return std::nullopt;
    parts.number = takeDigits (rest, rest.size());
    if (parts.number.empty())
        return std::nullopt;
    // "piece3Send2Pre" gives number "3", sendReturn "2" and pre true. In "bus1Send12" the second
    // digit is left over, so the id is refused.
    if (takePrefix (rest, "Send"))
    {
        parts.sendReturn = takeDigits (rest, 1);
        parts.pre = rest == "Pre";
        if (parts.sendReturn.empty() || !(rest.empty() || parts.pre))
            return std::nullopt;
        return parts;
    }
    // parseLegacyMixId dereferences its lookup of this word unchecked, so a word outside the table
    // must not get through here.
    if (!words().contains (rest))
        return std::nullopt;
    parts.word = rest;
    return parts;
}

void parseLegacyMixId (const MixerHost& host, const sampler::KitDescription& kit, const juce::var& legacy,
                       MixSettings& fresh, std::set<std::string>& solo, std::map<std::string, int>& routing)
{
    auto* object = legacy.getDynamicObject();
    if (object == nullptr)
        return;
    for (const auto& member : object->getProperties())
    {
        // parts holds views into this string, so it has to be a named local that lives through the
        // whole iteration.
        const auto id = member.name.toString().toStdString();
        const auto parts = scanLegacyMixId (id);
        if (!parts)
            continue;
        ParameterAddress address;
        if (parts->scope == LegacyMixId::Scope::master)
            address = {scopeMaster, {}, What::volume, {}};
        else if (parts->scope == LegacyMixId::Scope::returns)
        {
            const auto n = index (parts->number, kit.returns.size());
            // A number past the kit's channels drops this member alone; the others are still
            // converted.
            if (!n)
                continue;
            address.scope = scopeReturn;
            address.channel = kit.returns[*n].id;
            // The scan lets just three words through for a return, so what is neither "Vol" nor
            // "Out" is "Mute".
            address.what = parts->word == "Vol" ? What::volume : parts->word == "Out" ? What::output : What::mute;
        }
        else
        {
            const bool bus = parts->scope == LegacyMixId::Scope::bus;
            const auto n = index (parts->number, bus ? kit.buses.size() : kit.pieces.size());
            if (!n)
                continue;
            address.scope = bus ? scopeBus : scopePiece;
            address.channel = bus ? kit.buses[*n].id : kit.pieces[*n].id;
            if (!parts->sendReturn.empty())
            {
                const auto r = index (parts->sendReturn, kit.returns.size());
                if (!r)
                    continue;
                address.target = kit.returns[*r].id;
                address.what = parts->pre ? What::sendPre : What::send;
            }
            else
                address.what = words().find (parts->word)->second;
        }
        const auto key = targetKey (address);
        const auto parsed = parseParameterId (key);
        if (!parsed)
            continue;
        const double number = (double)member.value;
        if (!std::isfinite (number))
            continue;
        const float v = (float)number;
        if (parsed->what == What::output)
        {
            // When the old number has no counterpart, the routing entry already in the map stays
            // as it is.
            if (const auto converted =
                    oldOutputNumber (host.stereoOutputs, host.monoOutputs, (int)std::lround (v)))
                routing[key] = *converted;
        }
        else if (parsed->what == What::solo)
        {
            // Solo is only added to: a value below 0.5 does not remove a channel that is already
            // in the set.
            if (v >= 0.5f)
                solo.insert (parsed->channel);
        }
        else if (parameterSpec (*parsed).perSetup)
            storeValue (fresh.mixed.values, *parsed, v);
        else
            fresh.setup[key] = v;
    }
}

std::map<std::string, float> stemLevelsToMics (Tweaks& tweaks, const sampler::KitDescription& kit)
{
    std::map<std::string, float> levels;
    // Edits go to this copy while stemState keeps reading the tweaks' own set, so the loop sees
    // unchanged state until apply.
    auto copy = tweaks.tweakSet();
    for (int p = 0; p < (int)kit.pieces.size(); ++p)
        for (int s = 0; s < (int)kit.pieces[(std::size_t)p].stems.size(); ++s)
        {
            const auto stem = stemState (kit, p, s, tweaks.tweakSet(), {});
            if (stem.volumeDb == 0.0f)
                continue;
            const auto key = stemKey (kit, p, s);
            levels[key] = stem.volumeDb;
            // With its level moved out, a stem's entry is still needed if it inverts or delays;
            // otherwise it would hold nothing but defaults and is erased.
            if (stem.invert || stem.delayMs != 0.0f)
                copy.stems[key] = {0.0f, stem.invert, stem.delayMs};
            else
                copy.stems.erase (key);
        }
    // Without a level to move, the tweaks are not written at all.
    if (!levels.empty())
        tweaks.apply (copy, {});
    return levels;
}

MixSetup deriveNaturalSetup (const MixSettings& converted)
{
    MixSetup natural;
    natural.values = converted.mixed.values;
    natural.mics = converted.mixed.mics;
    auto* inserts = converted.mixed.inserts.getDynamicObject();
    if (inserts == nullptr)
        return natural;
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the object, so natural owns it and the raw pointer
    // stays usable below.
    natural.inserts = juce::var (object);
    for (const auto& channel : inserts->getProperties())
    {
        const auto name = channel.name.toString();
        juce::Array<juce::var> kept;
        if (const auto* list = channel.value.getArray())
            for (const auto& entry : *list)
            {
                const auto type = entry["type"].toString();
                if (name.startsWith ("return:"))
                    kept.add (entry);
                else if (name == "master" && type == "bus_comp")
                    kept.add (entry);
                else if (name == "master" && (type == "master_eq" || type == "tape"))
                {
                    // Copying a juce::var shares its object, so setting "bypass" on a plain copy
                    // would also bypass the insert in the converted mixed setup. Going through
                    // text makes a separate object.
                    auto copy = parseJsonText (writeJsonText (entry));
                    if (auto* fields = copy.getDynamicObject())
                        fields->setProperty ("bypass", true);
                    kept.add (copy);
                }
            }
        // A channel whose inserts are all dropped still gets an entry, with an empty list.
        object->setProperty (channel.name, kept);
    }
    return natural;
}

// Does nothing without a playing kit, as channel numbers and stem keys can be resolved only
// against one.
void MixerHost::convertLegacyMix()
{
    const auto* playing = kitHost.playingKit();
    if (playing == nullptr)
        return;
    const auto& kit = playing->kit;
    // The conversion is no edit of the user's: none of its writes makes an undo step.
    const ScopedRestoring restoring (fields.state);
    const auto legacyText = fields.mixLegacy.get();
    const auto insertsText = fields.inserts.get();
    // This already writes to the tweaks, so the restoring scope above has to be open before it.
    // Without tweaks there are no levels to move.
    const auto mics = tweaks != nullptr ? stemLevelsToMics (*tweaks, kit) : std::map<std::string, float>{};
    if (legacyText.isEmpty() && insertsText.isEmpty() && mics.empty())
        return;
    // The work is done on copies of the mix, solo and routing, which reach the host together in
    // the commit at the end.
    auto settings = mix;
    auto soloSet = solo;
    auto routingMap = routing;
    const bool naturalEmpty = sameSetup (settings.natural, MixSetup{});
    if (legacyText.isNotEmpty())
    {
        MixSettings fresh;
        parseLegacyMixId (*this, kit, parseJsonText (legacyText), fresh, soloSet, routingMap);
        // Legacy values replace the mixed values and the setup-wide ones as a whole, whereas solo
        // and routing are merged into what is there.
        settings.mixed.values = fresh.mixed.values;
        settings.setup = fresh.setup;
    }
    if (insertsText.isNotEmpty())
        settings.mixed.inserts = parseJsonText (insertsText);
    // Microphone levels merge by key: a moved level overwrites the one held for the same stem, and
    // the rest stay.
    for (const auto& [key, level] : mics)
        settings.mixed.mics[key] = level;
    // A natural setup that already has content is kept. Deriving comes after the steps above
    // because it copies their values, inserts and microphones.
    if (naturalEmpty)
        settings.natural = deriveNaturalSetup (settings);
    commit (soloSet, routingMap, settings);
}
} // namespace halvek::drums::mixer
