// The dialog: construction, sizing, layout, painting, keys and its answer.
#include "editor/look/Dialog.h"

#include "editor/look/LookAndFeel.h"
#include "editor/shell/TestId.h"

#include <cmath>

namespace halvek
{
namespace
{
// Takes a dialog from its parts to a single answer. The constructor builds the buttons and the
// optional text field, and wires them and the close glyph to finish, directly or through cancel;
// the keys lead there too. showOverlay stores the answer callback, hands the dialog to an overlay
// and sets the closer, and finish uses up both. preferredSize and resized go through the same
// column of title, message, field and buttons with the same metrics, so a change to one needs the
// matching change in the other. Measuring and painting likewise have to share their fonts.
float layoutWidth (const juce::String& text, const juce::Font& font)
{
    juce::AttributedString s;
    s.append (text, font);
    juce::TextLayout layout;
    layout.createLayout (s, 100000.0f);
    return std::ceil (layout.getWidth());
}
} // namespace

// The accent flag and the metrics are copies, so later changes to the shared look don't reach
// them. Fonts and title case are read from the look each time they are needed.
Dialog::Dialog (juce::String titleIn, juce::String messageIn, std::vector<ButtonSpec> specs, bool withTextField,
                const juce::String& initialText, int fieldChars, DialogMetrics metricsIn)
    : title (std::move (titleIn)), message (std::move (messageIn)), buttons (std::move (specs)),
      accentPrimary (dialogLook().accentPrimary), metrics (metricsIn), textFieldChars (fieldChars)
{
    setTestId (*this, "dialog");
    setWantsKeyboardFocus (true);
    setTitle (title);
    closeGlyph.onClick = [this] { cancel(); };
    setTestId (closeGlyph, "dialog.close");
    addAndMakeVisible (closeGlyph);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& spec = buttons[i];
        std::unique_ptr<juce::Button> button;
        if (const auto& make = dialogLook().makeButton)
            button = make (spec.label, spec.kind == ButtonSpec::primary, spec.kind == ButtonSpec::destructive);
        // The look's factory may return null, and a plain TextButton then takes the place. That
        // keeps one component for each spec in the same order, so one index serves both buttons
        // and buttonComponents.
        if (button == nullptr)
            button = std::make_unique<juce::TextButton> (spec.label);
        button->onClick = [this, i] { finish ((int)i); };
        addAndMakeVisible (*button);
        buttonComponents.push_back (std::move (button));
    }
    if (withTextField)
    {
        textField = std::make_unique<juce::TextEditor>();
        textField->setText (initialText, true);
        textField->setReturnKeyStartsNewLine (false);
        textField->setSelectAllWhenFocused (true);
        // A focused text editor handles Return and Escape itself, so keyPressed alone would not
        // see them.
        textField->onReturnKey = [this]
        {
            if (const auto primary = firstOfKind (ButtonSpec::primary); primary >= 0)
                finish (primary);
        };
        textField->onEscapeKey = [this] { cancel(); };
        addAndMakeVisible (*textField);
    }
}

// The first match in list order wins, so of two primary buttons only the first gets the Return
// key, the initial focus and the accent. The result is -1 when there is none and must be checked
// before it is used as an index.
int Dialog::firstOfKind (int kind) const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].kind == kind)
            return (int)i;
    return -1;
}

// Without a cancel button this passes -1, and the answer has an empty label, the secondary kind
// and confirmed false.
void Dialog::cancel()
{
    finish (firstOfKind (ButtonSpec::cancel));
}

