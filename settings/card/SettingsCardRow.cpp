// Settings rows: construction, layout, drawing by kind, clicks, the choice menu, keys, focus rings,
// hover tips and the link under the label.
#include "settings/card/SettingsCardRow.h"

#include "editor/look/TextFit.h"
#include "editor/menu/Menu.h"
#include "editor/shell/TestId.h"
#include "settings/card/CardTextAction.h"
#include "settings/card/TabularText.h"
#include "settings/card/TestIdSlug.h"

namespace halvek
{
namespace
{
// Whether focus rings show: set by how the focus last came, kept for other causes.
bool focusRingsVisible = false;

// Holds, on each row, whether its ring should show. It is absent until the row itself first gains
// focus, a case focusRingShown() handles separately.
const juce::Identifier focusVisibleProperty ("halvekFocusVisible");

// Reports a row to assistive technology as a button or a switch. A press goes through
// triggerClick(), so it ends in the same clicked() as the mouse and the keys.
class RowAccessibility : public juce::AccessibilityHandler
{
public:
    RowAccessibility (juce::Button& b, bool toggle)
        : juce::AccessibilityHandler (
              b, toggle ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button,
              juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                      [&b] { b.triggerClick(); })),
          button (b), isToggle (toggle)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();
        if (isToggle)
        {
            // Set for an off switch too, so that it reads as unchecked and not as something
            // without a state.
            state = state.withCheckable();
            if (button.getToggleState())
                state = state.withChecked();
        }
        return state;
    }

private:
    juce::Button& button;
    bool isToggle;
};

