// The product editor's hooks on its header and footer: the kit buttons choose the product's kits,
// the header shows the playing kit, the presets are those of the playing or else the first
// product kit, and the footer's keys button shows or hides the keys strip.
#include "product/editor/KiruEditor.h"

#include "product/processor/KiruProcessor.h"

void KiruEditor::requestKit (const juce::String& kit)
{
    auto& kiru = product();
    if (kiru.isKitUsable (kit))
        kiru.selectKit (kit);
    else if (auto* downloads = kiru.downloads(); downloads != nullptr && downloads->entryFor (kit).has_value())
        kiru.requestKit (kit); // the catalogue has it: it downloads, then loads
    else if (kitNotInstalled)
        kitNotInstalled (kit);
}

void KiruEditor::reportKitNotInstalled (const juce::String& kit)
{
    halvek::Notice notice;
    notice.key = "kit-not-installed";
    if (product().isRemoving (kit))
    {
        notice.title = kit + " is being removed";
        notice.message = "It cannot play while it is being removed.";
    }
    else
    {
        notice.title = kit + " is not installed";
        notice.message = "Put " + kit + ".hkit, or a folder " + kit + " holding " + kit +
                         ".json, into your kits folder: " + product().kitsFolder().getFullPathName() + ".";
    }
    if (processor.kitHost_.current() != nullptr)
        notice.message << " The kit that plays now keeps playing.";
    processor.notices_.report (notice);
}

void KiruEditor::installHeaderAndFooterHooks()
{
    auto& bar = productHeader();
    const auto playingKit = [this]
    {
        const auto* kit = processor.kitHost_.current();
        return kit != nullptr ? juce::String (kit->kit.name) : juce::String();
    };
    bar.onKitClicked = [this] (const juce::String& kitId) { requestKit (kitId); };
    kitNotInstalled = [this] (const juce::String& kit) { reportKitNotInstalled (kit); };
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
