// The base of popup-menu rows that can be auditioned without closing the menu: a round play icon
// at the right end starts or stops the audition; the rest of the row picks it by click, Return,
// Space or a drag released over it. A 30 Hz poll keeps the icon in step with the audition.
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace halvek::drums::skin
{
class PreviewRow : public juce::PopupMenu::CustomComponent, public juce::TooltipClient, public juce::Timer
{
public:
    PreviewRow (juce::String label, std::function<void()> onPick, std::function<void()> onPreview,
                std::function<bool()> isPreviewing);
    ~PreviewRow() override;

    void getIdealSize (int& width, int& height) override;
    juce::String getTooltip() override;
    // Picks the row through the menu, which runs the item's own action and closes.
    virtual void trigger();
    // The tooltip outside the icon.
    virtual juce::String rowTooltip();
    void timerCallback() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    // Draws the play or stop icon; derived rows call it after drawing their label.
    void drawPlayIcon (juce::Graphics& g);

    // The 26 x 26 icon square 5 pixels before the right edge, centred vertically; empty without
    // an audition.
    juce::Rectangle<int> iconArea() const;
    // A release at point (row coordinates) picks the row when it is highlighted, pickable, inside
    // the row but not on the icon, and at least 250 ms after the row appeared.
    void releaseAt (juce::Point<int> point);
    // A click at point (row coordinates): the icon toggles the audition, elsewhere the row is picked.
    void clickAt (juce::Point<int> point);
    // Return and Space states now: a key that went down picks a highlighted row once; true when
    // the key was consumed.
    bool keysChanged (bool returnDown, bool spaceDown);

    bool isHovered() const { return hovered; }
    bool isShowingStop() const { return previewing; }
    bool hasTimerAndListeners() const { return isTimerRunning(); }

    // The 32-bit millisecond counter the 250 ms guard reads; tests install their own.
    static std::function<juce::uint32()>& clock();

    // The play or stop glyph in a circle, in a square of the given size at origin.
    static juce::Path playIconPath (bool playing, juce::Point<float> origin, float size);

    static constexpr juce::uint32 accentColour = 0xffc9a04a;
    static constexpr juce::uint32 idleColour = 0xff8a8f96;

protected:
    const juce::String label;
    std::function<void()> onPick, onPreview;
    std::function<bool()> isPreviewing;

private:
    struct Releases : juce::MouseListener
    {
        explicit Releases (PreviewRow& r) : row (r) {}
        void mouseUp (const juce::MouseEvent&) override;
        PreviewRow& row;
    };
    struct Keys : juce::KeyListener
    {
        explicit Keys (PreviewRow& r) : row (r) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
        bool keyStateChanged (bool isKeyDown, juce::Component*) override;
        PreviewRow& row;
        bool returnWasDown = false, spaceWasDown = false;
    };

    bool hovered = false;
    bool previewing = false;
    juce::uint32 shownAtMs = 0;
    Releases releases{*this};
    Keys keys{*this};
    juce::Component::SafePointer<juce::Component> keyHost;
};
} // namespace halvek::drums::skin