void Dialog::finish (int index)
{
    Result result;
    result.index = index;
    if (index >= 0 && index < (int)buttons.size())
    {
        result.label = buttons[(size_t)index].label;
        result.kind = buttons[(size_t)index].kind;
        result.confirmed = result.kind == ButtonSpec::primary || result.kind == ButtonSpec::destructive;
    }
    // The text is filled in for a cancelled dialog too, so a receiver has to look at confirmed
    // before using it.
    if (textField != nullptr)
        result.text = textField->getText();
    // Answered once: a second click before the overlay is gone does nothing.
    auto answer = std::move (onResult);
    // Both callbacks are moved out before either runs, so an answer that leads back into finish
    // finds nothing left to call. A moved-from std::function has no specified content, hence the
    // explicit nulls.
    auto close = std::move (closeOverlay);
    onResult = nullptr;
    closeOverlay = nullptr;
    // From here on only locals are used, so the closing step still works if the answer callback
    // destroys the dialog.
    if (answer)
        answer (result);
    if (close)
        close();
}

void Dialog::showOverlay (juce::Component* target, std::unique_ptr<Dialog> dialog, std::function<void (Result)> onResult,
                          DialogOverlayOptions options)
{
    if (target == nullptr || dialog == nullptr)
        return;
    // The raw pointer is taken before the move, which leaves dialog null. The two lambdas given to
    // the overlay use it unchecked, so they may run only while the dialog exists.
    auto* d = dialog.get();
    d->onResult = std::move (onResult);
    auto* overlay = openOverlay (
        *target, std::move (dialog), options, [d] { d->setSize (d->preferredSize().getWidth(), d->preferredSize().getHeight()); },
        [d] { d->cancel(); });
    // The safe pointer becomes null when the overlay is deleted, so a late close does nothing.
    juce::Component::SafePointer<DialogOverlay> safe (overlay);
    d->closeOverlay = [safe]
    {
        if (safe != nullptr)
            safe->exitModalState (0);
    };
}

//==================================================================================================
juce::Font Dialog::titleFont() const
{
    if (const auto& f = dialogLook().titleFont)
        return f();
    // The blank label only serves to ask the look-and-feel for its label font; the height is then
    // replaced by a fixed one.
    juce::Label probe;
    return const_cast<Dialog*> (this)->getLookAndFeel().getLabelFont (probe).withHeight (20.0f);
}

juce::Font Dialog::messageFont() const
{
    if (const auto& f = dialogLook().messageFont)
        return f();
    juce::Label probe;
    return const_cast<Dialog*> (this)->getLookAndFeel().getLabelFont (probe).withHeight (15.0f);
}

int Dialog::sidePadding() const
{
    return metrics.sidePadding < 0 ? metrics.padding : metrics.sidePadding;
}

int Dialog::titleGap() const
{
    return metrics.titleGap < 0 ? metrics.sectionGap : metrics.titleGap;
}

juce::String Dialog::shownTitle() const
{
    return dialogLook().uppercaseTitle ? title.toUpperCase() : title;
}

int Dialog::buttonWidth (size_t i) const
{
    auto* button = buttonComponents[i].get();
    int width;
    // A TextButton reports its own best width. Other kinds are measured by their text plus one
    // button height: text 40 wide with a height of 30 gives 70, which the default minimum raises
    // to 76.
    if (auto* text = dynamic_cast<juce::TextButton*> (button))
        width = text->getBestWidthForHeight (metrics.buttonHeight);
    else
        width = (int)layoutWidth (button->getButtonText(), messageFont()) + metrics.buttonHeight;
    return juce::jmax (width, metrics.minButtonWidth);
}

