// Display names of parameter words, returns and insert parameters.
#include "params/ids/DisplayNames.h"

#include "params/ids/InsertLookups.h"
#include "params/ids/InsertParameterId.h"
#include "params/ids/KitLookups.h"

namespace halvek::drums
{
namespace
{
// Turns mixer words and insert ids into readable names, taking the names of buses and returns from
// the kit. The longest path is insertParameterName: it parses the id, finds the channel name, the
// insert's type and the kind name, then joins the parts that are not empty. A return the kit does
// not know shows its id, while an unknown bus or another form of channel gives an empty part that
// drops out.
constexpr std::string_view sendPrefix = "send:";
constexpr std::string_view sendPrePrefix = "sendPre:";
constexpr std::string_view busPrefix = "bus:";
constexpr std::string_view returnPrefix = "return:";

std::string channelName (const sampler::KitDescription& kit, std::string_view channel)
{
    if (channel == "master")
        return "Master";
    if (channel.starts_with (busPrefix))
    {
        const auto* bus = recordById (kit.buses, channel.substr (busPrefix.size()));
        return bus != nullptr ? bus->name : std::string();
    }
    if (channel.starts_with (returnPrefix))
        return returnName (&kit, channel.substr (returnPrefix.size()));
    return {};
}

// The blank goes in only between two non-empty parts, so leaving a part out never produces a
// doubled or leading separator.
void appendPart (std::string& name, const std::string& part)
{
    if (part.empty())
        return;
    if (!name.empty())
        name += ' ';
    name += part;
}

} // namespace

std::string withCapitalFirstLetter (std::string_view word)
{
    std::string text (word);
    // Works on bytes without the locale, so the first byte of a multi-byte UTF-8 character stays
    // untouched.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char> (text[0] - 'a' + 'A');
    return text;
}

std::string returnName (const sampler::KitDescription* kit, std::string_view returnId)
{
    if (kit != nullptr)
        if (const auto* found = recordById (kit->returns, returnId))
            return found->name;
    return std::string (returnId);
}

std::string parameterDisplayName (const sampler::KitDescription* kit, std::string_view word)
{
    // The order of the two send tests does not matter: "sendPre:" has a "P" where "send:" has its
    // colon, so no word matches both.
    if (word.starts_with (sendPrePrefix))
        return returnName (kit, word.substr (sendPrePrefix.size())) + " Send (Pre)";
    if (word.starts_with (sendPrefix))
        return returnName (kit, word.substr (sendPrefix.size())) + " Send";
    if (word == "env")
        return "Envelope";
    if (word == "hold" || word == "decay" || word == "attack")
        return "Envelope " + withCapitalFirstLetter (word);
    return withCapitalFirstLetter (word);
}

std::string insertParameterName (const sampler::KitDescription* kit, const InsertChains* chains,
                                 std::string_view id, std::string_view word,
                                 const InsertCatalogueView& catalogue)
{
    // For "insert:bus:kick.0.ratio" this gives channel "bus:kick", slot 0 and parameter "ratio".
    // If the bus is named "Kick", the kind "Comp" and the label "Ratio", the result is "Kick Comp
    // Ratio".
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);

    std::string channel;
    std::string kind;
    std::string type;

    if (kit != nullptr && parsed)
    {
        channel = channelName (*kit, parsed->channel);
        type = insertTypeAt (chains, parsed->channel, parsed->slot);
        // The callback may be unset, and calling an empty std::function throws. An empty slot
        // leaves the type empty, and the kind name then stays empty too.
        if (!type.empty() && catalogue.displayName)
            kind = catalogue.displayName (type);
    }

    std::string label;
    if (word != "bypass")
    {
        label = insertParameterLabel (chains, id, catalogue).value_or (std::string());
        if (label == kind)
            label.clear();
        if (type == "fet_comp" && (word == "release" || word == "attack"))
            label += " (7 is fastest)";
    }

    std::string name;
    // An empty channel counts as a beginning of any kind name, so it is skipped here as well.
    // Channel "Room" with kind "Room Reverb" gives "Room Reverb", not "Room Room Reverb".
    if (!kind.starts_with (channel))
        appendPart (name, channel);
    appendPart (name, kind);
    appendPart (name, label);
    return name;
}

} // namespace halvek::drums
