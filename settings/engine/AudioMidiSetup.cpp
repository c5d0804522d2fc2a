// The device page hook.
#include "settings/engine/AudioMidiSetup.h"

#include "settings/card/SettingsHost.h"

namespace halvek::drums
{
// Reaches the device page through two callbacks kept in one shared record; until both are set, or
// while available answers false, the page counts as unavailable and showing it returns false
// without calling show.
AudioMidiSetup& audioMidiSetup()
{
    static AudioMidiSetup setup;
    return setup;
}

bool audioMidiSetupAvailable()
{
    const auto& setup = audioMidiSetup();
    return setup.show && setup.available && setup.available();
}

bool showAudioMidiSetup (juce::Component* host)
{
    if (host == nullptr || !audioMidiSetupAvailable())
        return false;
    return audioMidiSetup().show (*host);
}

void openAudioMidiSetup (juce::Component* origin)
{
    if (origin != nullptr)
        showAudioMidiSetup (settingsHostFor (*origin));
}
} // namespace halvek::drums
