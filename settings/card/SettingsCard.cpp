// The settings card's construction, rows, refresh, tips, keys, footer and hosting.
#include "settings/card/SettingsCard.h"

#include "editor/look/DialogOverlay.h"
#include "editor/look/KiruStyle.h"
#include "editor/look/ScaledLook.h"
#include "editor/shell/TestId.h"
#include "settings/card/CardSections.h"
#include "settings/card/CardTextAction.h"
#include "settings/card/SettingsCardRow.h"
#include "settings/card/TestIdSlug.h"

namespace halvek
{
// Builds a dialog card from its description and keeps it current while it is open. The constructor
// makes the rows and footer controls, then refreshes and lays out once before a repeating timer
// takes over the refreshing. Hover events pass through a one-shot delay before they become the
// shown tip, while status messages skip it. Each way of closing goes through onClose, which
// hostSettingsCard connects to the overlay that owns the card.
SettingsCard::SettingsCard (SettingsSpec specIn, SettingsCardMetrics metricsIn)
    : cardSpec (std::move (specIn)), cardMetrics (metricsIn), sections (std::make_unique<Sections> (*this))
{
    view.setScrollBarsShown (true, false, false, false);
    view.setScrollBarThickness (juce::roundToInt (cardMetrics.scrollBarThickness));
    // False leaves ownership with the `sections` pointer; the viewport must not delete its content
    // as well.
    view.setViewedComponent (sections.get(), false);

    setTestId (*this, "dialog");
    setTitle (cardSpec.title);
    setWantsKeyboardFocus (true);

    close.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    setTestId (close, "dialog.close");
    addAndMakeVisible (close);
    addAndMakeVisible (view);

    rebuildRows();

    if (cardSpec.footerAction)
    {
        footer = std::make_unique<RoleButton>();
        footer->role = 2;
        footer->setButtonText (cardSpec.footerAction->label);
        footer->setTitle (cardSpec.footerAction->label);
        footer->onClick = [this] { footerClicked(); };
        footer->setMouseClickGrabsKeyboardFocus (false);
        setTestId (*footer, "settings." + testIdSlug (cardSpec.footerAction->label));
        // The card listens to the button's mouse events because the footer's tip is shown from the
        // card's own mouseEnter and mouseExit.
        footer->addMouseListener (this, false);
        addAndMakeVisible (*footer);
    }
    if (cardSpec.textAction)
    {
        text = std::make_unique<TextAction> (*this);
        addAndMakeVisible (*text);
    }

    refreshRows();
    layoutRows();
    startTimer (200);
}

SettingsCard::~SettingsCard()
{
    stopTimer();
    tipDelay.stopTimer();
    if (footer != nullptr)
        footer->removeMouseListener (this);
    for (auto& row : rowList)
        row->menuAnchor().setLookAndFeel (nullptr);
}

juce::Button* SettingsCard::textActionButton() const
{
    return text.get();
}

juce::String SettingsCard::tipFor (const juce::String& key) const
{
    if (key.isEmpty() || !cardSpec.tipFor)
        return {};
    return cardSpec.tipFor (key);
}

// Only appends, so rowList and sectionComponents must be empty beforehand, as they are in the
// constructor and after the clearing in setSections.
void SettingsCard::rebuildRows()
{
    for (std::size_t s = 0; s < cardSpec.sections.size(); ++s)
    {
        const auto& section = cardSpec.sections[s];
        if (section.makeComponent)
            if (auto made = section.makeComponent())
            {
                sections->addAndMakeVisible (*made);
                // The section's index is stored with the component because sections without one
                // add no entry, so positions in this list don't match section numbers.
                sectionComponents.emplace_back (s, std::move (made));
            }
        for (std::size_t r = 0; r < section.rows.size(); ++r)
        {
            // The last argument tells a row whether another follows it in its section: three rows
            // get true, true, false.
            auto row = std::make_unique<Row> (*this, section.rows[r], r + 1 < section.rows.size());
            row->sectionIndex = (int)s;
            row->rowIndex = (int)r;
            sections->addAndMakeVisible (*row);
            rowList.push_back (std::move (row));
        }
    }
}

// Destroys every existing row and section component, so pointers taken from rows() are dead
// afterwards. The rows were made from entries of cardSpec.sections, which is why they go before
// that vector is replaced.
void SettingsCard::setSections (std::vector<SettingsSection> next)
{
    for (auto& row : rowList)
        row->menuAnchor().setLookAndFeel (nullptr);
    rowList.clear();
    sectionComponents.clear();
    cardSpec.sections = std::move (next);
    rebuildRows();
    refreshRows();
    layoutRows();
    repaint();
}

void SettingsCard::refreshRows()
{
    for (auto& row : rowList)
        row->refresh();
}

void SettingsCard::timerCallback()
{
    refreshRows();
}

juce::Font SettingsCard::font (bool strong, float size) const
{
    if (auto* look = dynamic_cast<LookAndFeel*> (&getLookAndFeel()))
        return strong ? look->strongFont (size * look->scale) : look->font (size * look->scale);
    return kiru::style::font (strong, size);
}

juce::LookAndFeel& SettingsCard::menuLook()
{
    const auto f = valueFont();
    // The wanted scale is a twentieth of the value font's height: 14 gives 0.7 and 21 gives 1.05.
    // Differences up to 0.001 count as the same size and leave the anchors attached.
    if (choiceLook != nullptr && std::abs (choiceLook->scale - f.getHeight() / 20.0f) > 0.001f)
        // The old look goes: no anchor may still use it.
        for (auto& row : rowList)
            row->menuAnchor().setLookAndFeel (nullptr);
    return scaledLookFor (choiceLook, *this, f);
}

void SettingsCard::repaintTip()
{
    repaint (tipBox.getSmallestIntegerContainer());
}

void SettingsCard::showTip (const juce::String& textIn)
{
    // Stopped before the comparison, so that a waiting hover tip can't replace this text even when
    // the text is already showing.
    tipDelay.stopTimer();
    if (textIn == tip)
        return;
    tip = textIn;
    repaintTip();
}

void SettingsCard::hoverTip (const juce::String& textIn)
{
    if (textIn.isEmpty())
    {
        showTip ({});
        return;
    }
    // Shown only once the pointer has rested on one thing for 200 ms; the wait dies with the card.
    pendingTip = textIn;
    // The text is read from pendingTip when the delay fires, not captured, so the latest hover
    // wins.
    tipDelay.fire = [this]
    {
        if (pendingTip != tip)
        {
            tip = pendingTip;
            repaintTip();
        }
    };
    // Starting a running timer resets it: hovers at 0 ms and 150 ms show only the second tip, at
    // about 350 ms.
    tipDelay.startTimer (200);
}

bool SettingsCard::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    if (onClose)
        onClose();
    // Escape counts as handled even when no onClose is set; other keys return false and travel on
    // to the parent.
    return true;
}

