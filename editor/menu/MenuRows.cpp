// Custom menu rows.
#include "editor/menu/MenuRows.h"

#include "editor/menu/LinkRow.h"
#include "editor/look/LookAndFeel.h"
#include "editor/menu/MenuAutomation.h"
#include "editor/shell/TestId.h"

namespace halvek::detail
{
// Paints custom menu rows through the current look and feel and publishes the test id of the
// highlighted action row for automation. The area computed here starts at minus the row's x, so a
// row set in by 4 inside a 200 wide parent paints from -4 over 200. Both row types use it for
// painting and take their ideal size from the look. An action row writes the shared highlighted id
// when it paints highlighted and withdraws it when it paints unhighlighted or is destroyed.
juce::Rectangle<int> menuRowArea (const juce::Component& row)
{
    if (const auto* parent = row.getParentComponent())
        return {-row.getX(), 0, juce::jmax (0, parent->getWidth()), row.getHeight()};
    return row.getLocalBounds();
}

TipMenuItem::TipMenuItem (juce::String labelIn, const juce::String& id, bool tick, bool enable, bool link)
    : juce::PopupMenu::CustomComponent (true), label (std::move (labelIn)), ticked (tick), enabled (enable),
      isLink (link)
{
    if (id.isNotEmpty())
        setTestId (*this, id);
    // The painted area can start left of this component and end right of it, so clipping to its
    // own bounds would cut the highlight short.
    setPaintingIsUnclipped (true);
}

TipMenuItem::~TipMenuItem()
{
    releaseHighlight();
}

void TipMenuItem::paint (juce::Graphics& g)
{
    auto& look = getLookAndFeel();
    const auto area = menuRowArea (*this);
    const bool highlighted = isItemHighlighted();
    look.drawPopupMenuItem (g, area, false, enabled, highlighted, ticked, false, label, {}, nullptr, nullptr);
    if (auto* halvekLook = dynamic_cast<LookAndFeel*> (&look); halvekLook != nullptr && isLink)
        drawLinkRow (*halvekLook, g, area, enabled, highlighted);
    if (const auto id = testId (*this); id.isNotEmpty())
    {
        if (highlighted)
            e2e::highlightedTestId() = id;
        else
            releaseHighlight();
    }
}

void TipMenuItem::getIdealSize (int& width, int& height)
{
    auto& look = getLookAndFeel();
    look.getIdealPopupMenuItemSize (label, false, 0, width, height);
    // Reserves the room that the link part takes in paint(), under the same two conditions.
    if (auto* halvekLook = dynamic_cast<LookAndFeel*> (&look); halvekLook != nullptr && isLink)
        width += linkRowWidth (*halvekLook);
}

void TipMenuItem::releaseHighlight()
{
    const auto id = testId (*this);
    // The comparison keeps a late repaint harmless: if row B has already published its id when row
    // A repaints unhighlighted, A finds B's id and leaves it.
    if (id.isNotEmpty() && e2e::highlightedTestId() == id)
        e2e::highlightedTestId() = {};
}

juce::PopupMenu::CustomComponent* makeTipMenuItem (const juce::String& label, const juce::String& testId,
                                                   bool ticked, bool enabled, bool isLink)
{
    // The row is reference counted by its JUCE base class and starts without an owner, so the
    // caller must hand it to a counted pointer.
    return new TipMenuItem (label, testId, ticked, enabled, isLink);
}

//==================================================================================================
HeadedFolderItem::HeadedFolderItem (juce::String labelIn, bool tick, std::shared_ptr<juce::Drawable> iconIn)
    : juce::PopupMenu::CustomComponent (false), label (std::move (labelIn)), ticked (tick),
      icon (std::move (iconIn))
{
    setPaintingIsUnclipped (true);
}

void HeadedFolderItem::paint (juce::Graphics& g)
{
    auto& look = getLookAndFeel();
    const auto area = menuRowArea (*this);
    const bool highlighted = isItemHighlighted();
    if (auto* halvekLook = dynamic_cast<LookAndFeel*> (&look))
    {
        // The font override lives in the look that other rows share, so it is put back right after
        // drawing; otherwise they would take the heading font too.
        const auto before = halvekLook->menuFontOverride;
        halvekLook->menuFontOverride = halvekLook->menuHeadingFont();
        halvekLook->drawPopupMenuItem (g, area, false, true, highlighted, ticked, true, label, {}, icon.get(),
                                       nullptr);
        halvekLook->menuFontOverride = before;
        return;
    }
    look.drawPopupMenuItem (g, area, false, true, highlighted, ticked, true, label, {}, icon.get(), nullptr);
}

void HeadedFolderItem::getIdealSize (int& width, int& height)
{
    getLookAndFeel().getIdealPopupMenuItemSize (label, false, 0, width, height);
}
} // namespace halvek::detail