int Dialog::contentWidth() const
{
    float a = 0;
    if (title.isNotEmpty())
    {
        // Room kept beside the title for the close glyph, counted twice because a centred title
        // gives it up at both ends. The hook is tried on a panel 1000 wide, and 1004 includes the
        // same gap of 4 that resized uses: a glyph at x 950 with side padding 22 reserves 1004 -
        // 950 - 22 = 32.
        int reserve = 34;
        if (dialogLook().closeButtonBounds)
            reserve = juce::jmax (0, 1004 - dialogLook().closeButtonBounds (1000).getX() - sidePadding());
        a = juce::jmax (0.0f, layoutWidth (shownTitle(), titleFont()) + 2.0f * (float)reserve);
    }
    // A long message asks for no more than maxWidth and wraps from there.
    if (message.isNotEmpty())
        a = juce::jmax (a, juce::jmin (layoutWidth (message, messageFont()), (float)metrics.maxWidth));
    if (textField != nullptr && textFieldChars > 0)
        a = juce::jmax (a, layoutWidth (juce::String::repeatedString ("0", textFieldChars), messageFont()) + 16.0f);
    int s = 0;
    for (size_t i = 0; i < buttonComponents.size(); ++i)
        s += buttonWidth (i);
    if (!buttonComponents.empty())
        s += metrics.buttonGap * ((int)buttonComponents.size() - 1);
    const int w = juce::jmax ((int)a, s);
    // The limits apply to the content, not the panel. With the defaults, 600 becomes 460 and 200
    // becomes 280, and the side padding makes the panels 504 and 324 wide.
    return w < metrics.minWidth ? metrics.minWidth : juce::jmin (w, metrics.maxWidth);
}

int Dialog::messageHeight (int width) const
{
    if (message.isEmpty())
        return 0;
    juce::AttributedString s;
    s.append (message, messageFont());
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (s, (float)width);
    return (int)std::ceil (layout.getHeight());
}

juce::Rectangle<int> Dialog::preferredSize() const
{
    const int w = contentWidth();
    // Measured at the width resized will give the message, since the side padding added below is
    // taken off again there. Another width could wrap into a different number of lines.
    const int mh = messageHeight (w);
    // With the default metrics, a title and a message 18 high but no field, this comes to 74 + 38
    // + 30 = 142.
    int h = metrics.padding * 2 + metrics.buttonHeight;
    if (title.isNotEmpty())
        h += metrics.titleHeight + titleGap();
    if (mh > 0)
        h += mh + (textField != nullptr ? metrics.fieldGap : metrics.sectionGap);
    if (textField != nullptr)
        h += metrics.fieldHeight + metrics.sectionGap;
    return {w + 2 * sidePadding(), h};
}

void Dialog::resized()
{
    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto glyph = closeButtonBounds (w);
    closeGlyph.setBounds (glyph);
    const int side = sidePadding();
    const int contentX = x + side;
    const int contentW = juce::jmax (0, w - 2 * side);
    int y0 = y + metrics.padding;
    int remaining = juce::jmax (0, h - 2 * metrics.padding);
    // Moves the top edge down by what was asked for or what is left, whichever is smaller: a
    // request for 30 with 20 left takes 20. The calls must therefore follow the order on screen.
    const auto take = [&] (int amount)
    {
        const int taken = juce::jmin (amount, remaining);
        y0 += taken;
        remaining -= taken;
        return taken;
    };

    titleArea = messageArea = {};
    if (title.isNotEmpty())
    {
        const int th = juce::jmin (metrics.titleHeight, remaining);
        // How far the glyph and its gap of 4 reach into the content. In a panel 400 wide with the
        // defaults the glyph starts at 358, so this is 400 - 22 - 358 + 4 = 24. A centred title
        // loses it on both sides to stay in the middle, any other only on the right.
        const int overlap = juce::jmax (0, w - side - glyph.getX() + 4);
        titleArea = metrics.alignment == 1
                        ? juce::Rectangle<int> (contentX + overlap, y0, juce::jmax (0, contentW - 2 * overlap), th)
                        : juce::Rectangle<int> (contentX, y0, contentW - juce::jmin (overlap, contentW), th);
        take (th);
        take (titleGap());
    }
    if (message.isNotEmpty())
    {
        const int mh = juce::jmin (messageHeight (contentW), remaining);
        messageArea = {contentX, y0, contentW, mh};
        take (mh);
        take (textField != nullptr ? metrics.fieldGap : metrics.sectionGap);
    }
    if (textField != nullptr)
    {
        const int fh = juce::jmin (metrics.fieldHeight, remaining);
        textField->setBounds (contentX, y0, contentW, fh);
        const auto f = messageFont();
        // Setting a font on a TextEditor affects only text entered later, so the text already
        // present is restyled too.
        textField->applyFontToAllText (f);
        // The top indent centres one line in the full field height: a font 18 high in a field of
        // 30 gets 6.
        textField->setIndents (8, juce::jmax (0, (metrics.fieldHeight - (int)std::ceil (f.getHeight())) / 2));
        take (fh);
        take (metrics.sectionGap);
    }
    const int bh = juce::jmin (metrics.buttonHeight, remaining);
    if (metrics.alignment == 1)
    {
        int total = 0;
        for (size_t i = 0; i < buttonComponents.size(); ++i)
            total += buttonWidth (i);
        if (!buttonComponents.empty())
            total += metrics.buttonGap * ((int)buttonComponents.size() - 1);
        // Two buttons of 76 with a gap of 8 total 160, so in a content width of 280 the row starts
        // 60 from its left edge.
        int bx = contentX + contentW / 2 - total / 2;
        for (size_t i = 0; i < buttonComponents.size(); ++i)
        {
            const int bw = buttonWidth (i);
            buttonComponents[i]->setBounds (bx, y0, bw, metrics.buttonHeight);
            bx += bw + metrics.buttonGap;
        }
    }
    else
    {
        int avail = contentW;
        // Goes from the last button to the first, packing against the right edge, so the list
        // still reads left to right and the earliest buttons lose width first. In 280 with two
        // buttons of 76 and a gap of 8, the last sits at 204 and the first at 120. The test itself
        // decrements because an unsigned index can't fall below zero.
        for (size_t i = buttonComponents.size(); i-- > 0;)
        {
            const int bw = juce::jmin (buttonWidth (i), avail);
            buttonComponents[i]->setBounds (contentX + avail - bw, y0, bw, bh);
            avail -= bw;
            avail -= juce::jmin (metrics.buttonGap, avail);
        }
    }
}

