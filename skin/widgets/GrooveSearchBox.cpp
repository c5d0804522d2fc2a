// The groove search field: its editor's set-up, the clear cross and its drawing.
#include "skin/widgets/GrooveSearchBox.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Wraps a text editor in a drawn field and turns each change of the query into an `onChange` call.
// Typing and clearing arrive through the editor's own notification, while `setQuery` silences it
// and calls `onChange` itself. The editor covers only the middle, so the mouse handlers here serve
// the area around it. `paint` reads the editor's text and focus directly, which is why changes of
// either must cause a repaint.
constexpr float searchCorner = 5.0f;

void dropKeyboardFocus()
{
    juce::Component::unfocusAllComponents();
}
} // namespace

GrooveSearchBox::GrooveSearchBox (juce::Font f, juce::Colour text, juce::Colour accent)
    : font (std::move (f)), textColour (text), accentColour (accent)
{
    editor.setMultiLine (false);
    editor.setFont (font);
    editor.setJustification (juce::Justification::centredLeft);
    // The editor must stay see-through, since `paint` draws the background and border beneath it.
    for (const int id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                         juce::TextEditor::focusedOutlineColourId})
        editor.setColour (id, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha (0.35f));
    editor.setTextToShowWhenEmpty ("Search Grooves", textColour.withAlpha (0.45f));
    editor.setSelectAllWhenFocused (true);
    editor.onTextChange = [this]
    {
        // The cross and the border depend on whether there is text.
        repaint();
        if (onChange)
            onChange (editor.getText());
    };
    editor.onEscapeKey = [this] { clearAndLetGo(); };
    editor.onReturnKey = [] { dropKeyboardFocus(); };
    // The border colour depends on the focus, so losing it needs a redraw.
    editor.onFocusLost = [this] { repaint(); };
    addAndMakeVisible (editor);
}

void GrooveSearchBox::clearAndLetGo()
{
    // Passing true lets `onTextChange` run, which repaints and tells `onChange`; nothing else here
    // does so.
    editor.setText ({}, true);
    dropKeyboardFocus();
}

void GrooveSearchBox::setQuery (const juce::String& text)
{
    // Passing false keeps `onTextChange` out, or `onChange` would hear of one change twice. The
    // direct call below also runs when the text is the same as before.
    editor.setText (text, false);
    repaint();
    if (onChange)
        onChange (editor.getText());
}

juce::Rectangle<int> GrooveSearchBox::clearSquare() const
{
    return {getWidth() - getHeight(), 0, getHeight(), getHeight()};
}

void GrooveSearchBox::resized()
{
    const int h = getHeight(), w = getWidth();
    // The editor is a little taller than its font and leaves a square free at each end, for the
    // magnifier and the cross. A 200 by 24 field with a font height of 14 gives `c` = 18 and
    // editor bounds of 24, 3, 152, 18.
    const int c = (int)std::ceil (font.getHeight()) + 4;
    editor.setBorder ({});
    editor.setIndents (0, 2);
    editor.setBounds (h, (h - c) / 2, w - 2 * h, c);
}

void GrooveSearchBox::mouseMove (const juce::MouseEvent& e)
{
    // Without text no cross is drawn, so the square must not react.
    const bool over = editor.getTotalNumChars() > 0 && clearSquare().contains (e.getPosition());
    if (over == clearHovered)
        return;
    clearHovered = over;
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void GrooveSearchBox::mouseExit (const juce::MouseEvent&)
{
    if (!clearHovered)
        return;
    clearHovered = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void GrooveSearchBox::mouseDown (const juce::MouseEvent& e)
{
    if (editor.getTotalNumChars() > 0 && clearSquare().contains (e.getPosition()))
        clearAndLetGo();
    else
        editor.grabKeyboardFocus();
}

void GrooveSearchBox::paint (juce::Graphics& g)
{
    const float H = (float)getHeight(), W = (float)getWidth();
    const bool hasText = editor.getTotalNumChars() > 0;
    const juce::Rectangle<float> back (1.0f, 1.0f, std::max (W - 2.0f, 0.0f), std::max (H - 2.0f, 0.0f));
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (back, searchCorner);

    // Text or focus selects the accent colour, but only text makes it strong: a focused empty
    // field gets the accent at 0.25.
    const auto border = (hasText || editor.hasKeyboardFocus (false)) ? accentColour : textColour;
    g.setColour (border.withAlpha (hasText ? 0.7f : 0.25f));
    // Set in by half the line's width, so the stroke's outer edge meets the edge of the fill.
    g.drawRoundedRectangle (
        {1.5f, 1.5f, std::max (back.getWidth() - 1.0f, 0.0f), std::max (back.getHeight() - 1.0f, 0.0f)},
        searchCorner, 1.0f);

    // `r` is the lens's diameter. The handle runs along the diagonal from 0.88 to 1.4 of it,
    // starting just outside the circle, which crosses the diagonal at about 0.85.
    const float r = 0.34f * H, s = std::max (0.05f * H, 1.2f);
    g.setColour (textColour.withAlpha (0.6f));
    g.drawEllipse (0.32f * H, 0.28f * H, r, r, s);
    g.drawLine (0.32f * H + 0.88f * r, 0.28f * H + 0.88f * r, 0.32f * H + 1.4f * r, 0.28f * H + 1.4f * r,
                1.2f * s);

    if (hasText)
    {
        // Centres the cross in `clearSquare`: at height 24, `k` is 6.24 and `o` is 8.88, so it
        // starts 15.12 from the right edge.
        const float k = 0.26f * H, o = (H - k) / 2.0f, left = W - H + o, top = o;
        g.setColour (textColour.withAlpha (clearHovered ? 1.0f : 0.6f));
        g.drawLine (left, top, left + k, top + k, s);
        g.drawLine (left + k, top, left, top + k, s);
    }
}
} // namespace halvek::drums::skin
