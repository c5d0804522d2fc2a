// A settings card: the title, the sections of rows in one or more columns inside a scrolling area,
// the footer's role button and text action, and a strip of hover tips, all built from a
// `SettingsSpec` and laid out by `SettingsCardMetrics`. The card re-reads every row every 200 ms, so
// values changed elsewhere show without notification. It never deletes itself: whoever hosts it
// installs `onClose`. Message thread only.
#pragma once

#include "editor/look/GlyphCloseButton.h"
#include "editor/look/LookAndFeel.h"
#include "settings/card/RoleButton.h"
#include "settings/card/CardDescription.h"

#include <memory>
#include <utility>
#include <vector>

namespace halvek
{
class SettingsCard : public juce::Component, private juce::Timer
{
public:
    class Row;
    class Sections;
    class TextAction;

    SettingsCard (SettingsSpec spec, SettingsCardMetrics metrics);
    ~SettingsCard() override;

    // Called by the close button, Escape, a veil click and a closing footer action.
    std::function<void()> onClose;

    // Shows the text in the tip area once the pointer has rested 200 ms; an empty text clears it at
    // once. Rows, links and footer controls call it as the pointer moves.
    void hoverTip (const juce::String& text);
    // Shows the text (empty clears) at once, cancelling a pending hover tip: status messages.
    void showTip (const juce::String& text);
    // Re-reads every row (toggle, disabled state, live choices) and repaints.
    void refreshRows();
    // Column widths and the preferred size; resizes, lays out and centres the card in its parent.
    void layoutRows();
    // Replaces the sections and rebuilds every row and section component.
    void setSections (std::vector<SettingsSection> sections);
    // Takes the colours of the current look, then lays out and repaints.
    void applyColours();
    // The bottom band's room for a derived card's own component (empty without `accessoryWidth`).
    juce::Rectangle<float> accessoryArea() const { return accessory; }
    // The card's text: the look's strong or regular face at size × its text scale, else the
    // embedded faces at size.
    juce::Font font (bool strong, float size) const;
    // The regular face at 14 that values, choices, tips and the text action use.
    juce::Font valueFont() const { return font (false, 14.0f); }
    // The look choice menus are shown in: the card's look at the value font's size.
    juce::LookAndFeel& menuLook();
    // The width a row asks for: its label, its value or control, and the gap between.
    float rowWidth (const SettingsRow& row) const;

    const SettingsSpec& spec() const { return cardSpec; }
    const SettingsCardMetrics& metrics() const { return cardMetrics; }
    // The tip text of a key through the SettingsSpec's lookup; empty for an empty key or no lookup.
    juce::String tipFor (const juce::String& key) const;

    // Read by tests and derived cards.
    const std::vector<std::unique_ptr<Row>>& rows() const { return rowList; }
    juce::Viewport& viewport() { return view; }
    RoleButton* footerButton() const { return footer.get(); }
    juce::Button* textActionButton() const;
    GlyphCloseButton& closeButton() { return close; }
    const juce::String& shownTip() const { return tip; }
    const std::vector<float>& columnWidths() const { return columns; }
    // Per section: its column and its top inside the column.
    const std::vector<std::pair<int, float>>& sectionPlaces() const { return places; }
    float contentHeight() const { return content; }
    bool isScrolling() const { return scrolling; }
    juce::Rectangle<float> tipArea() const { return tipBox; }
    juce::Rectangle<float> titleArea() const { return title; }
    juce::Rectangle<float> frameArea() const { return frame; }
    // Every row's height: linkRowHeight when any row of the card has a link, else rowHeight.
    float rowHeight() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    friend class Sections;

    void timerCallback() override;
    void rebuildRows();
    void footerClicked();
    void placeSections();
    float sectionHeight (std::size_t section) const;
    float footerHeight() const;
    float tipLineHeight() const;
    float footerWidth() const;
    void repaintTip();

    SettingsSpec cardSpec;
    SettingsCardMetrics cardMetrics;
    GlyphCloseButton close;
    std::unique_ptr<Sections> sections;
    juce::Viewport view;
    std::vector<std::unique_ptr<Row>> rowList;
    std::vector<std::pair<std::size_t, std::unique_ptr<juce::Component>>> sectionComponents;
    std::unique_ptr<LookAndFeel> choiceLook;
    std::unique_ptr<RoleButton> footer;
    std::unique_ptr<TextAction> text;

    std::vector<float> columns;
    std::vector<std::pair<int, float>> places;
    float content = 0.0f;
    float overflow = 0.0f;
    bool scrolling = false;
    juce::Rectangle<float> frame, title, tipBox, accessory;
    juce::String tip;
    // The hover tip waiting for the pointer to rest; a new hover restarts the wait.
    class TipDelay : public juce::Timer
    {
    public:
        std::function<void()> fire;
        void timerCallback() override
        {
            stopTimer();
            if (fire)
                fire();
        }
    };
    TipDelay tipDelay;
    juce::String pendingTip;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsCard)
};

// Opens the card in a veiled overlay over the host (its dialog layer, else the host) and answers
// it; null when the host is null. The overlay owns the card; `onClose` ends the overlay.
SettingsCard* showSettings (juce::Component* host, SettingsSpec spec, SettingsCardMetrics metrics);
// Hosts a card already made (a derived card) as showSettings does, its description saying whether a click
// beside it closes it; answers the card.
SettingsCard* hostSettingsCard (juce::Component& host, std::unique_ptr<SettingsCard> card);
} // namespace halvek