void Dialog::paint (juce::Graphics& g)
{
    const auto labelColour = findColour (juce::Label::textColourId);
    if (const auto& painter = dialogLook().paintBackground)
        painter (g, *this);
    else
        paintPanelFrame (g, *this, findColour (juce::ResizableWindow::backgroundColourId), labelColour);
    const bool centred = metrics.alignment == 1;
    if (title.isNotEmpty())
    {
        g.setColour (labelColour);
        g.setFont (titleFont());
        // The title stays on one line and may be squeezed to 80 percent of its width before it is
        // shortened.
        g.drawFittedText (shownTitle(), titleArea,
                          centred ? juce::Justification::centred : juce::Justification::centredLeft, 1, 0.8f);
    }
    if (message.isNotEmpty())
    {
        const auto colour = dialogLook().messageColour;
        juce::AttributedString s;
        // Font and word wrap must match messageHeight, or the text may need more lines than
        // messageArea was sized for.
        s.append (message, messageFont(), colour.isTransparent() ? labelColour : colour);
        s.setJustification (centred ? juce::Justification::centredTop : juce::Justification::topLeft);
        s.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout (s, (float)messageArea.getWidth());
        layout.draw (g, messageArea.toFloat());
    }
}

// Runs on a look change and on a change of parent, because a component without its own
// look-and-feel inherits one from its parents. Colours set on a button are fixed values, so they
// have to be set again each time.
void Dialog::refreshColours()
{
    const auto label = findColour (juce::Label::textColourId);
    if (closeGlyph.glyphColour != label)
    {
        closeGlyph.glyphColour = label;
        closeGlyph.repaint();
    }
    if (!destructiveColour.isTransparent())
        if (const auto i = firstOfKind (ButtonSpec::destructive); i >= 0)
        {
            auto& b = *buttonComponents[(size_t)i];
            b.setColour (juce::TextButton::buttonColourId, destructiveColour);
            b.setColour (juce::TextButton::buttonOnColourId, destructiveColour.brighter (0.15f));
            b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        }
    // When the look has a button factory no accent is applied, not even to a plain button that
    // replaced a null result.
    if (accentPrimary && !dialogLook().makeButton)
        if (const auto i = firstOfKind (ButtonSpec::primary); i >= 0)
        {
            const auto accent = findColour (LookAndFeel::accentColourId);
            auto& b = *buttonComponents[(size_t)i];
            b.setColour (juce::TextButton::buttonColourId, accent);
            b.setColour (juce::TextButton::textColourOffId, accent.contrasting (0.9f));
        }
}

