// The device settings window.
#include "product/standalone/DeviceSettingsWindow.h"

#include "product/standalone/StandaloneRouting.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace halvek
{
namespace
{
// Keeps at most one device settings window through a static SafePointer, which turns null by
// itself when the dialog is deleted. The opener therefore asks it first, raises a living window,
// and otherwise launches a new dialog and stores it there.
juce::Component::SafePointer<juce::DialogWindow>& openWindow()
{
    static juce::Component::SafePointer<juce::DialogWindow> window;
    return window;
}
} // namespace

void openDeviceSettings (juce::Component& owner)
{
    auto& window = openWindow();
    if (window != nullptr)
    {
        window->toFront (true);
        return;
    }
    auto* manager = standaloneRouting().deviceManager;
    if (manager == nullptr)
        return;
    // No input channels are offered, 1 to 256 outputs are, shown as stereo pairs; MIDI inputs are
    // listed, a MIDI output is not.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (*manager, 0, 0, 1, 256, true, false, true, false);
    selector->setSize (520, 480);
    juce::DialogWindow::LaunchOptions options;
    // The dialog deletes the selector from here on, so the unique_ptr has to let go of it.
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio and MIDI settings";
    options.dialogBackgroundColour = owner.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    window = options.launchAsync();
}
} // namespace halvek
