// Drawing and measuring of popup menus, and where menu windows are placed.
#include "editor/look/LookAndFeel.h"

#include "editor/look/MenuParent.h"
#include "editor/look/TextFit.h"
#include "editor/shell/MenuPresentation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace halvek
{
namespace
{
int roundEven (float v)
{
    return (int)std::nearbyint (v);
}

// Restores the look's transient menu state when one item is done, also when drawing throws.
class MenuStateRestore
{
public:
    explicit MenuStateRestore (LookAndFeel& l) : look (l), font (l.menuFontOverride) {}
    ~MenuStateRestore()
    {
        look.submenuOpen = false;
        look.menuFontOverride = font;
    }

private:
    LookAndFeel& look;
    std::optional<juce::Font> font;
};

void strokeOpenPath (juce::Graphics& g, const juce::Path& path, float thickness)
{
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

juce::Font LookAndFeel::getPopupMenuFont()
{
    return menuFontOverride ? *menuFontOverride : font (20.0f * scale);
}

std::optional<juce::Font> LookAndFeel::comboFontFor (const juce::PopupMenu::Options& options)
{
    if (auto* box = dynamic_cast<juce::ComboBox*> (options.getTargetComponent()))
        return getComboBoxFont (*box);
    return std::nullopt;
}

void LookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                bool isHighlighted, const juce::PopupMenu::Item& item,
                                                const juce::PopupMenu::Options& options)
{
    drawPopupMenuItemWithSubmenuState (g, area, isHighlighted, false, item, options);
}

void LookAndFeel::drawPopupMenuItemWithSubmenuState (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     bool isHighlighted, bool isSubmenuOpen,
                                                     const juce::PopupMenu::Item& item,
                                                     const juce::PopupMenu::Options& options)
{
    const MenuStateRestore restore (*this);
    submenuOpen = isSubmenuOpen;
    menuFontOverride = comboFontFor (options);
    juce::LookAndFeel_V4::drawPopupMenuItemWithOptions (g, area, isHighlighted, item, options);
}

void LookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardHeight,
                                                        int& width, int& height,
                                                        const juce::PopupMenu::Options& options)
{
    const MenuStateRestore restore (*this);
    menuFontOverride = comboFontFor (options);
    getIdealPopupMenuItemSize (text, isSeparator, standardHeight, width, height);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& width, int& height)
{
    const auto f = getPopupMenuFont();
    const float fh = f.getHeight() * itemHeightRatio;
    if (isSeparator)
    {
        width = 50;
        height = roundEven (fh / 2);
        return;
    }
    height = roundEven (fh);
    const auto regularWidth = std::ceil (textWidth (text, f));
    const auto strongWidth = std::ceil (textWidth (text, strongFont (f.getHeight())));
    width = (int)juce::jmax (regularWidth, strongWidth) + roundEven (3 * textMargin * scale + tickColumnWidth * scale);
}

void LookAndFeel::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardHeight,
                                                                 int& width, int& height,
                                                                 const juce::PopupMenu::Options& options)
{
    getIdealPopupMenuItemSizeWithOptions (text, false, standardHeight, width, height, options);
    height += height / 2;
    width += width / 4;
    height = roundEven ((float)height * sectionHeaderScale);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    const float corner = cornerRadius * scale, b = borderThickness * scale;
    g.setColour (findColour (juce::PopupMenu::backgroundColourId).withAlpha (1.0f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)w, (float)h, corner);
    g.setColour (findColour (menuBorderColourId));
    g.drawRoundedRectangle (b / 2, b / 2, juce::jmax ((float)w - b, 0.0f), juce::jmax ((float)h - b, 0.0f), corner, b);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcut,
                                     const juce::Drawable* icon, const juce::Colour* textColour)
{
    const float s = scale;
    if (isSeparator)
    {
        const int m = roundEven (separatorInset * s);
        const float t = borderThickness * s;
        g.setColour (findColour (menuSeparatorColourId));
        g.fillRect (juce::Rectangle<float> ((float)(area.getX() + m),
                                            (float)area.getY() + ((float)juce::jmax (area.getHeight(), 0) - t) / 2,
                                            (float)juce::jmax (area.getWidth() - 2 * m, 0), t));
        return;
    }
    const int ix = roundEven (itemInsetX * s), iy = roundEven (itemInsetY * s);
    const juce::Rectangle<int> r (area.getX() + ix, area.getY() + iy, juce::jmax (0, area.getWidth() - 2 * ix),
                                  juce::jmax (0, area.getHeight() - 2 * iy));
    const bool lit = isActive && isHighlighted && !submenuOpen;
    if (lit)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), highlightRadius * s);
    }
    else if (isActive && submenuOpen)
    {
        g.setColour (findColour (openSubmenuColourId));
        g.fillRoundedRectangle (r.toFloat(), highlightRadius * s);
    }

    juce::Colour c;
    if (textColour != nullptr)
        c = *textColour;
    else if (lit)
        c = findColour (juce::PopupMenu::highlightedTextColourId);
    else if (isActive && isTicked && isColourSpecified (tickedTextColourId))
        c = findColour (tickedTextColourId);
    else
        c = findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (isActive ? 1.0f : 0.4f);
    const auto c2 = c.withMultipliedAlpha (glyphAlpha);
    const float cy = (float)(r.getY() + r.getHeight() / 2);

    if (hasSubMenu)
    {
        const float xr = (float)r.getRight() - arrowInset * s;
        juce::Path arrow;
        arrow.addTriangle (xr, cy - arrowHeight * s / 2, xr, cy + arrowHeight * s / 2, xr + arrowWidth * s, cy);
        g.setColour (c2);
        g.fillPath (arrow);
    }

    const int m = roundEven (textMargin * s);
    const int textX = r.getX() + m;
    const int textW = juce::jmax (r.getWidth() - 2 * m, 0);
    const int tick = juce::jmin (roundEven (tickColumnWidth * s), textW);
    const int contentX = textX + tick;
    int avail = textW - tick;

    if (isTicked && !hasSubMenu)
    {
        const float tw = tickWidth * s, th = 0.75f * tw;
        const float left = (float)(area.getX() + contentX) / 2 - tw / 2, top = cy - th / 2;
        juce::Path mark;
        mark.startNewSubPath (left, top + 0.55f * th);
        mark.lineTo (left + 0.35f * tw, top + th);
        mark.lineTo (left + tw, top);
        g.setColour (c2);
        strokeOpenPath (g, mark, strokeThickness * s);
    }
    else if (icon != nullptr)
    {
        const auto size = icon->getDrawableBounds();
        const float iw = size.getWidth(), ih = size.getHeight();
        const float centreX = juce::jmax ((float)contentX - textMargin * s - iw / 2, (float)(area.getX() + contentX) / 2);
        auto box = juce::Rectangle<float> (juce::jmin ((float)r.getWidth(), iw), juce::jmin ((float)r.getHeight(), ih))
                       .withCentre ({centreX, cy});
        box = box.withX (juce::jmax ((float)r.getX(), juce::jmin (box.getX(), (float)r.getRight() - box.getWidth())))
                  .withY (juce::jmax ((float)r.getY(), juce::jmin (box.getY(), (float)r.getBottom() - box.getHeight())));
        icon->drawWithin (g, box, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }

    if (shortcut.isNotEmpty() && !hasSubMenu)
    {
        const auto f = getPopupMenuFont();
        const int sw = juce::jmin ((int)std::ceil (textWidth (shortcut, f)), avail);
        avail -= sw;
        const int gap = juce::jmin (roundEven (textMargin * s), avail);
        g.setColour (c2);
        drawTextLine (g, shortcut, f, (float)(textX + textW - sw), (float)r.getY(), (float)sw, (float)r.getHeight());
        avail -= gap;
    }

    const auto f = isTicked ? strongFont (getPopupMenuFont().getHeight()) : getPopupMenuFont();
    g.setColour (c);
    drawTextLine (g, fitText (text, f, (float)avail), f, (float)contentX, (float)r.getY(), (float)avail,
                  (float)r.getHeight());
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& name)
{
    const int m = roundEven (textMargin * scale);
    const int w = juce::jmax (area.getWidth() - 2 * m, 0);
    const int tick = juce::jmin (roundEven (tickColumnWidth * scale), w);
    const auto colour = findColour (juce::PopupMenu::textColourId);
    g.setColour (colour.withMultipliedAlpha (0.55f));
    drawTextLine (g, name.toUpperCase(), menuHeadingFont(), (float)(area.getX() + m + tick), (float)area.getY(),
                  (float)(w - tick), (float)juce::jmax (area.getHeight(), 0));
}

void LookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int wi, int hi, bool up)
{
    const float W = (float)wi, H = (float)hi;
    const float t = borderThickness * scale, e = scrollFade * scale, k = cornerRadius * scale;
    const auto background = findColour (juce::PopupMenu::backgroundColourId).withAlpha (1.0f);

    const float y0 = up ? 0.0f : -e;
    const juce::Rectangle<float> panel (t, y0 + t, juce::jmax (W - 2 * t, 0.0f), juce::jmax (H + e - 2 * t, 0.0f));
    const float inner = juce::jmax (k - t, 0.0f);
    juce::Path shape;
    shape.addRoundedRectangle (panel.getX(), panel.getY(), panel.getWidth(), panel.getHeight(), inner, inner, up, up,
                               !up, !up);
    const float solidY = up ? H : 0.0f, clearY = up ? H + e : -e;
    g.setGradientFill (juce::ColourGradient (background, 0.0f, solidY, background.withAlpha (0.0f), 0.0f, clearY, false));
    g.fillPath (shape);

    {
        const juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, 0, wi, hi);
        const float y1 = up ? 0.0f : -(k + t), h1 = H + k + t;
        g.setColour (findColour (menuBorderColourId));
        g.drawRoundedRectangle (t / 2, y1 + t / 2, juce::jmax (W - t, 0.0f), juce::jmax (h1 - t, 0.0f), k, t);
    }

    const float Hc = juce::jmax (H - t, 0.0f);
    const float cx = W / 2, cy = (up ? t : 0.0f) + Hc / 2;
    const float d = (up ? -1.0f : 1.0f) * chevronHeight * scale / 2;
    const float hw = chevronWidth * scale / 2;
    juce::Path chevron;
    chevron.startNewSubPath (cx - hw, cy - d);
    chevron.lineTo (cx, cy + d);
    chevron.lineTo (cx + hw, cy - d);
    const auto text = findColour (juce::PopupMenu::textColourId);
    g.setColour (text.withMultipliedAlpha (glyphAlpha));
    strokeOpenPath (g, chevron, strokeThickness * scale);
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;
    return detail::menuParentFor (options.getTargetComponent());
}