void Dialog::lookAndFeelChanged()
{
    refreshColours();
}

// Grabbing the focus needs a component that is on screen, hence the early return. The text field
// comes before the primary button; a confirm dialog has neither, so the focus is not put on its
// destructive button.
void Dialog::takeInitialFocus()
{
    if (!isShowing())
        return;
    if (textField != nullptr)
        textField->grabKeyboardFocus();
    else if (const auto i = firstOfKind (ButtonSpec::primary); i >= 0)
        buttonComponents[(size_t)i]->grabKeyboardFocus();
}

void Dialog::parentHierarchyChanged()
{
    refreshColours();
    takeInitialFocus();
    // A host that shows itself only once it holds the overlay (the editor's dialog layer) is not
    // showing yet, and the overlay's modal state then gives the focus to the dialog itself: focus
    // once more when the overlay is in place, unless one of the dialog's parts has it by then.
    juce::Component::SafePointer<Dialog> self (this);
    // The dialog may be gone when this message is handled, so it is reached through a safe
    // pointer. If it was merely removed from its parent, takeInitialFocus finds it not showing and
    // does nothing.
    juce::MessageManager::callAsync (
        [self]
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (self != nullptr && (focused == nullptr || !self->isParentOf (focused)))
                self->takeInitialFocus();
        });
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown();
    // Return is consumed even without a primary button, so a Return that reaches a confirm dialog
    // here triggers nothing. With a modifier held, both keys are passed on.
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        if (const auto i = firstOfKind (ButtonSpec::primary); i >= 0)
            finish (i);
        return true;
    }
    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    return false;
}

//==================================================================================================
namespace
{
std::unique_ptr<Dialog> build (const juce::String& title, const juce::String& message,
                               std::vector<Dialog::ButtonSpec> buttons, bool field = false,
                               const juce::String& initial = {}, int chars = 0)
{
    return std::make_unique<Dialog> (title, message, std::move (buttons), field, initial, chars, dialogLook().metrics);
}
} // namespace

std::unique_ptr<Dialog> makeDialog (const juce::String& title, const juce::String& message,
                                    std::vector<Dialog::ButtonSpec> buttons)
{
    return build (title, message, std::move (buttons));
}

std::unique_ptr<Dialog> makeMessageDialog (const juce::String& title, const juce::String& message,
                                           const juce::String& button)
{
    // Return answers with index 0, while Escape and the close glyph answer with -1, as there is no
    // cancel button.
    return build (title, message, {{button, Dialog::ButtonSpec::primary}});
}

std::unique_ptr<Dialog> makeTextDialog (const juce::String& title, const juce::String& message,
                                        const juce::String& initialText, const juce::String& accept,
                                        const juce::String& cancel, int textFieldChars)
{
    // Cancel is index 0 and accept is 1, and the layout keeps that order from left to right.
    return build (title, message, {{cancel, Dialog::ButtonSpec::cancel}, {accept, Dialog::ButtonSpec::primary}}, true,
                  initialText, textFieldChars);
}

std::unique_ptr<Dialog> makeConfirmDialog (const juce::String& title, const juce::String& message,
                                           const juce::String& confirm, const juce::String& cancel)
{
    // destructiveColour is still transparent here, so refreshColours gives the confirm button no
    // special colour unless the caller sets one before the dialog gets its parent.
    return build (title, message, {{cancel, Dialog::ButtonSpec::cancel}, {confirm, Dialog::ButtonSpec::destructive}});
}
} // namespace halvek
