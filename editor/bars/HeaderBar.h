// The generic header, one 36-pixel row: the kit menu button, preset stepping and the preset menu,
// snapshot slots A and B, undo and redo, the load readout with a note light, the master fader
// with its level meter, "Lane" (hidden) and "Keys" for the owner's actions, the settings button
// and the collapse button. The editor makes it when the product gives no header. Message thread.
#pragma once

#include "core/meters/LevelMeter.h"
#include "editor/bars/DrumHeader.h"
#include "editor/bars/HeaderButtons.h"
#include "editor/bars/Meter.h"
#include "editor/bars/Readouts.h"
#include "editor/presets/PresetBarController.h"
#include "editor/presets/ProcessorPresetMenuHost.h"

#include <memory>

namespace halvek::drums
{
class DrumProcessor;

class HeaderBar : public DrumHeader
{
public:
    explicit HeaderBar (DrumProcessor& processor);
    ~HeaderBar() override;

    // Given a name, makes a custom kit of the playing kit and answers its file's path (empty on
    // failure); without it the kit menu has no save item.
    std::function<juce::String (const juce::String&)> saveCustomKit;
    std::function<void()> onLane;
    std::function<void()> onKeys;

    int preferredHeight() const override { return 36; }
    halvek::Slider& masterFader() override { return master; }
    void refresh (double nowMs) override;
    void setCollapsed (bool collapsed) override;
    void showSettingsMenu() override;

    // The kit menu under the kit button.
    void showKitMenu();
    // The kit menu's items as they are now (tests read them).
    juce::PopupMenu kitMenu();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Read by tests.
    juce::Label& statusLabel() { return status; }
    juce::Rectangle<int> activityLight() const { return light; }
    bool activityLit() const { return litUntilMs > lastTick; }
    juce::AlertWindow* saveDialogWindow() const { return saveDialog.get(); }
    PresetBarController& presetBar() override { return bar; }

private:
    void saveAsCustomKit();
    void chooseKitFile();

    DrumProcessor& processor;
    ProcessorPresetMenuHost presetHost;
    halvek::DirectionButton collapse{"Collapse"};
    juce::TextButton kitButton, previous{"<"}, presetButton, next{">"}, slotA{"A"}, slotB{"B"}, undo{"Undo"},
        redo{"Redo"}, settings{"Settings"}, lane{"Lane"}, keys{"Keys"};
    PresetBarController bar;
    juce::Label status;
    halvek::Slider master{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    OutputPeaks outputPeaks;
    halvek::LevelMeter level;
    halvek::Meter meter;
    juce::Rectangle<int> light;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    int activityCount = 0;
    double litUntilMs = 0.0;
    double lastTick = 0.0;
    double statusAtMs = -1.0e9;
    JUCE_DECLARE_WEAK_REFERENCEABLE (HeaderBar)
};
} // namespace halvek::drums
