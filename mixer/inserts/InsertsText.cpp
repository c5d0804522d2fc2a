// Reading and writing the inserts description.
#include "mixer/inserts/InsertsText.h"

#include "mixer/mix/JsonText.h"

#include <cmath>
#include <limits>

namespace halvek::drums
{
namespace
{
// Turns inserts JSON into a chain of insert states per channel, and back. Reading parses the text,
// builds each insert with readState, which also brings old parameters up to the kind's version,
// and then walks the inserts in text order to repair their uids. Writing builds a JSON tree from
// the chains and prints it on one line. Asset ids are gathered from chains already in memory. Text
// that fails to parse gives empty chains, not an error.
juce::Identifier identifier (const std::string& text)
{
    return juce::Identifier (juce::String::fromUTF8 (text.data(), (int)text.size()));
}

// A JSON number as a whole number within [low, high]; `fallback` for anything else.
std::int64_t wholeNumber (const juce::var& v, std::int64_t low, std::int64_t high, std::int64_t fallback)
{
    // Integers never pass through double here, so a uid above 2^53 keeps all its digits. Booleans
    // count as 1 and 0.
    if (v.isInt() || v.isInt64() || v.isBool())
    {
        const auto n = v.isBool() ? (std::int64_t) (bool)v : (std::int64_t) (juce::int64)v;
        return n >= low && n <= high ? n : fallback;
    }
    const double d = v.isDouble() ? (double)v : v.isString() ? v.toString().getDoubleValue() : std::nan ("");
    // The upper bound is exclusive because INT64_MAX becomes 2^63 as a double, which the cast
    // below could not hold. NaN, used for types that are not numbers, also ends here. A fraction
    // is cut towards zero: 2.9 gives 2.
    if (!std::isfinite (d) || d < (double)low || d >= (double)high)
        return fallback;
    return (std::int64_t)d;
}

InsertState readState (const juce::var& element, const InsertKindLookup& kinds)
{
    InsertState state;
    auto* object = element.getDynamicObject();
    // An element that is not an object still yields a default state, so the inserts after it keep
    // their positions in the chain.
    if (object == nullptr)
        return state;
    // The fallback 0 is the value readInserts replaces with a fresh uid, so an unreadable uid is
    // repaired like a missing one.
    state.uid = wholeNumber (object->getProperty ("uid"), std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max(), 0);
    state.type = object->getProperty ("type").toString().toStdString();
    state.bypass = (bool)object->getProperty ("bypass");
    // A missing version leaves the struct's default; one that is present but unusable reads as 1.
    if (object->hasProperty ("version"))
        state.version =
            (int)wholeNumber (object->getProperty ("version"), std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max(), 1);
    if (auto* assets = object->getProperty ("assets").getDynamicObject())
        for (const auto& asset : assets->getProperties())
            state.assets[asset.name.toString().toStdString()] = asset.value.toString().toStdString();
    if (auto* params = object->getProperty ("params").getDynamicObject())
        for (const auto& param : params->getProperties())
        {
            // Tested as a double, since casting a value beyond the float range is undefined. A
            // failing parameter is left out, not set to 0.
            const double value = (double)param.value;
            if (std::isfinite (value) && std::abs (value) <= (double)std::numeric_limits<float>::max())
                state.params[param.name.toString().toStdString()] = (float)value;
        }
    // The lookup is tested first because calling an empty std::function throws. Unknown kinds and
    // states newer than the kind pass through unchanged.
    if (const auto* kind = kinds ? kinds (state.type) : nullptr;
        kind != nullptr && state.version < kind->version)
    {
        // The upgrade needs the stored version, so the version is raised only afterwards.
        if (kind->upgrade != nullptr)
            kind->upgrade (state.version, state.params);
        state.version = kind->version;
    }
    return state;
}
} // namespace

InsertChains readInserts (const juce::String& text, const InsertKindLookup& kinds)
{
    InsertChains chains;
    const auto parsed = parseJsonText (text);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return chains;
    // Property order of the text, which the uid repair follows.
    std::vector<InsertState*> order;
    for (const auto& channel : object->getProperties())
    {
        const auto* array = channel.value.getArray();
        if (array == nullptr)
            continue;
        // Creates the entry even for an empty array, so a channel without inserts survives a round
        // trip.
        auto& chain = chains[channel.name.toString().toStdString()];
        chain.clear();
        for (const auto& element : *array)
            chain.push_back (readState (element, kinds));
    }
    // Pointers are taken only once the chains are complete, because push_back may move a chain's
    // states in memory.
    for (const auto& channel : object->getProperties())
        if (channel.value.isArray())
            for (auto& state : chains[channel.name.toString().toStdString()])
                order.push_back (&state);

    std::uint64_t highest = 0;
    for (const auto* state : order)
        highest = std::max (highest, (std::uint64_t)state->uid);
    std::set<std::int64_t> seen;
    // The first holder keeps its uid. With uids 5, 0, 5 the highest is 5, so the second insert
    // becomes 6 and the third 7.
    for (auto* state : order)
        if (state->uid == 0 || !seen.insert (state->uid).second)
        {
            state->uid = (std::int64_t)++highest;
            seen.insert (state->uid);
        }
    return chains;
}

juce::var insertsJson (const InsertChains& chains)
{
    auto* root = new juce::DynamicObject();
    juce::var result (root);
    for (const auto& [channel, states] : chains)
    {
        juce::Array<juce::var> list;
        for (const auto& state : states)
        {
            auto* insert = new juce::DynamicObject();
            insert->setProperty ("uid", (juce::int64)state.uid);
            insert->setProperty ("type", juce::String::fromUTF8 (state.type.data(), (int)state.type.size()));
            insert->setProperty ("bypass", state.bypass);
            insert->setProperty ("version", state.version);
            if (!state.assets.empty())
            {
                auto* assets = new juce::DynamicObject();
                for (const auto& [slot, id] : state.assets)
                    assets->setProperty (identifier (slot),
                                         juce::String::fromUTF8 (id.data(), (int)id.size()));
                insert->setProperty ("assets", juce::var (assets));
            }
            // Unlike "assets", "params" is written even when empty.
            auto* params = new juce::DynamicObject();
            for (const auto& [param, value] : state.params)
                params->setProperty (identifier (param), (double)value);
            insert->setProperty ("params", juce::var (params));
            list.add (juce::var (insert));
        }
        root->setProperty (identifier (channel), list);
    }
    return result;
}

juce::String writeInserts (const InsertChains& chains)
{
    return writeJsonText (insertsJson (chains));
}

std::set<std::string> assetIdsOf (const InsertChains& chains)
{
    std::set<std::string> ids;
    for (const auto& [channel, states] : chains)
        for (const auto& state : states)
            for (const auto& [slot, id] : state.assets)
                ids.insert (id);
    return ids;
}
} // namespace halvek::drums
