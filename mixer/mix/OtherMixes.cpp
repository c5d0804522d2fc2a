// The per-kit mixes read from and written to their one-line JSON text.
#include "mixer/mix/OtherMixes.h"

#include "mixer/mix/JsonText.h"
#include "mixer/mix/MixText.h"

namespace halvek::drums
{
namespace
{
// Reads and writes the mixes kept per kit as one JSON object. Each kit's mix passes through
// mixer::readMix and mixer::writeMix, so it obeys the same rounding and dropping rules as a single
// mix, while presets and tweaks travel as plain strings under the kit's name. Text that does not
// parse gives no entries and live as false.
juce::Identifier identifier (const std::string& text)
{
    return juce::Identifier (juce::String::fromUTF8 (text.data(), (int)text.size()));
}

template <typename Visit> void forEachProperty (const juce::var& object, Visit&& visit)
{
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            visit (property.name.toString().toStdString(), property.value);
}

juce::var textObject (const std::map<std::string, std::string>& entries)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    for (const auto& [key, value] : entries)
        object->setProperty (identifier (key), juce::String::fromUTF8 (value.data(), (int)value.size()));
    return result;
}
} // namespace

OtherMixes readOtherMixes (const juce::String& text)
{
    OtherMixes mixes;
    const auto parsed = parseJsonText (text);
    // Just the exact string "Natural" counts; a missing member or any other value means "Mixed".
    mixes.live = parsed["live"].isString() && parsed["live"].toString() == "Natural";
    forEachProperty (parsed["kits"], [&] (const std::string& kit, const juce::var& mix)
                     { mixes.kits[kit] = mixer::readMix (mix); });
    forEachProperty (parsed["presets"], [&] (const std::string& kit, const juce::var& value)
                     { mixes.presets[kit] = value.toString().toStdString(); });
    // The tweaks are themselves JSON text, held here as one escaped string and not parsed at this
    // point.
    forEachProperty (parsed["tweaks"], [&] (const std::string& kit, const juce::var& value)
                     { mixes.tweaks[kit] = value.toString().toStdString(); });
    return mixes;
}

juce::String writeOtherMixes (const OtherMixes& mixes)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("version", 1);
    object->setProperty ("live", mixes.live ? "Natural" : "Mixed");
    auto* kits = new juce::DynamicObject();
    // Attached while still empty: the var shares the object, so the kits added below appear in the
    // result.
    object->setProperty ("kits", juce::var (kits));
    for (const auto& [kit, settings] : mixes.kits)
        kits->setProperty (identifier (kit), mixer::writeMix (settings));
    // Empty maps are left out, since a missing member reads back as an empty map.
    if (!mixes.presets.empty())
        object->setProperty ("presets", textObject (mixes.presets));
    if (!mixes.tweaks.empty())
        object->setProperty ("tweaks", textObject (mixes.tweaks));
    return writeJsonText (result);
}
} // namespace halvek::drums
