// The engine settings card's description, metrics and showing.
#include "settings/engine/EngineSettings.h"

#include "processor/drum/DrumProcessor.h"
#include "settings/card/SettingsHost.h"
#include "settings/engine/AudioMidiSetup.h"
#include "settings/engine/EngineSettingRows.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
// Assembles the description of the settings card from sections of rows and shows it over the host
// found for the origin. Many rows come from the shared builders; preload, window size and pitch
// are put together here with conversions or texts of their own. The rows hold references to the
// processor and its state, which must outlive the card, while the origin is held through safe
// pointers, since it may be deleted while the card is open.
SettingsRow preloadRow (DrumProcessor& processor)
{
    auto& frames = processor.state_.defaultPreloadFrames;
    SettingsRow row;
    row.label = "RAM Preload";
    row.tipKey = "preload";
    row.choices = preloadChoices (processor);
    // Works the texts out afresh when asked, as the memory figures change with the kits loaded;
    // choices holds only the texts made while the row is built.
    row.choicesNow = [&processor] { return preloadChoices (processor); };
    row.choiceIndex = [&frames] { return preloadIndex (frames.get()); };
    row.choose = [&frames] (int index) { frames.set (preloadFramesOfChoice (index), {}); };
    return row;
}

SettingsRow windowRow (juce::Component& origin, PluginState& state)
{
    SettingsRow row;
    row.label = "Window Size";
    row.tipKey = "window";
    juce::Component::SafePointer<juce::Component> safe (&origin);
    row.valueText = [safe]() -> juce::String
    {
        if (safe == nullptr)
            return {};
        // Starts at the parent and stops at the nearest plug-in editor; without one the row gets
        // an empty value text.
        for (auto* c = safe->getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
                return juce::String (c->getWidth()) + " " +
                       juce::String::charToString ((juce::juce_wchar)0x00d7) + " " +
                       juce::String (c->getHeight());
        return {};
    };
    const auto effective = [&state]
    {
        // A scale of 0 or less means that the instance has none of its own and follows the
        // default: with 0 stored and a default of 1.25 the effective scale is 1.25.
        const float scale = state.skinScale.get();
        return scale > 0.0f ? scale : state.defaultSkinScale.get();
    };
    // Scales are floats, so a difference below 0.001 counts as equal.
    row.isDefault = [&state, effective]
    { return std::abs (effective() - state.defaultSkinScale.get()) < 0.001f; };
    row.makeDefault = [&state, effective] { state.defaultSkinScale.set (effective(), {}); };
    return row;
}

SettingsRow pitchRow (PluginState& state)
{
    SettingsRow row;
    row.label = "Pitch Method";
    row.tipKey = "pitch";
    row.choices = {"Natural", "Legacy"};
    // Natural is listed first, so index 0 stands for true, the reverse of the order in
    // twoChoiceRow.
    row.choiceIndex = [&state] { return state.naturalPitch.get() ? 0 : 1; };
    row.choose = [&state] (int index) { state.naturalPitch.set (index == 0, {}); };
    row.isDefault = [&state] { return state.naturalPitch.get() == state.defaultNaturalPitch.get(); };
    row.makeDefault = [&state] { state.defaultNaturalPitch.set (state.naturalPitch.get(), {}); };
    return row;
}

SettingsSection section (const juce::String& title, std::vector<SettingsRow> rows)
{
    SettingsSection s;
    s.title = title;
    s.rows = std::move (rows);
    return s;
}
} // namespace

SettingsSpec engineSettingsSpec (juce::Component& origin, DrumProcessor& processor)
{
    auto& state = processor.state_;
    const auto& product = processor.product_;
    SettingsSpec spec;
    spec.title = "Settings";

    const juce::StringArray voices{"64", "128", "256"};
    spec.sections.push_back (
        section ("Disk and Memory",
                 {preloadRow (processor), toggleRow ("Load Both Kits", "bothkits", state.defaultBothKits)}));
    spec.sections.push_back (section (
        "Processing",
        {choiceRow ("Voice Limit", "voices", voices, state.voiceLimit, state.defaultVoiceLimit),
         qualityRow ("Playback Quality", "quality", state.playQuality, state.defaultPlayQuality),
         qualityRow ("Bouncing Quality", "offline", state.bounceQuality, state.defaultBounceQuality)}));
    spec.sections.push_back (section (
        "Interface", {windowRow (origin, state), toggleRow ("Show Values", "values", state.showValues),
                      twoChoiceRow ("Solo Mode", "solo", "X-OR", "Latch", state.soloLatch),
                      toggleRow ("Light Komplete Kontrol Keys", "keylights", state.keyLights)}));
    spec.sections.push_back (section (
        "Missed Audio",
        {twoChoiceRow ("On Missed Audio", "miss", "Keep Playing", "Stop and Warn", state.stopOnMiss)}));
    // The indexes here and below follow the order of the pushes above: 2 is Interface, 1 is
    // Processing. A section inserted before them would send these rows to the wrong place.
    if (product.welcomeVideo)
        spec.sections[2].rows.push_back (toggleRow ("Show Welcome Video", "welcome", state.welcomeVideo));
    if (product.naturalPitch)
        spec.sections[1].rows.push_back (pitchRow (state));

    // With "All" in front the stored index equals the channel number: 0 is "All" and 10 is channel
    // 10.
    juce::StringArray channels{"All"};
    for (int channel = 1; channel <= 16; ++channel)
        channels.add (juce::String (channel));
    spec.sections.push_back (section ("MIDI", {choiceRow ("MIDI Channel", "midichannel", channels,
                                                          state.midiChannel, state.defaultMidiChannel)}));

    spec.makeDefaultTipKey = "makeDefault";
    spec.closeOnOutsideClick = false;
    spec.tipFor = &engineSettingTip;

    juce::Component::SafePointer<juce::Component> safeOrigin (&origin);
    spec.textAction = SettingsAction{
        "Reset Defaults", [&state, safeOrigin] { resetEngineSettings (state, safeOrigin.getComponent()); },
        "reset", false};
    // Checked once, while the description is built. The click checks again, so a device manager
    // gone by then makes it do nothing.
    if (audioMidiSetupAvailable())
        spec.footerAction = SettingsAction{"Audio/MIDI Setup...",
                                           [safeOrigin] { openAudioMidiSetup (safeOrigin.getComponent()); },
                                           {},
                                           false};

    // The first section keeps its default flag and every later one is marked, so a new section has
    // to be pushed before this loop.
    for (std::size_t i = 1; i < spec.sections.size(); ++i)
        spec.sections[i].sameColumn = true;
    return spec;
}

SettingsCardMetrics engineSettingsMetrics()
{
    // The framework's defaults are this card's numbers.
    return {};
}

SettingsCard* showEngineSettingsCard (juce::Component& origin, DrumProcessor& processor)
{
    return showSettings (settingsHostFor (origin), engineSettingsSpec (origin, processor),
                         engineSettingsMetrics());
}
} // namespace halvek::drums