// Centred on the point given, s wide and s / 2 high: with s at 8 it runs from 4 left and 2 up, to
// 2 down, to 4 right and 2 up.
void drawChevron (juce::Graphics& g, float x, float y, float s)
{
    juce::Path p;
    p.startNewSubPath (x - s / 2.0f, y - s / 4.0f);
    p.lineTo (x, y + s / 4.0f);
    p.lineTo (x + s / 2.0f, y - s / 4.0f);
    g.strokePath (p,
                  juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

// The base class reads the label before the spec is moved into its member. From the body on, only
// the member may be used, as specIn has been emptied by the move.
SettingsCard::Row::Row (SettingsCard& c, SettingsRow specIn, bool notLastIn)
    : juce::Button (specIn.label), card (c), spec (std::move (specIn)), notLast (notLastIn)
{
    setTitle (spec.label);
    setDescription (tipText());
    // A click must not flip the state by itself: clicked() passes the wanted value to setOn, and
    // refresh() reads back what the setting became.
    setClickingTogglesState (false);
    setToggleable (spec.setOn != nullptr);
    if (spec.makeDefault || spec.linkAction)
    {
        // Built only after the spec is in place, because the link's constructor reads it through
        // the row.
        defaultLink = std::make_unique<DefaultLink> (*this);
        addAndMakeVisible (*defaultLink);
    }
    // makeControl may return null, and the row then has no control. Listening to nested children
    // as well brings hovers from deep inside the control to the row.
    if (spec.makeControl)
        if ((customControl = spec.makeControl()))
        {
            customControl->addMouseListener (&hover, true);
            addAndMakeVisible (*customControl);
        }
    // The anchor only gives the menu a place to drop from, so clicks on it must fall through to
    // the row.
    anchor.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (anchor);
    // The row can be reached with the Tab key, but a click on it doesn't take the focus from
    // elsewhere.
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
    setTestId (*this, "settings." + testIdSlug (spec.label));
}

// The hover listener is declared last and so destroyed first, before the control that points to
// it. It has to be unregistered here, while both still exist.
SettingsCard::Row::~Row()
{
    if (customControl != nullptr)
        customControl->removeMouseListener (&hover);
    // Drops the menu look that showChoices() set on the anchor.
    anchor.setLookAndFeel (nullptr);
}

// The same test as hasChoices() in the layout; if the two differed, a row would be measured as one
// kind and drawn as another. An empty choice list makes the row fall back to its other kinds.
bool SettingsCard::Row::isChoiceRow() const
{
    return spec.choiceIndex && spec.choose && !spec.choices.isEmpty();
}

// Choices win: a row with both choices and setOn counts as a choice row.
bool SettingsCard::Row::isToggleRow() const
{
    return !isChoiceRow() && spec.setOn != nullptr;
}

juce::String SettingsCard::Row::currentChoice() const
{
    if (!spec.choiceIndex)
        return {};
    const int i = spec.choiceIndex();
    return juce::isPositiveAndBelow (i, spec.choices.size()) ? spec.choices[i] : juce::String();
}

juce::String SettingsCard::Row::tipText() const
{
    return card.tipFor (spec.tipKey);
}

// Uses the limit that rowWidth() uses, so a long choice is cut to the width the column kept for
// it. A limit of zero or less leaves the text whole.
juce::String SettingsCard::Row::shortenedChoice (const juce::String& text) const
{
    const float limit = card.metrics().maxChoiceWidth;
    const auto f = card.valueFont();
    if (limit > 0.0f && tabularWidth (f, text) > limit)
        return fitText (text, f, limit);
    return text;
}

float SettingsCard::Row::labelLineHeight() const
{
    return 1.2f * card.font (false, 15.0f).getHeight();
}

float SettingsCard::Row::linkLineHeight() const
{
    return 1.3f * card.font (false, 13.0f).getHeight();
}

// Centres the label and link as one block: in a row 50 high, lines of 18 and 17 start at 7.5. Both
// resized() and paintContent() use it, which keeps the link right under the label.
float SettingsCard::Row::blockTop() const
{
    return (float)getHeight() / 2.0f - (labelLineHeight() + linkLineHeight()) / 2.0f;
}

void SettingsCard::Row::refresh()
{
    // Sent without a notification, since this only mirrors the setting and isn't a change by the
    // user.
    setToggleState (spec.isOn ? spec.isOn() : false, juce::dontSendNotification);
    const bool disabled = spec.isDisabled ? spec.isDisabled() : false;
    // True only when the enabled state has to change. The control gets its own alpha because the
    // fade in paintButton() covers the row's own drawing, not its children.
    if (isEnabled() == disabled)
    {
        setEnabled (!disabled);
        if (customControl != nullptr)
            customControl->setAlpha (disabled ? 0.35f : 1.0f);
    }
    if (spec.choicesNow)
        if (auto now = spec.choicesNow(); now != spec.choices)
        {
            spec.choices = std::move (now);
            // New choices can change the widest menu item, and with it the anchor's width.
            resized();
        }
    repaint();
}

void SettingsCard::Row::resized()
{
    const int width = getWidth(), height = getHeight();
    if (isChoiceRow())
    {
        auto& look = card.menuLook();
        // The menu takes the width of its anchor, so the anchor is made as wide as the widest item
        // in the menu's look, up to the row's width. It stands at the left on stacked cards and at
        // the right otherwise, under the value.
        int widest = 0;
        for (const auto& choice : spec.choices)
        {
            int w = 0, h = 0;
            look.getIdealPopupMenuItemSize (choice, false, -1, w, h);
            widest = juce::jmax (widest, w);
        }
        const int w = juce::jmin (widest, width);
        anchor.setBounds (card.metrics().stacked ? 0 : width - w, 0, w, height);
    }
    if (customControl != nullptr)
    {
        const int w = juce::jmin (width, juce::roundToInt (spec.controlWidth));
        customControl->setBounds (width - w, 0, w, height);
    }
    if (defaultLink != nullptr)
    {
        // Measured with the longer "Make default" even while "Default" is shown, so the bounds
        // hold when the text switches.
        const auto text = defaultLink->isMakeDefault() ? juce::String ("Make default") : spec.linkText;
        const float w = card.font (false, 13.0f).getStringWidthFloat (text) + 4.0f;
        defaultLink->setBounds (
            juce::Rectangle<float> (0.0f, blockTop() + labelLineHeight(), w, linkLineHeight())
                .toNearestInt());
    }
}

void SettingsCard::Row::paintButton (juce::Graphics& g, bool, bool)
{
    const auto textColour = card.findColour (juce::Label::textColourId);
    if (notLast)
    {
        // One physical pixel: at a scale of 2 the line is 0.5 high. The lower bound keeps a scale
        // near zero from giving a huge line.
        const float h =
            1.0f / juce::jmax (juce::Component::getApproximateScaleFactorForComponent (this), 0.1f);
        g.setColour (textColour.withAlpha (0.075f));
        g.fillRect (juce::Rectangle<float> (0.0f, (float)getHeight() - h, (float)getWidth(), h));
    }
    if (isEnabled())
        paintContent (g);
    else
    {
        // Fading the finished drawing as one layer keeps overlapping parts, such as the knob on
        // its track, from showing through each other. The hairline was drawn before and stays
        // unfaded.
        g.beginTransparencyLayer (0.35f);
        paintContent (g);
        g.endTransparencyLayer();
    }
}

void SettingsCard::Row::paintContent (juce::Graphics& g)
{
    const auto& m = card.metrics();
    const auto textColour = card.findColour (juce::Label::textColourId);
    const float width = (float)getWidth(), height = (float)getHeight();
    const auto labelFont = card.font (false, 15.0f), smallFont = card.font (false, 13.0f),
               values = card.valueFont();
    // With a link, the label gets only the upper line of the centred block; otherwise it is
    // centred over the whole row.
    const auto labelArea =
        defaultLink != nullptr
            ? juce::Rectangle<float> (0.0f, blockTop(), width, juce::jmax (labelLineHeight(), 0.0f))
            : getLocalBounds().toFloat();

    if (isChoiceRow() && m.stacked)
    {
        // The small label and the value below it form one block centred in the row; with fonts 13
        // and 15 high it is 14.95 + 18.75 = 33.7.
        const float block = 1.25f * values.getHeight() + 1.15f * smallFont.getHeight();
        const float top = height / 2.0f - block / 2.0f;
        const float labelHeight = juce::jmin (block, 1.15f * smallFont.getHeight());
        g.setColour (textColour.withAlpha (0.55f));
        g.setFont (smallFont);
        g.drawText (spec.label, juce::Rectangle<float> (0.0f, top, width, labelHeight),
                    juce::Justification::centredLeft, false);
        const juce::Rectangle<float> valueArea (
            0.0f, top + labelHeight, juce::jmax (width - (m.chevronSize + 6.0f), 0.0f), block - labelHeight);
        g.setColour (textColour);
        drawTabular (g, values, shortenedChoice (currentChoice()), valueArea,
                     juce::Justification::centredLeft);
        g.setColour (textColour.withAlpha (0.55f));
        drawChevron (g, width - m.chevronSize / 2.0f, valueArea.getCentreY(), m.chevronSize);
    }
    else if (isChoiceRow())
    {
        const auto value = shortenedChoice (currentChoice());
        const float tw = tabularWidth (values, value);
        // The right end of the value, left of the chevron. In a row 300 wide with a chevron of 10
        // it lies at 284, and a value 80 wide leaves 196 for the label after the gap of 8.
        const float a = juce::jmax (width - (m.chevronSize + 6.0f), 0.0f);
        g.setColour (textColour);
        g.setFont (labelFont);
        g.drawText (spec.label, labelArea.withWidth (juce::jmax (a - tw - 8.0f, 0.0f)),
                    juce::Justification::centredLeft, true);
        drawTabular (g, values, value, {0.0f, 0.0f, a, height}, juce::Justification::centredRight);
        g.setColour (textColour.withAlpha (0.55f));
        drawChevron (g, width - m.chevronSize / 2.0f, height / 2.0f, m.chevronSize);
    }
    else if (isToggleRow())
    {
        g.setColour (textColour);
        g.setFont (labelFont);
        g.drawText (spec.label, labelArea.withWidth (juce::jmax (width - m.toggleWidth - 8.0f, 0.0f)),
                    juce::Justification::centredLeft, true);
        const bool on = getToggleState();
        const juce::Rectangle<float> track (width - m.toggleWidth, height / 2.0f - m.toggleHeight / 2.0f,
                                            m.toggleWidth, m.toggleHeight);
        g.setColour (on ? juce::Colour (0xff689759) : textColour.withAlpha (0.2f));
        g.fillRoundedRectangle (track, m.toggleHeight / 2.0f);
        // The knob's diameter is the track height less the inset on both sides. For a track of 36
        // by 20 with an inset of 2 it is 16, and its left edge lies 2 into the track when off and
        // 18 when on.
        const float d = m.toggleHeight - 2.0f * m.toggleKnobInset;
        const float left =
            on ? track.getX() + m.toggleWidth - m.toggleKnobInset - d : track.getX() + m.toggleKnobInset;
        g.setColour (on ? juce::Colour (0xfff4f4f4) : textColour.withAlpha (0.7f));
        g.fillEllipse (left, track.getY() + m.toggleKnobInset, d, d);
    }
    else
    {
        const auto value = spec.valueText ? spec.valueText() : juce::String();
        // A custom control is a child and paints itself, so only its width is kept free here.
        // Without any value the label may use the whole row.
        const float vw = customControl != nullptr ? spec.controlWidth : tabularWidth (values, value);
        const bool dimLabel = m.stacked && defaultLink != nullptr;
        const auto f = dimLabel ? smallFont : labelFont;
        g.setColour (dimLabel ? textColour.withAlpha (0.55f) : textColour);
        g.setFont (f);
        const float labelEnd = vw > 0.0f ? width - (vw + 8.0f) : width;
        const auto area = labelArea.withWidth (juce::jmax (labelEnd, 0.0f));
        if (spec.shortenLabel)
            g.drawText (fitText (spec.label, f, area.getWidth()), area, juce::Justification::centredLeft,
                        false);
        else
            g.drawText (spec.label, area, juce::Justification::centredLeft, true);
        g.setColour (textColour.withAlpha (0.55f));
        drawTabular (g, values, value, getLocalBounds().toFloat(), juce::Justification::centredRight);
    }

    if (focusRingShown())
    {
        // The ring grows with the row but is at least 1 thick: a height of 50 gives 1.5. Moving it
        // in by half its thickness keeps it from being clipped at the edges.
        const float t = juce::jmax (height * 0.03f, 1.0f);
        g.setColour (textColour.withAlpha (0.6f));
        g.drawRoundedRectangle (t / 2.0f, t / 2.0f, juce::jmax (width - t, 0.0f),
                                juce::jmax (height - t, 0.0f), 2.0f * t, t);
    }
}

// Focus within a child, such as the link, counts too. If the row itself never had the focus, no
// property is stored, and the ring shows because the constructor turned off focus by click.
bool SettingsCard::Row::focusRingShown() const
{
    if (!hasKeyboardFocus (true))
        return false;
    const auto& visible = getProperties()[focusVisibleProperty];
    return visible.isVoid() ? !getMouseClickGrabsKeyboardFocus() : (bool)visible;
}

void SettingsCard::Row::clicked()
{
    if (isChoiceRow())
    {
        showChoices();
        return;
    }
    if (!isToggleRow())
        return;
    // Asks for the opposite of the state last read and lets the refresh show the result, so a
    // switch stays put if the setting doesn't change. All rows are refreshed, since one setting
    // may enable or alter another.
    spec.setOn (!getToggleState());
    card.refreshRows();
}

void SettingsCard::Row::showChoices()
{
    auto& look = card.menuLook();
    anchor.setLookAndFeel (&look);
    Menu<int> menu;
    menu.matchTargetWidth = true;
    menu.look = &look;
    // An index of -1 matches no entry, so no item is marked as current.
    const int current = spec.choiceIndex ? spec.choiceIndex() : -1;
    for (int i = 0; i < spec.choices.size(); ++i)
        menu.add (spec.choices[i], i, i == current, true);
    // The choice arrives later, when the row or the card may be gone, so the callback holds both
    // weakly.
    juce::WeakReference<Row> weakRow (this);
    juce::WeakReference<SettingsCard> weakCard (&card);
    menu.show (&anchor,
               [weakRow, weakCard] (const int& chosen)
               {
                   auto* row = weakRow.get();
                   if (row == nullptr)
                       return;
                   // Copied out of the row, because the call may lead to the row's destruction and
                   // take the stored function with it. For the same reason the card is looked up
                   // only after the call.
                   const auto choose = row->spec.choose;
                   if (choose)
                       choose (chosen);
                   if (auto* card = weakCard.get())
                       card->refreshRows();
               });
}

// Return and space act as a click. Other keys, and all keys on a disabled row, are reported as
// unused so that they can travel on to the parent.
bool SettingsCard::Row::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (!isEnabled() || (code != juce::KeyPress::returnKey && code != juce::KeyPress::spaceKey))
        return false;
    triggerClick();
    return true;
}

void SettingsCard::Row::focusGained (FocusChangeType cause)
{
    if (cause == focusChangedByTabKey)
        focusRingsVisible = true;
    else if (cause == focusChangedByMouseClick)
        focusRingsVisible = false;
    // Stored on the row, so a later change of the shared flag doesn't alter this row's ring until
    // it gains the focus again.
    getProperties().set (focusVisibleProperty, focusRingsVisible);
    repaint();
}

void SettingsCard::Row::focusLost (FocusChangeType)
{
    repaint();
}

void SettingsCard::Row::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    card.hoverTip (tipText());
}

