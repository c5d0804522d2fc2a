// Sessions and presets of older schema versions, rewritten before the state applies them: the
// session-wide bypass becomes every slot's "bypass" parameter, and the flat per-piece tweak and
// mixer parameters of schema 4 and below become the "tweaks" and "mixLegacy" texts. The trees come
// from outside (a host's saved session, a preset file): every id is read defensively.
#include "processor/drum/DrumProcessor.h"

#include "mixer/host/LegacyMix.h"
#include "mixer/mix/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace halvek::drums
{
namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier tweaksProperty ("tweaks");
const juce::Identifier mixLegacyProperty ("mixLegacy");

// The schema that moved the bypass into the parameters, and the last one with flat tweak and mixer
// parameters.
constexpr int bypassParameterSchema = 6;
constexpr int lastFlatParameterSchema = 4;

// The legacy curve numbers that were in use; higher numbers stay where they are.
constexpr int lastLegacyCurve = 19;
// The limits the tweak set reads its values within. Values are stored inside them: a magnitude
// beyond what the JSON reader takes back would make the whole tweaks text unreadable.
constexpr double curveLimit = 50.0;
constexpr float trimLimitDb = 12.0f;
constexpr float stemLowDb = -60.0f, stemHighDb = 12.0f;
// Legacy mixer values are written as they were stored, as long as the JSON reader can read them
// back (at most 15 integer digits); non-finite ones, which the writer could only write as null,
// are dropped.
constexpr double mixValueLimit = 1.0e15;

// The decimal number at the start of the characters from `start` to `end` (exclusive) of the id;
// 0 when they do not start with a digit. Very long digit runs saturate instead of overflowing.
std::int64_t leadingNumber (const juce::String& id, int start, int end)
{
    constexpr std::int64_t cap = std::numeric_limits<std::int64_t>::max() / 10 - 10;
    std::int64_t n = 0;
    for (int i = start; i < end && i < id.length(); ++i)
    {
        const auto c = id[i];
        if (c < '0' || c > '9')
            break;
        n = n < cap ? n * 10 + (c - '0') : cap;
    }
    return n;
}

// A stored value as a 32-bit float; values beyond float's range become infinities.
float asFloat (const juce::var& value)
{
    const double d = (double)value;
    if (std::isfinite (d) && std::abs (d) > (double)std::numeric_limits<float>::max())
        return d > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return (float)d;
}

// Within [low, high]; NaN stays NaN (the writer writes null, read back as absent).
float within (float x, float low, float high)
{
    return std::isnan (x) ? x : std::clamp (x, low, high);
}

// The nearest integer, halves to even, within the tweak set's curve range.
int curveAmount (float x)
{
    const double clamped = std::clamp ((double)x, -curveLimit, curveLimit);
    return (int)(clamped - std::remainder (clamped, 1.0));
}

std::string slotKey (std::int64_t n)
{
    return std::to_string (n - 1);
}

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

bool isLegacyMixId (const juce::String& id)
{
    return !id.isEmpty() && mixer::scanLegacyMixId (id.toStdString()).has_value();
}
} // namespace

void DrumProcessor::migrateSession (int storedVersion, juce::ValueTree& session)
{
    std::vector<juce::ValueTree> fields, params;
    for (const auto& child : session)
    {
        if (child.hasType ("SLOT_FIELDS"))
            fields.push_back (child);
        else if (child.hasType ("SLOT_PARAMS"))
            params.push_back (child.getNumChildren() > 0 ? child.getChild (0) : juce::ValueTree());
    }

    if (storedVersion < bypassParameterSchema)
    {
        const auto global = session.getChildWithName ("GLOBAL");
        const double bypass = global.isValid() && (bool)global["bypassed"] ? 1.0 : 0.0;
        for (auto& tree : params)
            if (tree.isValid())
            {
                juce::ValueTree entry (paramType);
                entry.setProperty (idProperty, "bypass", nullptr);
                entry.setProperty (valueProperty, bypass, nullptr);
                tree.appendChild (entry, nullptr);
            }
    }

    if (storedVersion <= lastFlatParameterSchema)
        for (std::size_t j = 0; j < fields.size() && j < params.size(); ++j)
        {
            if (!params[j].isValid())
                continue;
            auto& slot = fields[j];
            slot.setProperty (tweaksProperty,
                              migrateLegacyTweaks (params[j], slot[tweaksProperty].toString()), nullptr);
            if (const auto mix = extractLegacyMix (params[j]); mix.isNotEmpty())
                slot.setProperty (mixLegacyProperty, mix, nullptr);
        }
}

