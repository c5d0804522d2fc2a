// The product editor's hooks on its header and footer: the kit buttons choose the product's kits
// through the Kit Manager page, the header shows the kit the page treats as on show, the menu
// opens Manage Kits and its button's dot tells of unseen updates and news, the presets are those of
// the playing or else the first product kit, and the footer's keys button shows or hides the keys
// strip.
#include "product/editor/KiruEditor.h"

#include "product/processor/KiruProcessor.h"

void KiruEditor::installHeaderAndFooterHooks()
{
    auto& bar = productHeader();
    const auto playingKit = [this]
    {
        const auto* kit = processor.kitHost_.current();
        return kit != nullptr ? juce::String (kit->kit.name) : juce::String();
    };
    bar.onKitClicked = [this] (const juce::String& kitId) { requestKit (kitId); };
    bar.kitToShow = [this] { return kitManager.kitToShow(); };
    // While the welcome form or the manual page shows and no kit is usable, there is no kit to choose.
    bar.kitControlsBlocked = [this]
    {
        const int mode = kitManager.currentMode();
        return (mode == kiru::KiruContentPanel::welcome || mode == kiru::KiruContentPanel::manualInstall) &&
               !kitManager.hasUsableKit();
    };
    // Kit updates count for the menu's dot only while Manage Kits, which shows them, is not open.
    const auto managerOpen = [this]
    {
        const int mode = kitManager.currentMode();
        return mode == kiru::KiruContentPanel::welcome || mode == kiru::KiruContentPanel::manage ||
               mode == kiru::KiruContentPanel::manualInstall;
    };
    bar.menuAttention = [this, managerOpen] { return product().hasNews (!managerOpen()); };
    bar.beforeSettingsMenu = [this] { product().dismissUpdates(); };
    bar.addProductMenuItems =
        [this, managerOpen, safe = juce::Component::SafePointer<KiruEditor> (this)] (juce::PopupMenu& menu)
    {
        juce::PopupMenu::Item item ("Manage Kits...");
        item.action = [safe]
        {
            if (safe != nullptr)
                safe->showKitManager();
        };
        if (!product().kitsWithUpdates().empty() && !managerOpen())
        {
            auto dot = std::make_unique<juce::DrawablePath>();
            juce::Path circle;
            circle.addEllipse (0.0f, 0.0f, 8.0f, 8.0f);
            dot->setPath (circle);
            dot->setFill (juce::Colour (0xffd75547));
            item.image = std::move (dot);
        }
        menu.addItem (std::move (item));
    };
    bar.kitForPresets = [playingKit]
    {
        const auto kit = playingKit();
        return KiruProcessor::isProductKit (kit) ? kit : juce::String (KiruProcessor::grande);
    };

    productFooter().onKeys = [this]
    {
        processor.state_.keysOpen.set (!keysOpen(), {});
        applyLayout();
    };
}
