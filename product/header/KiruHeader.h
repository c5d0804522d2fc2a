// The product's header, 60 pixels across the top of the product's editor: the logo mark and
// wordmark, a button per product kit, the preset selector with its previous and next steps, undo
// and redo with the snapshot slots A and B, the master label and the master fader with the output
// meter and clip lamp, and the menu button.
// The product editor installs its hooks; the editor shell ticks it. Message thread only.
#pragma once

#include "core/meters/LevelMeter.h"
#include "editor/bars/DrumHeader.h"
#include "editor/bars/Readouts.h"
#include "editor/presets/PresetBarController.h"
#include "editor/presets/PresetText.h"
#include "editor/presets/ProcessorPresetMenuHost.h"
#include "product/header/HeaderControls.h"
#include "product/header/MasterFader.h"

#include <memory>

namespace kiru
{
class KiruHeader : public halvek::drums::DrumHeader
{
public:
    // The product's kit ids, in button order.
    static const juce::StringArray& kitIds();
    // The logo mark, made once.
    static const juce::Path& logoPath();

    explicit KiruHeader (halvek::drums::DrumProcessor& processor);
    ~KiruHeader() override;

    // Hooks the product editor installs; each may be empty.
    std::function<void (const juce::String&)> onKitClicked;
    std::function<juce::String()> kitToShow;
    std::function<juce::String()> kitForPresets;
    std::function<bool()> kitControlsBlocked;
    std::function<bool()> menuAttention;
    std::function<void()> beforeSettingsMenu;
    std::function<void()> onPresetChanged;

    int preferredHeight() const override { return 60; }
    halvek::Slider& masterFader() override { return fader; }
    void refresh (double nowMs) override;
    void setCollapsed (bool) override {}
    void showSettingsMenu() override;

    // The preset button's text: short factory names; with the default preset and no kit loaded,
    // the default preset of the kit the presets are for.
    juce::String presetText();
    // The active preset as "factory:..." or "user:...".
    juce::String activePresetId() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Read by tests.
    KitButton& kitButton (int i) { return *kitButtons[(size_t)i]; }
    PresetButton& presetButton() { return preset; }
    MasterFader& fader_() { return fader; }
    halvek::LevelMeter& levelMeter() { return meter; }
    halvek::PresetBarController& presetBar() override { return bar; }
    IconButton& menuButton() { return menu; }
    HistoryButton& undoButton() { return undo; }
    HistoryButton& redoButton() { return redo; }
    SlotButton& slotButton (int slot) { return slot == 0 ? slotA : slotB; }
    juce::Rectangle<int> masterLabelArea() const { return masterLabel; }
    juce::Rectangle<int> logoArea() const { return logo; }
    juce::Rectangle<int> wordmarkArea() const { return wordmark; }
    juce::Rectangle<int> kitPanelArea() const { return kitPanel; }
    bool clipLit() const { return clipShown; }

private:
    void paintWordmark (juce::Graphics& g);
    juce::String shownKit() const;
    void refreshHistory();

    halvek::drums::DrumProcessor& processor;
    halvek::drums::ProcessorPresetMenuHost presetHost;
    halvek::drums::PresetTextCache textCache;
    std::vector<std::unique_ptr<KitButton>> kitButtons;
    PresetButton preset;
    StepButton previous{0}, next{1};
    HistoryButton undo{0}, redo{1};
    SlotButton slotA{"A"}, slotB{"B"};
    int shownUndos = -1, shownRedos = -1, shownSlot = -1;
    halvek::PresetBarController bar;
    MasterFader fader;
    IconButton menu;
    halvek::drums::OutputPeaks outputPeaks;
    halvek::LevelMeter meter;
    double clipLitUntilMs = -1.0;
    bool clipShown = false;
    double faderTextValue = -1.0e300; // the fader value faderText was made for
    juce::String faderText;
    juce::String lastPresetId;
    juce::Rectangle<int> logo, wordmark, kitPanel, masterLabel;
    int dividerX = 0;
};
} // namespace kiru
