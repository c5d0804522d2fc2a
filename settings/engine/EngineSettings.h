// The "Settings" card of the drum instrument: RAM preload with what each choice costs for the kit
// loaded, both kits, voices, play and bounce quality, pitch method, window size, interface switches,
// missed-audio behaviour and MIDI channel, with "Make default" on the per-instance settings and
// "Reset Defaults". Every row writes a field of the processor's state; what a change does lives in
// the change callbacks the processor installs. Message thread only.
#pragma once

#include "settings/card/SettingsCard.h"

namespace halvek::drums
{
class DrumProcessor;
class PluginState;

// The card's description; the origin is the control the request came from (the header's settings button):
// the window size is read from the editor above it and "Reset Defaults" resets that editor's scale.
SettingsSpec engineSettingsSpec (juce::Component& origin, DrumProcessor& processor);
SettingsCardMetrics engineSettingsMetrics();
// Shows the card over the origin's editor; null when there is no host.
SettingsCard* showEngineSettingsCard (juce::Component& origin, DrumProcessor& processor);

// The hover tip of a row's tip key; empty for any other key.
juce::String engineSettingTip (const juce::String& key);

// "Reset Defaults": every engine setting and default back to its factory value, the pitch method to
// its default, and the origin's editor back to the default window scale.
void resetEngineSettings (PluginState& state, juce::Component* origin);

// The four "RAM Preload" texts: the name, and with a kit loaded the memory its heads take at that
// preload, the parked kit's included ("Normal, 840 MB", "Large, 1.6 GB").
juce::StringArray preloadChoices (DrumProcessor& processor);
// The choice a stored preload shows: 3 ("Full") for 0 or less, else the nearest size in log distance.
int preloadIndex (int frames);
// The frames stored for a choice.
int preloadFramesOfChoice (int index);
} // namespace halvek::drums