void DrumProcessor::migratePreset (int presetVersion, juce::ValueTree& presetState)
{
    if (presetVersion > lastFlatParameterSchema)
        return;
    auto fields = presetState.getOrCreateChildWithName ("FIELDS", nullptr);
    const auto params = presetState.getChildWithName ("PARAMS");
    if (!params.isValid())
        return;
    fields.setProperty (tweaksProperty, migrateLegacyTweaks (params, fields[tweaksProperty].toString()),
                        nullptr);
    if (const auto mix = extractLegacyMix (params); mix.isNotEmpty())
        fields.setProperty (mixLegacyProperty, mix, nullptr);
}

juce::String DrumProcessor::migrateLegacyTweaks (juce::ValueTree params, const juce::String& tweaksText)
{
    auto set = Tweaks::parse (tweaksText);

    // From the last child to the first, so that removals leave the children still to visit alone.
    for (int i = params.getNumChildren(); --i >= 0;)
    {
        const auto child = params.getChild (i);
        const auto id = child[idProperty].toString();
        const float x = asFloat (child[valueProperty]);
        const int length = id.length();
        const bool stored = x != 0.0f || std::isnan (x);

        if (id.startsWith ("trigger") && id.endsWith ("Trim"))
        {
            if (stored)
                set.trims["@" + slotKey (leadingNumber (id, 7, length - 4))] =
                    within (x, -trimLimitDb, trimLimitDb);
        }
        else if (id.startsWith ("curve") && length >= 7 && isDigit (id[5]) && isDigit (id[6]))
        {
            const int m = (int)(id[5] - '0') * 10 + (int)(id[6] - '0');
            if (m > lastLegacyCurve)
                continue;
            auto& curve = set.curves["x_" + std::to_string (m)];
            if (id.endsWith ("On"))
                curve.enabled = x > 0.5f;
            else if (!std::isnan (x))
                curve.value = curveAmount (x);
        }
        else if (id.startsWith ("return") && id.endsWith ("Size"))
        {
            set.trims["returnSize@" + slotKey (leadingNumber (id, 6, length - 4))] =
                within (x, -trimLimitDb, trimLimitDb);
        }
        else if (id.startsWith ("piece") && (id.endsWith ("Oh") || id.endsWith ("Room")))
        {
            const bool overhead = id.endsWith ("Oh");
            const auto n = leadingNumber (id, 5, length - (overhead ? 2 : 4));
            if (stored)
                set.stems["@" + slotKey (n) + (overhead ? ".oh" : ".room")].volumeDb =
                    within (x, stemLowDb, stemHighDb);
        }
        else
        {
            continue;
        }
        params.removeChild (i, nullptr);
    }

    std::erase_if (set.curves,
                   [] (const auto& entry) { return entry.second.value == 0 && !entry.second.enabled; });
    return Tweaks::format (set);
}

juce::String DrumProcessor::extractLegacyMix (juce::ValueTree params)
{
    auto* object = new juce::DynamicObject();
    const juce::var result (object);
    // Visited from the last child: the first of two equal ids in document order is set last and wins.
    for (int i = params.getNumChildren(); --i >= 0;)
    {
        const auto child = params.getChild (i);
        const auto id = child[idProperty].toString();
        if (!isLegacyMixId (id))
            continue;
        const auto& value = child[valueProperty];
        if (value.isDouble() || value.isInt() || value.isInt64())
        {
            const double number = (double)value;
            if (!std::isfinite (number))
                object->removeProperty (juce::Identifier (id));
            else
                object->setProperty (juce::Identifier (id),
                                     std::abs (number) < mixValueLimit
                                         ? value
                                         : juce::var (std::copysign (mixValueLimit, number)));
        }
        else
            object->setProperty (juce::Identifier (id), value);
        params.removeChild (i, nullptr);
    }
    return object->getProperties().isEmpty() ? juce::String() : writeJsonText (result);
}
} // namespace halvek::drums
