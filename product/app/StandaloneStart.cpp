// The standalone program's start.
#include "product/app/StandaloneStart.h"

#include "product/processor/KiruProcessor.h"
#include "product/standalone/AudioSetup.h"
#include "product/standalone/DeviceSetup.h"
#include "product/standalone/DeviceTypes.h"
#include "product/standalone/StandaloneRouting.h"
#include "settings/card/SettingsHost.h"
#include "settings/engine/AudioMidiSetup.h"

namespace juce
{
namespace
{
constexpr int minimumBufferSize = 64;

// The program hosts the product's processor as the plug-in factory makes it.
std::unique_ptr<AudioProcessor> createProductProcessor()
{
    return std::unique_ptr<AudioProcessor> (::createPluginFilter());
}

// A processor with a multi-channel main input is given one input channel.
void limitInputToOne (HalvekStandaloneHolder& holder)
{
    auto* processor = holder.getProcessor();
    if (processor == nullptr)
        return;
    auto& config = holder.channelConfiguration;
    auto* in = processor->getBus (true, 0);
    auto* out = processor->getBus (false, 0);
    const short outs = (short)(out != nullptr ? out->getDefaultLayout().size() : 0);
    bool reload = false;
    if (config.isEmpty() && in != nullptr && in->getDefaultLayout().size() > 1)
    {
        config.add ({1, outs});
        reload = true;
    }
    else if (!config.isEmpty() && config[0].numIns > 1)
    {
        config.set (0, {1, config[0].numOuts});
        reload = true;
    }
    if (reload)
        holder.reloadAudioDeviceState (true);
}

// When no saved device opened, each device type is tried in turn.
void openAnyDevice (AudioDeviceManager& manager)
{
    if (manager.getCurrentAudioDevice() != nullptr)
        return;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        if (!type->getDeviceNames (false).isEmpty())
            manager.setCurrentAudioDeviceType (type->getTypeName(), false);
        if (manager.getCurrentAudioDevice() != nullptr)
            break;
    }
}

// Once per settings file (every time without one): the card opens over the editor as soon as the
// window shows, so that a user whose computer offered no device can choose one.
void offerAudioSetup (HalvekStandaloneWindow& window, PropertySet* settings)
{
    if (window.getHolder().getDeviceManager().getCurrentAudioDevice() != nullptr)
        return;
    if (settings != nullptr)
    {
        if (settings->getBoolValue (audioSetupOfferedKey, false))
            return;
        settings->setValue (audioSetupOfferedKey, true);
    }
    Component::SafePointer<HalvekStandaloneWindow> safe (&window);
    MessageManager::callAsync (
        [safe]
        {
            if (safe == nullptr)
                return;
            if (auto* content = safe->getContentComponent())
                halvek::showStandaloneAudioSettings (halvek::settingsHostFor (*content));
        });
}
} // namespace

std::unique_ptr<HalvekStandaloneWindow> startStandaloneWindow (const StandaloneStart& start)
{
    auto holder = std::make_unique<HalvekStandaloneHolder> (
        start.settings, &createProductProcessor,
        start.deviceTypes ? start.deviceTypes
                          : std::function<void (AudioDeviceManager&)> (&halvek::addStandaloneDeviceTypes));
    limitInputToOne (*holder);
    auto& manager = holder->getDeviceManager();
    openAnyDevice (manager);

    // The engine settings' "Audio/MIDI Setup..." shows this program's card.
    halvek::drums::audioMidiSetup() = {[] { return halvek::standaloneRouting().deviceManager != nullptr; },
                                       [] (Component& host)
                                       { return halvek::showStandaloneAudioSettings (&host) != nullptr; }};

    halvek::pinSampleRate (manager, start.sampleRate);
    halvek::standaloneRouting().minBufferSize = minimumBufferSize;
    halvek::raiseBufferSize (manager, minimumBufferSize);

    auto window = std::make_unique<HalvekStandaloneWindow> (
        start.title, LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
        std::move (holder), start.statusView);
    offerAudioSetup (*window, start.settings);
    return window;
}

void endStandalone()
{
    halvek::drums::audioMidiSetup() = {};
}
} // namespace juce