void SettingsCard::Row::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    pointerLeft();
}

// Moving from the row onto its own link or control also counts as leaving the row. The tip goes
// only once the pointer is over neither the row nor any of its children.
void SettingsCard::Row::pointerLeft()
{
    if (!isMouseOver (true))
        card.hoverTip ({});
}

std::unique_ptr<juce::AccessibilityHandler> SettingsCard::Row::createAccessibilityHandler()
{
    // The role is settled when the handler is created, from the kind the row has at that moment.
    return std::make_unique<RowAccessibility> (*this, isToggleRow());
}

// The pointer can enter straight onto the control without touching the row's own surface, so the
// tip is set from here as well.
void SettingsCard::Row::Hover::mouseEnter (const juce::MouseEvent&)
{
    row.card.hoverTip (row.tipText());
}

void SettingsCard::Row::Hover::mouseExit (const juce::MouseEvent&)
{
    row.pointerLeft();
}

SettingsCard::Row::DefaultLink::DefaultLink (Row& r) : juce::Button ("Make default"), row (r)
{
    setButtonText ("Make default");
    setMouseClickGrabsKeyboardFocus (false);
    // The link's id extends the row's own id, followed by makeDefault or the slug of its link
    // text.
    const auto slug = testIdSlug (row.spec.label);
    setTestId (*this,
               "settings." + slug +
                   (isMakeDefault() ? juce::String (".makeDefault") : "." + testIdSlug (row.spec.linkText)));
}

