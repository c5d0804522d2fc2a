// The declarative description of a settings card: its title, sections of rows, footer actions and
// tip lookup, and the layout numbers the card is drawn with. A row reads and writes its setting only
// through the function objects it carries, so the card knows nothing of what a setting means.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace halvek
{
// One row. Its kind follows from the fields that are set, tested in this order: a choice row has
// `choiceIndex`, `choose` and at least one choice; a toggle row has `setOn`; anything else is a plain
// row (a value text, a custom control or nothing at the right). `makeDefault` or `linkAction` gives
// the row a link under its label.
struct SettingsRow
{
    juce::String label; // also the source of the row's test id
    std::function<bool()> isOn;
    std::function<void (bool)> setOn;
    juce::String tipKey; // empty: no tip
    std::function<juce::String()> valueText;
    std::function<bool()> isDefault;   // the value equals the stored default
    std::function<void()> makeDefault; // stores the value as the default ("Make default")
    juce::StringArray choices;
    std::function<int()> choiceIndex; // out of range shows an empty value
    std::function<void (int)> choose;
    std::function<juce::StringArray()> choicesNow; // re-read on every refresh
    juce::String linkText;
    std::function<void()> linkAction; // the link runs this instead of making the value the default
    bool shortenLabel = false;        // shortened in the middle to fit; counts at most maxShortLabelWidth
    std::function<std::unique_ptr<juce::Component>()> makeControl;
    float controlWidth = 0.0f;
    std::function<bool()> isDisabled;
};

struct SettingsSection
{
    juce::String title; // drawn upper-case
    std::vector<SettingsRow> rows;
    // false: the section starts a new column to the right; true: it goes on below the previous one.
    // The first section always starts the first column.
    bool sameColumn = false;
    // Shown between the title and the rows when set; made once per build of the card.
    std::function<std::unique_ptr<juce::Component>()> makeComponent;
    float componentHeight = 0.0f;
    float componentWidth = 0.0f; // least width of the section's column; stacked cards only
};

// A footer action: the role button, or the text action below it.
struct SettingsAction
{
    juce::String label; // also the source of the control's test id
    std::function<void()> run;
    juce::String tipKey;
    // Role button only: true runs `run` and leaves the card open; false closes the card first and
    // runs `run` afterwards, asynchronously. The text action never closes the card.
    bool keepOpen = false;
};

struct SettingsSpec
{
    juce::String title;
    std::vector<SettingsSection> sections;
    std::optional<SettingsAction> footerAction;
    bool closeOnOutsideClick = false; // a click on the veil beside the card dismisses it
    std::optional<SettingsAction> textAction;
    std::function<juce::String (const juce::String& tipKey)> tipFor; // empty: every tip is empty
    juce::String makeDefaultTipKey; // the tip of every "Make default" link; empty: none
};

// The layout numbers of a card, in design units; the defaults are those of the engine settings card.
struct SettingsCardMetrics
{
    float minColumnWidth = 500.0f;
    float columnGap = 30.0f;
    float labelValueGap = 14.0f;
    float sidePadding = 26.0f;
    float topPadding = 16.0f;
    float bottomPadding = 16.0f;
    float titleHeight = 30.0f;
    float titleGap = 10.0f;
    float sectionTitleHeight = 18.0f;
    float sectionTitleGap = 2.0f;
    float sectionTitleKerning = 0.1f;
    float rowHeight = 36.0f;     // every row, when no row of the card has a link
    float linkRowHeight = 40.0f; // every row, when some row of the card has a link
    float toggleWidth = 32.0f;
    float toggleHeight = 17.0f;
    float toggleKnobInset = 2.0f;
    float chevronSize = 9.0f;
    float contentGap = 14.0f;
    float tipLineSpacing = 1.4f; // tip line height per tip font height
    int tipLines = 2;
    float footerPadding = 22.0f;
    float footerGap = 16.0f;
    float footerSpacing = 4.0f;
    float sectionGap = 12.0f;
    float accessoryWidth = 0.0f; // 0: no accessory area in the bottom band
    float maxShortLabelWidth = 360.0f;
    float maxChoiceWidth = 0.0f; // 0: choices are never shortened
    bool stacked = false;        // choice labels above their values; every column its own width
    int frameStyle = 1;          // 0 none, 1 hairlines, 2 rounded box, while the content scrolls
    float scrollBarThickness = 6.0f;
    float scrollBarGap = 8.0f;
    float frameInset = 12.0f;
    float frameCorner = 8.0f;
    bool shrinkPadding = false; // a short host takes from the paddings before anything scrolls
};
} // namespace halvek
