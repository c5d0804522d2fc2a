// One row of a settings card: the label at the left, the value area at the right (a choice with its
// chevron that drops a menu, a switch, or a value text or custom control), an optional link under
// the label and a hairline under every row but the last of its section. The row keeps no setting of
// its own: it asks its SettingsRow's function objects on every paint and refresh. Message thread
// only.
#pragma once

#include "settings/card/SettingsCard.h"

namespace halvek
{
class SettingsCard::Row : public juce::Button
{
public:
    // The link under the label: "Make default" (its text reads "Default" while the value is the
    // default) or, with the row's `linkAction`, a row-specific link showing `linkText`.
    class DefaultLink : public juce::Button
    {
    public:
        explicit DefaultLink (Row& row);
        bool isMakeDefault() const;
        // The text the link shows now.
        juce::String shownText() const;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

    protected:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void clicked() override;

    private:
        Row& row;
    };

    // Hover tips for pointer movements over the custom control and its children.
    class Hover : public juce::MouseListener
    {
    public:
        explicit Hover (Row& r) : row (r) {}
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

    private:
        Row& row;
    };

    Row (SettingsCard& card, SettingsRow spec, bool notLast);
    ~Row() override;

    bool isChoiceRow() const;
    bool isToggleRow() const;
    // The choice shown: the entry at `choiceIndex`, empty when out of range.
    juce::String currentChoice() const;
    // Opens the menu of the choices under the row's value.
    void showChoices();
    // The refresh's part for this row (Part of the card's refreshRows).
    void refresh();

    int sectionIndex = 0, rowIndex = 0;
    const SettingsRow& rowSpec() const { return spec; }
    DefaultLink* link() const { return defaultLink.get(); }
    juce::Component* control() const { return customControl.get(); }
    // The component the choice menu drops from.
    juce::Component& menuAnchor() { return anchor; }
    bool focusRingShown() const;

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void clicked() override;

private:
    void paintContent (juce::Graphics&);
    void pointerLeft();
    juce::String tipText() const;
    juce::String shortenedChoice (const juce::String& text) const;
    float labelLineHeight() const;
    float linkLineHeight() const;
    float blockTop() const;

    SettingsCard& card;
    SettingsRow spec;
    bool notLast;
    std::unique_ptr<DefaultLink> defaultLink;
    juce::Component anchor;
    std::unique_ptr<juce::Component> customControl;
    Hover hover{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (Row)
};
} // namespace halvek
