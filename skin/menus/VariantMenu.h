// The variant menu of one piece (lists "piece:<id>.variants"): "None" and one row per variant of
// the playing kit; a variant that can be auditioned carries a play icon that starts or stops its
// preview without choosing it, and a variant not downloaded yet leads to the kit download.
// Message thread only.
#pragma once

#include "skin/menus/PreviewRow.h"
#include "skin/menus/SkinMenus.h"

namespace halvek::drums::skin
{
// A variant row: the label, ticked when it is the piece's current variant, drawn in the audition
// colour while its preview sounds.
class VariantItem : public PreviewRow
{
public:
    VariantItem (juce::String label, bool ticked, std::function<void()> play, std::function<bool()> playing);
    void paint (juce::Graphics& g) override;
    bool isTicked() const { return ticked; }

    static constexpr juce::uint32 previewingColour = 0xffd8dbe0;

private:
    const bool ticked;
};

// A variant whose samples are not installed: the label after a download glyph.
class DownloadItem : public PreviewRow
{
public:
    DownloadItem (juce::String label, std::function<void()> play, std::function<bool()> playing);
    void paint (juce::Graphics& g) override;
    juce::String rowTooltip() override;
};

// The download glyph (stem, arrow head and tray) outlined for filling, inside the box.
juce::Path downloadIcon (juce::Rectangle<float> box);

// The piece's menu; `onPick` receives the chosen variant's name, empty for "None".
Menu<std::string> pieceMenu (SkinView& view, const std::string& pieceId,
                             std::function<void (const std::string&)> onPick);

// The choice of a variant row: the piece takes the variant, and every piece the element links
// takes its variant at the same position (none when it has fewer).
void chooseVariantRow (SkinView& view, const Element& element, const std::string& id);
} // namespace halvek::drums::skin
