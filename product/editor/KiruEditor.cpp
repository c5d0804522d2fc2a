/*
 * Assembles the product's editor on top of the generic one and places the parts it adds. The
 * constructor installs looks and hooks first, then registers the commands, resumes downloads and
 * opens the editor. The destructor takes back the hooks that point to this object. Layout and tick
 * calls then keep the keys strip, the layers and the footer's button in step with the settings.
 */
#include "product/editor/KiruEditor.h"

#include "core/platform/Folders.h"
#include "editor/look/KiruStyle.h"
#include "editor/shell/TestId.h"
#include "product/processor/KiruProcessor.h"
#include "product/skin/ProductSkinCopy.h"
#include "settings/audio/AudioSettingsOptions.h"

KiruEditor::KiruEditor (KiruProcessor& kiru)
    : DrumEditor (kiru, std::make_unique<kiru::KiruHeader> (kiru), std::make_unique<kiru::KiruFooter> (kiru)),
      kitManager (kiru), keys (kiru)
{
    kiru::style::installDialogLook();
    installProductLook();
    installKitManager();
    // The product's Audio/MIDI Setup stands in one column of wide rows.
    auto& audioCard = halvek::initAudioSettingsDefaults();
    audioCard.oneColumn = true;
    audioCard.metrics.minColumnWidth = 500.0f;
    installHeaderAndFooterHooks();
    halvek::setTestId (keys, "keys");
    keys.holdRelabel = [this] { return skinDecoding(); };
    // Added hidden: layoutExtra() shows it when the setting is on.
    addChildComponent (keys);

    // Read-outs sit on a layer that never takes a click, so the controls under it stay reachable.
    hintLayer.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hintLayer);
    hints.timings[halvek::popupHint] = {-1, 600, false, 600};
    hints.setPopupParent (&hintLayer);
    hints.enabled = processor.state_.showValues.get();
    processor.state_.showValues.onChange = [this] (bool on)
    {
        hints.enabled = on;
        if (!on)
            hints.tick(); // hides what is shown
    };

    processor.surface.showKitManager = [this] { showKitManager(); };

    raiseDialogLayer();
    halvek::setTestId (*this, "editor");
    registerCommands();

    // The downloads an earlier run left unfinished restart once the user sees the product.
    kiru.downloads()->resumeSavedQueue();
    open();
    syncKitManager();
    tickSplash();
}

// The settings and the surface hold callbacks that capture this editor, so they are cleared here
// before its members are destroyed.
KiruEditor::~KiruEditor()
{
    surface.showKitManager = nullptr;
    removeCommands();
    closeDown();
    processor.state_.showValues.onChange = nullptr;
    hints.setPopupParent (nullptr);
}

bool KiruEditor::keysOpen() const
{
    return processor.state_.keysOpen.get();
}

void KiruEditor::resized()
{
    DrumEditor::resized();
    hintLayer.setBounds (getLocalBounds());
    // The last one brought to the front ends on top: read-outs, then dialogs, then the splash
    // above them all.
    hintLayer.toFront (false);
    raiseDialogLayer();
    if (splash != nullptr)
    {
        splash->setBounds (getLocalBounds());
        splash->toFront (false);
    }
}

int KiruEditor::extraHeight()
{
    return keysOpen() ? keysHeight : 0;
}

void KiruEditor::layoutExtra (juce::Rectangle<int> area, float scale)
{
    const bool open = keysOpen();
    keys.setVisible (open);
    if (!open)
        return;
    // The strip is laid out in design units and scaled by its transform, so the area is divided by
    // the scale first. At 1.5, a top edge of 600 becomes 400, which the transform puts back at
    // 600, and the height of 78 shows as 117.
    keys.setTransform (juce::AffineTransform::scale (scale));
    keys.setBounds (0, juce::roundToInt ((float)area.getY() / scale),
                    juce::roundToInt ((float)area.getWidth() / scale), keysHeight);
}

std::string KiruEditor::fallbackSkin (bool& pending)
{
    const auto& description = product().product_;
    return kiru::productSkinFile (halvek::platform::productCacheFolder (description.maker, description.name),
                                  pending);
}

void KiruEditor::tickExtra (double now)
{
    // The button only mirrors the setting, so it changes without notifying its listeners.
    productFooter().keysButton().setToggleState (keysOpen(), juce::dontSendNotification);
    if (keys.isVisible())
        keys.tick (now);
}