void SettingsCard::footerClicked()
{
    if (!cardSpec.footerAction)
        return;
    const auto& action = *cardSpec.footerAction;
    if (action.keepOpen)
    {
        if (action.run)
            action.run();
        return;
    }
    // The card may be gone once onClose returns: only the action's own function object is kept.
    auto run = action.run;
    if (onClose)
        onClose();
    // Queued on the message loop, so the action starts after this click has been handled. It is
    // queued even when no onClose is set.
    if (run)
        juce::MessageManager::callAsync (std::move (run));
}

void SettingsCard::mouseEnter (const juce::MouseEvent& e)
{
    // The card's own mouse events arrive here too, so the event's component decides whether the
    // footer is meant.
    if (footer != nullptr && e.eventComponent == footer.get() && cardSpec.footerAction)
        hoverTip (tipFor (cardSpec.footerAction->tipKey));
}

void SettingsCard::mouseExit (const juce::MouseEvent& e)
{
    if (footer != nullptr && e.eventComponent == footer.get())
        hoverTip ({});
}

void SettingsCard::applyColours()
{
    const auto textColour = findColour (juce::Label::textColourId);
    if (close.glyphColour != textColour)
    {
        close.glyphColour = textColour;
        close.repaint();
    }
    view.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, textColour.withAlpha (0.3f));
    view.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    if (footer != nullptr)
        footer->applyLook (*this);
    // Comes after the footer has taken its new fonts, since another look can bring another text
    // scale and with it other text widths.
    layoutRows();
    repaint();
}

void SettingsCard::parentHierarchyChanged()
{
    applyColours();
    // Focus can only be taken while the card is on screen, and the card needs it to receive
    // Escape.
    if (isShowing())
        grabKeyboardFocus();
}

void SettingsCard::lookAndFeelChanged()
{
    applyColours();
}

SettingsCard* hostSettingsCard (juce::Component& host, std::unique_ptr<SettingsCard> owned)
{
    auto* card = owned.get();
    // Read while `owned` still holds the card; the next call moves it into the overlay.
    const bool outside = card->spec().closeOnOutsideClick;
    juce::Component::SafePointer<SettingsCard> safe (card);
    auto* overlay = openOverlay (
        host, std::move (owned), {0.65f, outside},
        [safe]
        {
            if (safe != nullptr)
                safe->layoutRows();
        },
        [safe]
        {
            // A click on the veil takes the same route as the close button, through whatever
            // onClose holds at that moment.
            if (safe != nullptr && safe->onClose)
                safe->onClose();
        });
    juce::Component::SafePointer<DialogOverlay> safeOverlay (overlay);
    // Set after the overlay exists and replaces any onClose installed earlier, so a host with its
    // own closing work must add it to the returned card and still call this one. The safe pointer
    // makes a call after the overlay has gone do nothing.
    card->onClose = [safeOverlay]
    {
        if (safeOverlay != nullptr)
            safeOverlay->exitModalState (0);
    };
    return card;
}

SettingsCard* showSettings (juce::Component* host, SettingsSpec spec, SettingsCardMetrics metrics)
{
    if (host == nullptr)
        return nullptr;
    return hostSettingsCard (*host, std::make_unique<SettingsCard> (std::move (spec), metrics));
}
} // namespace halvek
