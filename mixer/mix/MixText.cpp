// The "mix" description read into MixSettings and written back in its canonical form.
#include "mixer/mix/MixText.h"

#include "mixer/mix/JsonText.h"
#include "params/ids/MixJsonObjects.h"
#include "params/ids/MixerRanges.h"

#include <cmath>

namespace halvek::drums::mixer
{
namespace
{
// Converts between the mix JSON tree and MixSettings, whose values sit in flat maps under target
// keys. Reading joins the nested names into an identifier, parses it to an address, and stores the
// rounded and snapped value under the key built from that address. Writing parses each key again
// and uses the address to put the value back into its nested object. Both directions therefore
// rely on parseParameterId accepting what targetKey builds: a key it refuses is left out of the
// text.
juce::Identifier identifier (const std::string& text)
{
    return juce::Identifier (juce::String::fromUTF8 (text.data(), (int)text.size()));
}

std::string text (const juce::String& s)
{
    return s.toStdString();
}

// Strings, nulls and objects must be refused before the cast to double, which would turn a null
// into a real-looking 0.
bool isNumberOrBool (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

const char* scopePrefix (int scope)
{
    switch (scope)
    {
    case scopeBus:
        return "bus:";
    case scopePiece:
        return "piece:";
    case scopeReturn:
        return "return:";
    default:
        return "";
    }
}

// Visits nothing when the value is not an object, so callers can pass a missing member, which
// reads as void, without testing it first.
template <typename Visit> void forEachProperty (const juce::var& object, Visit&& visit)
{
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            visit (text (property.name.toString()), property.value);
}
} // namespace

std::string targetKey (const ParameterAddress& address)
{
    std::string key;
    writeTargetKey (key, address);
    return key;
}

void writeTargetKey (std::string& key, const ParameterAddress& address)
{
    key.clear();
    // Master keys carry no channel name, so they are finished here, before the general "prefix,
    // channel, dot" form.
    if (address.scope == scopeMaster)
    {
        if (address.what == What::output)
            key += "master.output";
        else if (address.what == What::link)
            key.append ("master.link:").append (address.target);
        else
            key += "master.volume";
        return;
    }
    // A send from bus "oh" to target "room" becomes "bus:oh.send:room", and its pre switch
    // "bus:oh.sendPre:room".
    key.append (scopePrefix (address.scope)).append (address.channel).append (".");
    switch (address.what)
    {
    case What::send:
        key.append ("send:").append (address.target);
        break;
    case What::sendPre:
        key.append ("sendPre:").append (address.target);
        break;
    case What::link:
        key.append ("link:").append (address.target);
        break;
    default:
        key.append (whatName (address.what));
    }
}

double roundMixValue (double x)
{
    // For example -6.02059 is scaled to -60205.9, rounded to -60206 and returned as -6.0206.
    return std::round (x * 10000.0) / 10000.0;
}

float snapToSpec (const ParameterAddress& address, float value)
{
    const auto range = parameterSpec (address).range;
    // The range's own snapping function when it has one, else its interval.
    value = range.snapToLegalValue (value);
    // The bounds are applied after snapping, so a snapping function that lands outside them is
    // still corrected. A range whose end is not above its start always gives its start.
    if (value <= range.start || range.end <= range.start)
        return range.start;
    if (value >= range.end)
        return range.end;
    return value;
}

bool storeValue (std::map<std::string, float>& values, const ParameterAddress& address, float value)
{
    const auto spec = parameterSpec (address);
    if (!spec.perSetup)
        return false;
    // The key is rebuilt from the address, so identifiers that parse to the same address share one
    // entry and the later value wins. A switch turns on from 0.5 upwards.
    values[targetKey (address)] = spec.toggle ? (value >= 0.5f ? 1.0f : 0.0f) : snapToSpec (address, value);
    return true;
}

void storeJsonValue (std::map<std::string, float>& values, const std::string& id, const juce::var& value)
{
    const auto address = parseParameterId (id);
    if (!address || !isNumberOrBool (value))
        return;
    const double number = (double)value;
    if (!std::isfinite (number))
        return;
    // Rounding is done in double, before narrowing to float, and snapping follows it. The result
    // of storeValue is ignored, so a setup-wide identifier found inside a setup is dropped
    // silently.
    storeValue (values, *address, (float)roundMixValue (number));
}

MixSetup parseSetup (const juce::var& setup)
{
    MixSetup result;
    // "volume" is the one master member taken from a setup; others under "master" are ignored.
    if (auto* master = setup["master"].getDynamicObject())
        if (master->hasProperty ("volume"))
            storeJsonValue (result.values, "master.volume", master->getProperty ("volume"));

    for (const auto& [group, prefix] :
         {std::pair{"buses", "bus:"}, std::pair{"pieces", "piece:"}, std::pair{"returns", "return:"}})
        forEachProperty (
            setup[group],
            [&, prefix = prefix] (const std::string& id, const juce::var& channel)
            {
                // The channel "snare" in "pieces" gives the base "piece:snare.", to which a
                // property name such as "volume" is added to complete the identifier.
                const std::string base = prefix + id + ".";
                forEachProperty (
                    channel,
                    [&] (const std::string& name, const juce::var& value)
                    {
                        if (name == "sends" && value.getDynamicObject() != nullptr)
                        {
                            forEachProperty (
                                value,
                                [&] (const std::string& target, const juce::var& send)
                                {
                                    // A send may be an object or a bare level. {"room": -6} stores
                                    // just "send:room", while {"room": {"level": -6, "pre": true}}
                                    // stores "send:room" and "sendPre:room". Both forms are read
                                    // in all three groups, although mixJson writes the object form
                                    // for buses alone.
                                    if (auto* object = send.getDynamicObject())
                                    {
                                        if (object->hasProperty ("level"))
                                            storeJsonValue (result.values, base + "send:" + target,
                                                            object->getProperty ("level"));
                                        if (object->hasProperty ("pre"))
                                            storeJsonValue (result.values, base + "sendPre:" + target,
                                                            object->getProperty ("pre"));
                                    }
                                    else
                                        storeJsonValue (result.values, base + "send:" + target, send);
                                });
                            return;
                        }
                        storeJsonValue (result.values, base + name, value);
                    });
            });

    forEachProperty (setup["mics"],
                     [&] (const std::string& key, const juce::var& value)
                     {
                         // Microphone keys are not parameter identifiers: they are kept as found,
                         // and their levels are rounded but not snapped to a range.
                         const double number = (double)value;
                         if (std::isfinite (number))
                             result.mics[key] = (float)roundMixValue (number);
                     });
    // The inserts tree is carried along uninterpreted, so mixJson can hand it back as it was read.
    if (auto* object = setup.getDynamicObject(); object != nullptr && object->hasProperty ("inserts"))
        result.inserts = object->getProperty ("inserts");
    return result;
}

MixSettings readMix (const juce::var& description)
{
    MixSettings settings;
    // Indexing a void value gives void again, so a failed parse or a missing member ends as an
    // empty setup.
    settings.mixed = parseSetup (description["Mixed"]);
    settings.natural = parseSetup (description["Natural"]);
    forEachProperty (description["setup"],
                     [&] (const std::string& id, const juce::var& value)
                     {
                         const auto address = parseParameterId (id);
                         // Per-setup kinds belong in "Mixed" and "Natural" and are refused here,
                         // as are solo and output. What remains is rounded but, unlike the values
                         // of a setup, not snapped.
                         if (!address || parameterSpec (*address).perSetup || address->what == What::solo ||
                             address->what == What::output)
                             return;
                         const double number = (double)value;
                         if (std::isfinite (number))
                             settings.setup[targetKey (*address)] = (float)roundMixValue (number);
                     });
    return settings;
}

MixSettings readMixText (const juce::String& mixText)
{
    if (mixText.isEmpty())
        return {};
    return readMix (parseJsonText (mixText));
}

juce::var mixJson (const MixSetup& setup)
{
    // Groups are created when their first value arrives, so an unused group leaves no empty object
    // in the text. The map's pointers keep the objects alive until they are attached to the
    // result.
    std::map<std::string, juce::DynamicObject::Ptr> groups;
    for (const auto& [key, stored] : setup.values)
    {
        const auto address = parseParameterId (key);
        if (!address)
            continue;
        const auto spec = parameterSpec (*address);
        // Stored values carry float noise (a fader drag): the text keeps four decimals.
        const juce::var value = spec.toggle ? juce::var (stored >= 0.5f) : juce::var (roundMixValue ((double)stored));
        if (address->scope == scopeMaster)
        {
            groupObject (groups, "master")->setProperty ("volume", value);
            continue;
        }
        const char* group = address->scope == scopeBus     ? "buses"
                            : address->scope == scopePiece ? "pieces"
                                                           : "returns";
        auto* channel = childObject (groupObject (groups, group), address->channel);
        if (address->what == What::send || address->what == What::sendPre)
        {
            auto* sends = childObject (channel, "sends");
            // Buses nest each target as an object with "level" and "pre". The other groups write
            // the level as a bare number, a form with no room for "pre".
            if (address->scope == scopeBus)
                childObject (sends, address->target)
                    ->setProperty (address->what == What::send ? "level" : "pre", value);
            else if (address->what == What::send)
                sends->setProperty (identifier (address->target), value);
            continue;
        }
        channel->setProperty (identifier (std::string (whatName (address->what))), value);
    }

    auto* object = new juce::DynamicObject();
    juce::var result (object);
    // This list, not the map, fixes the member order: the map's own order would put "buses" before
    // "master".
    for (const char* group : {"master", "buses", "pieces", "returns"})
        if (const auto found = groups.find (group); found != groups.end())
            object->setProperty (group, juce::var (found->second.get()));
    if (!setup.mics.empty())
    {
        auto* mics = new juce::DynamicObject();
        for (const auto& [key, level] : setup.mics)
            mics->setProperty (identifier (key), roundMixValue ((double)level));
        object->setProperty ("mics", juce::var (mics));
    }
    // A JSON null was read as void, so it disappears on the next write.
    if (!setup.inserts.isVoid())
        object->setProperty ("inserts", setup.inserts);
    return result;
}

juce::var writeMix (const MixSettings& settings)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("Mixed", mixJson (settings.mixed));
    // An empty "Natural" is omitted, because a missing one reads back as the same empty setup.
    // "Mixed" is written even when empty.
    if (!sameSetup (settings.natural, MixSetup{}))
        object->setProperty ("Natural", mixJson (settings.natural));
    if (!settings.setup.empty())
    {
        auto* setup = new juce::DynamicObject();
        for (const auto& [key, value] : settings.setup)
            setup->setProperty (identifier (key), roundMixValue ((double)value));
        object->setProperty ("setup", juce::var (setup));
    }
    return result;
}

juce::String writeMixText (const MixSettings& settings)
{
    return writeJsonText (writeMix (settings));
}
} // namespace halvek::drums::mixer
