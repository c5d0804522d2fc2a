// Text and snapping of the value box.
#include "skin/widgets/ValueBox.h"
#include "skin/widgets/TypingField.h"

#include <cmath>

namespace halvek::drums::skin
{
// Shows a number with a fixed count of decimals and lets it be dragged or typed. Snapping and the
// displayed text both go through roundedTo, so the value kept and the value read agree. A double
// click opens an editor over the box when typeable is set; Return, Escape and a focus loss all end
// in finishTyping, which hides the editor at once and leaves its deletion to a later message.
double roundedTo (double value, int decimals)
{
    // With one decimal, 1.25 becomes 12.5, rounds to 13 and returns as 1.3.
    const double scale = std::pow (10.0, decimals);
    const double rounded = std::round (value * scale) / scale; // std::round takes halves away from zero
    // Negative zero equals 0.0 too, so -0.04 at one decimal comes back as plain zero and shows no
    // minus sign.
    return rounded == 0.0 ? 0.0 : rounded;
}

juce::String decimalText (double value, int decimals)
{
    return juce::String (roundedTo (value, decimals), decimals);
}

ValueBox::ValueBox (juce::Font f, juce::Colour c, int places)
    : halvek::Slider (LinearBarVertical, NoTextBox), font (f), colour (c), decimals (places)
{
    setMouseDragSensitivity (200);
}

ValueBox::~ValueBox()
{
    // The editor may lose focus while it is destroyed, and its callback must not reach a box that
    // is going away.
    if (editor != nullptr)
        editor->onFocusLost = nullptr;
}

void ValueBox::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! typeable)
    {
        halvek::Slider::mouseDoubleClick (e);
        return;
    }
    // The pointer stays set until the retired editor is deleted. A new editor placed in it before
    // then would be deleted by that pending message.
    if (! isEnabled() || editor != nullptr)
        return;
    editor = std::make_unique<juce::TextEditor>();
    editor->setFont (font);
    editor->setJustification (juce::Justification::centred);
    editor->setInputRestrictions (12, "0123456789.-+");
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha (0.6f));
    editor->setColour (juce::TextEditor::textColourId, colour);
    editor->setColour (juce::TextEditor::highlightColourId, colour.withMultipliedAlpha (0.25f));
    editor->setColour (juce::TextEditor::highlightedTextColourId, colour);
    editor->setColour (juce::CaretComponent::caretColourId, colour);
    editor->setColour (juce::TextEditor::outlineColourId, colour.withMultipliedAlpha (0.4f));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, colour.withMultipliedAlpha (0.6f));
    editor->setIndents (1, 0);
    editor->setText (decimalText (getValue(), decimals), false);
    editor->setBounds (getLocalBounds());
    addAndMakeVisible (*editor);
    editor->selectAll();
    editor->grabKeyboardFocus();
    editor->onReturnKey = [this] { finishTyping (true); };
    editor->onEscapeKey = [this] { finishTyping (false); };
    editor->onFocusLost = [this] { finishTyping (true); };
    repaint();
}

void ValueBox::finishTyping (bool commit)
{
    // Hiding the editor marks the typing as finished, so a focus loss caused by that first ending
    // does nothing more.
    if (editor == nullptr || ! editor->isVisible())
        return;
    // Trimmed so that a leading sign is the first character: the test below looks for signs from
    // the second character on, which lets "-3.5" pass.
    const auto text = editor->getText().trim();
    retireTypingField (*this, editor);
    // Only a number: "-", "." or "1-2" leave the value as it was.
    const bool number = text.containsAnyOf ("0123456789")
                        && ! text.substring (1).containsAnyOf ("+-")
                        && text.indexOfChar ('.') == text.lastIndexOfChar ('.');
    // Limited to the range first: 250 typed into a box that ends at 100 sets 100.
    if (commit && number)
        setValue (juce::jlimit (getMinimum(), getMaximum(), text.getDoubleValue()), juce::sendNotificationSync);
}

void ValueBox::paint (juce::Graphics& g)
{
    // The editor's background is translucent, so a number drawn here would show through the typed
    // text.
    if (editor != nullptr)
        return;
    g.setColour (colour);
    g.setFont (font);
    // A shownText function, when set, replaces the plain number.
    g.drawText (shownText ? shownText() : decimalText (getValue(), decimals), getLocalBounds(),
                juce::Justification::centred, false);
}

double ValueBox::snapValue (double value, DragMode)
{
    return roundedTo (value, decimals);
}
} // namespace halvek::drums::skin
