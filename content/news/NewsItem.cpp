// The news menu row.
#include "content/news/NewsItem.h"

#include "editor/look/LookAndFeel.h"
#include "editor/menu/LinkRow.h"
#include "editor/menu/MenuRows.h"

NewsItem::NewsItem (const juce::String& t, bool d)
    : juce::PopupMenu::CustomComponent (true), text (t), dot (d)
{
    // JUCE then skips clipping to this component's bounds, so paint must keep inside them itself.
    setPaintingIsUnclipped (true);
}

void NewsItem::paint (juce::Graphics& g)
{
    auto& look = getLookAndFeel();
    const auto area = halvek::detail::menuRowArea (*this);
    const bool highlighted = isItemHighlighted();
    std::unique_ptr<juce::DrawablePath> icon;
    if (dot)
    {
        // The dot travels as the item's icon and must live until the draw call returns.
        icon = std::make_unique<juce::DrawablePath>();
        juce::Path circle;
        circle.addEllipse (0.0f, 0.0f, 8.0f, 8.0f);
        icon->setPath (circle);
        icon->setFill (juce::Colour (0xffd75547));
    }
    look.drawPopupMenuItem (g, area, false, true, highlighted, false, false, text, {}, icon.get(), nullptr);
    // Under any other look the row is drawn without the arrow, and getIdealSize then adds no width
    // for it.
    if (auto* product = dynamic_cast<halvek::LookAndFeel*> (&look))
        halvek::drawLinkRow (*product, g, area, true, highlighted);
}

void NewsItem::getIdealSize (int& width, int& height)
{
    auto& look = getLookAndFeel();
    // Writes width and height, so the arrow's width has to be added afterwards.
    look.getIdealPopupMenuItemSize (text, false, 0, width, height);
    if (auto* product = dynamic_cast<halvek::LookAndFeel*> (&look))
        width += halvek::linkRowWidth (*product);
}
