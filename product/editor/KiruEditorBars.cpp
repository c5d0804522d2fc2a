// The product editor's hooks on its header and footer: the kit buttons load the product's kits,
// the header shows the playing kit, the menu button's dot tells of unseen updates and news, the
// presets are those of the playing or else the first product kit, and the footer's keys button
// shows or hides the keys strip.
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
    bar.onKitClicked = [this] (const juce::String& kitId) { product().requestKit (kitId); };
    // The menu button's dot: an update or a news campaign not yet seen in the menu.
    bar.menuAttention = [this] { return product().hasNews (true); };
    bar.kitToShow = playingKit;
    bar.kitForPresets = [playingKit]
    {
        const auto kit = playingKit();
        return KiruProcessor::isProductKit (kit) ? kit : juce::String (KiruProcessor::grande);
    };

    productFooter().onKeys = [this]
    {
        processor.state_.keysOpen.set (! keysOpen(), {});
        applyLayout();
    };
}
