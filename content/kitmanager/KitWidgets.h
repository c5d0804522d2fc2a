// The Kit Manager's widgets: a kit tile (picture, name, state icon, status line or progress bar,
// sizes, border, "Kit options" button), the square glyph button (close or more), the text link,
// the outlined pill button with its icons, and the invisible tooltip box over painted text. They
// only draw and report clicks; the page decides what they show and what a click does.
#pragma once

#include "content/kitmanager/KiruContentPanel.h"

namespace kiru
{
class KiruContentPanel::Glyph : public juce::Button
{
public:
    enum Kind
    {
        closeKind = 0,
        moreKind = 1,
    };
    Glyph (const juce::String& name, int kind);
    bool onPicture = false;
    const int kind;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class KiruContentPanel::Link : public juce::Button
{
public:
    Link (const juce::String& text, juce::Colour normalColour, juce::Colour overColour);
    bool external = false;
    const juce::Colour normalColour, overColour;
    int idealWidth() const;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class KiruContentPanel::Pill : public juce::Button
{
public:
    Pill (const juce::String& text, float fontSize);
    bool accent = true;
    int icon = 0;
    const float fontSize;

    // The icon of a kind (1 download, 2 pause, 3 play, 4 copy, 5 check, 6 retry, 7 folder) in the box.
    static void drawIcon (juce::Graphics& g, int kind, juce::Rectangle<float> box);

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class KiruContentPanel::PathTip : public juce::Component, public juce::SettableTooltipClient
{
public:
    PathTip() { setInterceptsMouseClicks (true, false); }
    // Sets the box and shows it, with the text as its tooltip, only when the text is wider than the box.
    void place (juce::Rectangle<int> box, const juce::String& text, const juce::Font& font);
};

class KiruContentPanel::TileView : public juce::Component, public juce::SettableTooltipClient
{
public:
    TileView (KiruContentPanel& owner, const juce::String& kit);

    void setTile (const Tile& next);
    const Tile& record() const { return tile; }
    const juce::String& kitName() const { return kit; }
    Glyph& optionsButton() { return options; }
    bool statusWasCut() const { return statusCut; }

    juce::String getTooltip() override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void paintStatus (juce::Graphics&, juce::Rectangle<float> row);

    KiruContentPanel& owner;
    const juce::String kit;
    bool statusCut = false;
    Glyph options;
    Tile tile;
};
} // namespace kiru
