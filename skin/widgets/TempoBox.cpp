// Drawing, typing and outside updates of the tempo box.
#include "skin/widgets/TempoBox.h"
#include "skin/widgets/TypingField.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Combines a draggable slider, a text editor opened by a double click and a short colour blink for
// tempos that arrive through update. While editor is set, paint draws no number and update leaves
// the value alone; retireTypingField clears it on a later message. The blink is kept as a start
// time only: currentColour works out the phase from now, and the timer merely repaints until the
// time is up.
constexpr double blinkHalf = 120.0, blinkPeriod = 240.0;
const juce::String ownTempoTip ("Orig BPM: the groove's own tempo");

// Measures the drawn outline of the text rather than the font's nominal height, so that paint can
// centre the digits by what is visible.
float glyphHeight (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds().getHeight();
}
} // namespace

TempoBox::TempoBox (juce::Font f, juce::Colour c, juce::Colour blink)
    : halvek::Slider (RotaryVerticalDrag, NoTextBox), font (f), colour (c), blinkColour (blink)
{
    setRange (30.0, 300.0, 1.0);
    // The range spans 270 BPM, so 810 pixels for a full drag make three pixels per BPM.
    setMouseDragSensitivity (810);
}

TempoBox::~TempoBox()
{
    // Destroying a focused editor can report a focus loss, which would call finishTyping on a box
    // that is being torn down.
    if (editor != nullptr)
        editor->onFocusLost = nullptr;
}

juce::Colour TempoBox::currentColour() const
{
    const double elapsed = now() - blinkStart;
    // The blink colour shows from 0 to 120 ms and from 240 to 360 ms of the 480, which makes two
    // flashes.
    if (elapsed >= 0.0 && elapsed < blinkLength && std::fmod (elapsed, blinkPeriod) < blinkHalf)
        return blinkColour;
    return active ? colour : colour.withMultipliedAlpha (0.6f);
}

void TempoBox::paint (juce::Graphics& g)
{
    const auto c = currentColour();
    if (editor != nullptr)
        return;
    const auto r = getLocalBounds().toFloat();
    const auto small = font.withHeight (font.getHeight() * 0.6f);
    juce::GlyphArrangement bpm;
    bpm.addLineOfText (small, "BPM", 0.0f, 0.0f);
    const float bpmWidth = bpm.getBoundingBox (0, -1, true).getWidth();
    // Half a digit's height below the middle. Measuring a fixed "0" keeps the baseline still while
    // the number changes.
    const float baseline = r.getY() + r.getHeight() * 0.5f + glyphHeight (font, "0") * 0.5f;
    const float room = std::max (r.getWidth() - 5.0f, 0.0f);
    const float gap = std::min (room, bpmWidth);

    juce::GlyphArrangement number;
    number.addLineOfText (font, juce::String (juce::roundToInt (getValue())), 0.0f, baseline);
    const float end = number.getBoundingBox (0, -1, true).getRight();
    // The number ends 3 pixels left of "BPM". In a box 65 wide with a "BPM" 20 wide, room is 60,
    // "BPM" starts at 40 and the number ends at 37.
    number.moveRangeOfGlyphs (0, -1, r.getX() + room - gap - 3.0f - end, 0.0f);
    bpm.moveRangeOfGlyphs (0, -1, r.getX() + room - gap - bpm.getBoundingBox (0, -1, true).getX(), baseline);

    g.setColour (c);
    number.draw (g);
    g.setColour (c.withMultipliedAlpha (0.75f));
    bpm.draw (g);
}

void TempoBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    editor = std::make_unique<juce::TextEditor>();
    editor->setFont (font);
    editor->setJustification (juce::Justification::centredLeft);
    editor->setInputRestrictions (5, "0123456789.");
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::textColourId, colour);
    editor->setColour (juce::TextEditor::highlightColourId, colour.withMultipliedAlpha (0.25f));
    editor->setColour (juce::TextEditor::highlightedTextColourId, colour);
    editor->setColour (juce::CaretComponent::caretColourId, colour);
    editor->setColour (juce::TextEditor::outlineColourId, colour.withMultipliedAlpha (0.4f));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, colour.withMultipliedAlpha (0.6f));
    editor->setText (juce::String (juce::roundToInt (getValue())), false);
    editor->setBounds (0, 6, getWidth(), std::max (getHeight() - 12, 0));
    addAndMakeVisible (*editor);
    editor->selectAll();
    editor->grabKeyboardFocus();
    // Key listeners are asked before the editor handles a key, so keyPressed sees Return and
    // Escape first and lets the others through by returning false.
    editor->addKeyListener (this);
    // The editor's own Return and Escape, for keys that reach it without the listener.
    editor->onReturnKey = [this] { finishTyping (true); };
    editor->onEscapeKey = [this] { finishTyping (false); };
    editor->onFocusLost = [this] { finishTyping (true); };
    repaint();
}

bool TempoBox::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key == juce::KeyPress::returnKey)
    {
        finishTyping (true);
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        finishTyping (false);
        return true;
    }
    return false;
}

void TempoBox::finishTyping (bool commit)
{
    // A hidden editor has already been finished. Without this test, a focus loss following Return
    // or Escape would end the same typing twice.
    if (editor == nullptr || ! editor->isVisible())
        return;
    const double typed = editor->getText().getDoubleValue();
    retireTypingField (*this, editor);
    // Empty text reads as 0 and leaves the tempo as it was.
    if (commit && typed > 0.0)
        setValue (typed, juce::sendNotificationSync);
}

void TempoBox::update (bool enabled, bool isActive, bool isOwnTempo, double bpm)
{
    setEnabled (enabled);
    if (isActive != active || isOwnTempo != ownTempo)
    {
        active = isActive;
        ownTempo = isOwnTempo;
        setTooltip (ownTempo ? ownTempoTip : juce::String());
        repaint();
    }
    if (isMouseButtonDown() || editor != nullptr)
        return;
    const double t = now();
    // The first update only fills in the value, as there is no earlier tempo to compare with, and
    // a blink in progress is not started again.
    if (initialised && std::abs (bpm - getValue()) >= 0.005 && t - blinkStart >= blinkLength)
    {
        blinkStart = t;
        startTimer (30);
        repaint();
    }
    initialised = true;
    // Silent, so that a tempo coming from outside is not reported to listeners as an edit.
    setValue (bpm, juce::dontSendNotification);
}

void TempoBox::timerCallback()
{
    // Repainting before the stop test lets the last tick draw the normal colour once the blink is
    // over.
    repaint();
    if (now() - blinkStart >= blinkLength)
        stopTimer();
}
} // namespace halvek::drums::skin
