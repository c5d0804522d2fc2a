// The mixer host's settings: the change callbacks that re-read them, and the edits that write them.
#include "mixer/host/MixerHost.h"

#include "mixer/host/OutputRouting.h"
#include "mixer/mix/MixText.h"
#include "mixer/mix/OtherMixes.h"
#include "params/ids/MixerRanges.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::mixer
{
// Parses three settings into the members mix, solo and routing, and turns edits back into setting
// text. An edit changes a copy and writes that to its setting; the setting's change callback then
// parses the text into the member and republishes, so the edit methods leave those members alone.
// Callbacks go in before the first reads, and those reads run with reloadInserts and onMixChanged
// still empty. Return offsets are the exception: they live only in a member, so their setter
// republishes itself.
MixerHost::MixerHost (MixerFields fieldsIn, PlayingKit& kitHostIn) : fields (fieldsIn), kitHost (kitHostIn)
{
    fields.mix.onChange = [this] (const juce::String&) { readMix(); };
    fields.solo.onChange = [this] (const juce::String&) { readSolo(); };
    fields.outputs.onChange = [this] (const juce::String&) { readOutputs(); };
    fields.mixLegacy.onChange = [this] (const juce::String&) { convertLegacyMix(); };
    readMix();
    readSolo();
    readOutputs();
}

void MixerHost::readMix()
{
    mix = readMixText (fields.mix.get());
    republish();
    if (reloadInserts)
        reloadInserts();
    if (onMixChanged)
        onMixChanged();
}

void MixerHost::readSolo()
{
    // Emptied first, so a channel whose line has gone stops being soloed; a repeated line
    // collapses in the set.
    solo.clear();
    for (const auto& line : juce::StringArray::fromLines (fields.solo.get()))
        if (line.isNotEmpty())
            solo.insert (line.toStdString());
    republish();
}

void MixerHost::readOutputs()
{
    routing = readOutputsText (stereoOutputs, monoOutputs, fields.outputs.get());
    republish();
}

void MixerHost::republish()
{
    if (auto* kit = kitHost.playingKit())
        publish (*kit);
}

void MixerHost::writeMixSetting (const MixSettings& settings, const juce::String& undoLabel)
{
    fields.mix.set (writeMixText (settings), undoLabel);
}

void MixerHost::setValue (const ParameterAddress& address, const juce::String& undoLabel, float newValue)
{
    // NaN would pass through the clamp below and make the cast to int undefined.
    if (!std::isfinite (newValue))
        return;
    if (address.what == What::solo)
    {
        auto next = solo;
        if (newValue >= 0.5f)
            next.insert (address.channel);
        else
            next.erase (address.channel);
        fields.solo.set (joinLines (next));
        return;
    }
    if (address.what == What::output)
    {
        // With 17 names, 2.5 gives index 2, 3.5 gives 4 and 40 gives 16; an empty list gives 0.
        const int names = (address.scope == scopeMaster ? masterOutputNames : outputNames).size();
        // The nearest index, halves to even (the default rounding mode), within the list.
        const double nearest = std::nearbyint ((double)newValue);
        const int index = (int)std::clamp (nearest, 0.0, (double)(std::max (names, 1) - 1));
        auto next = routing;
        next[targetKey (address)] = index;
        fields.outputs.set (outputsText (next));
        return;
    }
    auto next = mix;
    if (address.what == What::attack || address.what == What::hold || address.what == What::decay)
    {
        // Moving an envelope time is asking for the envelope: it comes on in the same step.
        if (snapToSpec (address, newValue) != value (address, linkedKit()))
            storeValue (next.mixed.values, {scopeBus, address.channel, What::env, {}}, 1.0f);
    }
    if (!storeValue (next.mixed.values, address, newValue))
    {
        // A value that storeValue does not take goes into the setup map: toggles as exactly 0 or
        // 1, with 0.5 counting as on, anything else snapped.
        const auto spec = parameterSpec (address);
        next.setup[targetKey (address)] =
            spec.toggle ? (newValue >= 0.5f ? 1.0f : 0.0f) : snapToSpec (address, newValue);
    }
    // An edit that changes nothing writes nothing, so it adds no undo step.
    if (!sameSettings (next, mix))
        writeMixSetting (next, undoLabel);
}

void MixerHost::restoreKitMix (const std::string& kitName)
{
    const auto others = readOtherMixes (fields.otherMixes.get());
    const auto found = others.kits.find (kitName);
    // A kit without a kept mix leaves the current mix in place.
    if (found != others.kits.end() && !sameSettings (found->second, mix))
        writeMixSetting (found->second, "Load kit");
}

std::optional<juce::String> MixerHost::rememberedTweaks (const std::string& kitName) const
{
    const auto others = readOtherMixes (fields.otherMixes.get());
    const auto found = others.tweaks.find (kitName);
    if (found == others.tweaks.end())
        return std::nullopt;
    return juce::String::fromUTF8 (found->second.data(), (int)found->second.size());
}

void MixerHost::setReturnOffset (const std::string& returnId, float offsetDb)
{
    // NaN compares unequal to 0, so the finite test is what sends it to the erase.
    if (offsetDb != 0.0f && std::isfinite (offsetDb))
        returnOffsets[returnId] = offsetDb;
    else
        returnOffsets.erase (returnId);
    republish();
}

void MixerHost::clearSolo (const juce::String& undoLabel)
{
    fields.solo.set ({}, undoLabel);
}

void MixerHost::commit (const std::set<std::string>& soloSet, const std::map<std::string, int>& routingMap,
                        const MixSettings& settings)
{
    // The old settings are emptied first and the mix is written last, so its re-read finds the new
    // solo and outputs already stored.
    fields.mixLegacy.set ({});
    fields.inserts.set ({});
    fields.solo.set (joinLines (soloSet));
    fields.outputs.set (outputsText (routingMap));
    writeMixSetting (settings, {});
}

juce::String MixerHost::outputsText (const std::map<std::string, int>& routingMap) const
{
    // The qualification is needed: inside the class the plain name finds this method and hides the
    // free function.
    return mixer::outputsText (stereoOutputs, monoOutputs, routingMap);
}

const sampler::KitDescription* MixerHost::linkedKit() const
{
    const auto* kit = kitHost.playingKit();
    return kit != nullptr ? &kit->kit : nullptr;
}

juce::StringArray MixerHost::outputChoiceNames (bool master) const
{
    return master ? masterOutputNames : outputNames;
}
} // namespace halvek::drums::mixer
