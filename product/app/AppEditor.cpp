// The program's editor and its device settings window.
#include "product/app/AppEditor.h"

#include "editor/shell/DrumEditor.h"
#include "product/standalone/StandaloneRouting.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace kiru
{
namespace
{
void openDeviceSettings (juce::Component& owner)
{
    // Becomes null by itself when the dialog is deleted, so one window serves the whole process
    // and a closed one is built anew.
    static juce::Component::SafePointer<juce::DialogWindow> window;
    if (window != nullptr)
    {
        window->toFront (true);
        return;
    }
    auto* manager = halvek::standaloneRouting().deviceManager;
    if (manager == nullptr)
        return;
    // No audio inputs, 1 to 256 outputs shown as stereo pairs, MIDI inputs but no MIDI output. The
    // selector keeps a reference to the manager, which must outlive the window.
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (*manager, 0, 0, 1, 256, true, false, true, false);
    selector->setSize (520, 480);
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio and MIDI settings";
    options.dialogBackgroundColour = owner.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    window = options.launchAsync();
}
} // namespace

juce::AudioProcessorEditor* createAppEditor (halvek::drums::DrumProcessor& processor)
{
    auto editor = std::make_unique<DrumEditor> (processor);
    auto& header = editor->header();
    // The capture copies the existing extension before the assignment replaces it, so the generic
    // entries still come first.
    header.menuExtension = [generic = header.menuExtension, owner = editor.get()] (juce::PopupMenu& menu)
    {
        if (generic)
            generic (menu);
        // Checked each time the menu is built, so the entry appears only while a device manager
        // exists.
        if (halvek::standaloneRouting().deviceManager != nullptr)
            menu.addItem ("Audio and MIDI settings...", [safe = juce::Component::SafePointer<juce::Component> (owner)]
                          {
                              // The choice can arrive after the editor is gone.
                              if (safe != nullptr)
                                  openDeviceSettings (*safe);
                          });
    };
    editor->open();
    // Ownership passes to the caller.
    return editor.release();
}
} // namespace kiru