namespace detail
{
juce::Component* menuParentFor (juce::Component* opener)
{
    if (auto* presentation = findMenuPresentation (opener))
    {
        if (presentation->menuHosting() != 1)
            return nullptr;
        if (auto* layer = presentation->dialogLayer(); layer != nullptr && layer->isParentOf (opener))
            return layer;
        if (auto* parent = presentation->menuParent())
            return parent;
    }
    return defaultMenuParent (opener);
}

juce::Component* defaultMenuParent (juce::Component* opener)
{
    if (opener == nullptr)
        return nullptr;
    juce::Component* transformed = nullptr;
    for (auto* c = opener; c != nullptr; c = c->getParentComponent())
        if (!c->getTransform().isIdentity())
            transformed = c;
    if (transformed != nullptr)
        return transformed;
    for (auto* c = opener; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
            return c;
    return opener->getTopLevelComponent();
}
} // namespace detail

int LookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options& options)
{
    return options.getParentComponent() != nullptr ? roundEven (6.0f * scale) : getPopupMenuBorderSize();
}

int LookAndFeel::menuTextStart() const
{
    return roundEven (itemInsetX * scale) + roundEven (textMargin * scale) + roundEven (tickColumnWidth * scale);
}

juce::Rectangle<float> LookAndFeel::menuRowTextArea (juce::Rectangle<int> row)
{
    // As drawPopupMenuItem sets it: inset from the top and bottom, from the tick column on.
    const int inset = roundEven (itemInsetY * scale);
    const float x = (float)(row.getX() + menuTextStart());
    return {x, (float)(row.getY() + inset), juce::jmax ((float)row.getRight() - x, 0.0f),
            (float)juce::jmax (row.getHeight() - 2 * inset, 0)};
}

juce::Font LookAndFeel::menuRowFont (juce::Rectangle<int>, bool ticked)
{
    return ticked ? strongFont (getPopupMenuFont().getHeight()) : getPopupMenuFont();
}

int LookAndFeel::getSubmenuOverlap() const
{
    return roundEven (submenuOverlap * scale);
}
} // namespace halvek