// A linkAction wins over makeDefault when a row has both.
bool SettingsCard::Row::DefaultLink::isMakeDefault() const
{
    return !row.spec.linkAction;
}

juce::String SettingsCard::Row::DefaultLink::shownText() const
{
    if (!isMakeDefault())
        return row.spec.linkText;
    return row.spec.isDefault && row.spec.isDefault() ? "Default" : "Make default";
}

void SettingsCard::Row::DefaultLink::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // At the default the link looks like plain dimmed text, as a click would do nothing. Without
    // an isDefault function it always looks active.
    const bool atDefault = isMakeDefault() && row.spec.isDefault && row.spec.isDefault();
    auto colour = atDefault
                      ? row.card.findColour (juce::Label::textColourId).withAlpha (0.55f)
                      : settingsLinkColour (row.card).withMultipliedBrightness (highlighted ? 1.25f : 1.0f);
    // The link is a child outside the row's faded layer, so it fades itself.
    colour = colour.withMultipliedAlpha (isEnabled() ? 1.0f : 0.35f);
    g.setColour (colour);
    g.setFont (row.card.font (false, 13.0f));
    g.drawText (shownText(), getLocalBounds(), juce::Justification::centredLeft, false);
}

void SettingsCard::Row::DefaultLink::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    const bool atDefault = isMakeDefault() && row.spec.isDefault && row.spec.isDefault();
    // Chosen anew on each entry, because the value may have become the default, or stopped being
    // it, since the last one.
    setMouseCursor (atDefault ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    if (isMakeDefault())
        row.card.hoverTip (row.card.tipFor (row.card.spec().makeDefaultTipKey));
}

void SettingsCard::Row::DefaultLink::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    // Cleared without asking where the pointer went: if it moves back onto the row, the row's
    // mouseEnter() sets the row's tip again.
    row.card.hoverTip ({});
}

void SettingsCard::Row::DefaultLink::clicked()
{
    if (!isMakeDefault())
    {
        // A row-specific link only runs its action; the refresh below belongs to "Make default".
        if (row.spec.linkAction)
            row.spec.linkAction();
        return;
    }
    if (row.spec.isDefault && row.spec.isDefault())
        return;
    if (row.spec.makeDefault)
        row.spec.makeDefault();
    // Lets the link switch to "Default" and brings the other rows up to date with the new default.
    row.card.refreshRows();
}
} // namespace halvek
