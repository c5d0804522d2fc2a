// The mixer host's links to the insert host and the tweaks: the "Mixed" setup's inserts become the
// insert host's text, and its microphone levels the tweaks' stem levels.
#include "mixer/host/MixerHost.h"

#include "mixer/inserts/InsertHost.h"
#include "mixer/mix/JsonText.h"
#include "mixer/mix/MixText.h"
#include "mixer/tweaks/Tweaks.h"

namespace halvek::drums::mixer
{
void MixerHost::attach (InsertHost& inserts, Tweaks* kitTweaks)
{
    insertHost = &inserts;
    tweaks = kitTweaks;
    inserts.textSource = [this]
    { return mix.mixed.inserts.isVoid() ? juce::String() : writeJsonText (mix.mixed.inserts); };
    inserts.storeText = [this] (const juce::String& text, const juce::String& undoLabel)
    {
        auto next = mix;
        next.mixed.inserts = parseJsonText (text);
        writeMixSetting (next, undoLabel);
    };
    reloadInserts = [this] { insertHost->reload(); };
    attachTweaks();
    fields.inserts.onChange = [this] (const juce::String&) { convertLegacyMix(); };
    inserts.reload();
}

void MixerHost::attachTweaks()
{
    if (tweaks == nullptr)
        return;
    tweaks->levels.read = [this] (const std::string& key) -> std::optional<float>
    {
        const auto found = mix.mixed.mics.find (key);
        if (found == mix.mixed.mics.end())
            return std::nullopt;
        return found->second;
    };
    tweaks->levels.write = [this] (const std::string& key, float levelDb, const juce::String& undoLabel)
    {
        auto next = mix;
        if (levelDb != 0.0f)
            next.mixed.mics[key] = levelDb;
        else
            next.mixed.mics.erase (key);
        writeMixSetting (next, undoLabel);
    };
}
} // namespace halvek::drums::mixer
