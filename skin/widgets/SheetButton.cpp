// Frames, label, marker and tint of the filmstrip button; popup clicks go to the parent.
#include "skin/widgets/SheetButton.h"

#include "skin/widgets/SheetFrame.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace halvek::drums::skin
{
// Draws a button from a filmstrip sheet, picking the frame from its toggle, hover and press state.
// `paintButton` then goes one of two ways: the plain frame with marker and label on top, or, with
// a tint set, a recoloured copy of the frame kept in `tintedFrame` between paints. A press handed
// to the parent is remembered until its release, so the base button sees neither. A frame count
// below 1 is treated as 1.
SheetButton::SheetButton (std::shared_ptr<ScaledSheet> s, int frameCount)
    : juce::Button ({}), sheet (std::move (s)), frames (std::max (frameCount, 1))
{
}

void SheetButton::setLabel (const juce::String& text)
{
    if (label == text)
        return;
    label = text;
    repaint();
}

void SheetButton::setMarked (bool on)
{
    if (marked == on)
        return;
    marked = on;
    repaint();
}

void SheetButton::setTint (juce::Colour colour)
{
    if (tint == colour)
        return;
    tint = colour;
    // The check in `paintTinted` compares only size and frame, so a new colour must drop the
    // cached picture here.
    tintedFrame = {};
    tintedIndex = -1;
    repaint();
}

// Frames come in off and on pairs: 0 and 1 at rest, 2 and 3 hovered, 4 and 5 pressed. With six
// frames, on and pressed gives 1 + 4 = 5. Two to five frames show only off and on, and a single
// frame serves every state.
int SheetButton::frameFor (bool on, bool over, bool down) const
{
    int frame = (frames >= 2 && on) ? 1 : 0;
    if (frames >= 6)
    {
        if (down)
            frame += 4;
        else if (over)
            frame += 2;
    }
    return frame;
}

void SheetButton::mouseDown (const juce::MouseEvent& e)
{
    popupPressed = handPopupPressToParent (*this, e);
    if (! popupPressed)
        juce::Button::mouseDown (e);
}

void SheetButton::mouseUp (const juce::MouseEvent& e)
{
    // Swallows the release that belongs to a popup press and resets the flag in one step, so the
    // next press works normally.
    if (! std::exchange (popupPressed, false))
        juce::Button::mouseUp (e);
}

void SheetButton::clicked (const juce::ModifierKeys& mods)
{
    // Stored before the base call, so code that reacts to the click can already read it.
    lastModifiers = mods;
    juce::Button::clicked (mods);
}

void SheetButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int frame = frameFor (getToggleState(), highlighted || down, down);
    // The tinted way ends here, so a tinted button shows neither marker nor label.
    if (! tint.isTransparent())
    {
        paintTinted (g, frame);
        return;
    }
    if (sheet != nullptr)
        drawSheetFrame (*sheet, g, *this, frame, getLocalBounds().toFloat(), 1.0f, 0.0f);
    if (marked)
        paintMarker (g);
    if (label.isNotEmpty())
        paintLabel (g);
}

void SheetButton::paintMarker (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The dot stays left of a square as wide as the button is high. At 100 by 20, `p` is 6 and the
    // dot starts at 71, 7, with a halo 10.2 wide around the same centre.
    const float p = std::max (0.3f * h, 4.0f);
    const float x = w - h - 1.5f * p, y = (h - p) / 2.0f;
    g.setColour (juce::Colour (0x55e8a33c));
    g.fillEllipse (x - 0.35f * p, y - 0.35f * p, 1.7f * p, 1.7f * p);
    g.setColour (juce::Colour (0xffe8a33c));
    g.fillEllipse (x, y, p, p);
}

void SheetButton::paintLabel (juce::Graphics& g) const
{
    const int w = getWidth(), h = getHeight();
    const int o = juce::roundToInt (0.12 * h);
    const int m = marked ? h / 2 : 0;
    // Keeps the label clear of the right end: at 100 by 20 the width is 98 - 17 = 81, or 71 when
    // marked. `textOffset` moves the text without changing this width.
    const int width = std::max (0, std::max (0, w - o) - juce::roundToInt (0.85 * h) - m);
    g.setFont (labelFont);
    g.setColour (labelColour);
    g.drawFittedText (label, { o + textOffset.x, textOffset.y, width, h }, juce::Justification::centred, 1, 0.6f);
}

void SheetButton::paintTinted (juce::Graphics& g, int frame)
{
    // The copy is made in physical pixels to stay sharp on scaled displays: 80 by 20 at scale 2
    // becomes 160 by 40.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int cw = juce::roundToInt (getWidth() * s), ch = juce::roundToInt (getHeight() * s);
    // The sizes are compared with the same minimum of 1 used to create the image; otherwise a
    // button without area would rebuild it on each paint.
    const bool fresh = tintedFrame.isValid() && tintedFrame.getWidth() == std::max (1, cw) &&
                       tintedFrame.getHeight() == std::max (1, ch) && tintedIndex == frame;
    if (! fresh && sheet != nullptr)
    {
        tintedIndex = frame;
        tintedFrame = juce::Image (juce::Image::ARGB, std::max (1, cw), std::max (1, ch), true, juce::SoftwareImageType());
        {
            // This scope must close before the tinting below, so that drawing into the image has
            // ended when its pixels are read.
            juce::Graphics into (tintedFrame);
            into.addTransform (juce::AffineTransform::scale (s));
            // The sheet may be shared with other widgets, so its flag is put back right after this
            // one draw.
            const bool wasSynchronous = sheet->synchronous;
            sheet->synchronous = true;
            drawSheetFrame (*sheet, into, *this, frame, getLocalBounds().toFloat(), 1.0f, 0.0f);
            sheet->synchronous = wasSynchronous;
        }
        tintBrightParts (tintedFrame, tint);
    }
    if (tintedFrame.isValid())
        g.drawImage (tintedFrame, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// Blends each pixel toward the tint by its brightest channel: up to half brightness it stays
// unchanged, 204 of 255 gives 0.6, and full brightness takes the tint completely. Dark parts of
// the artwork therefore keep their colour.
void tintBrightParts (juce::Image& image, juce::Colour tint)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const float b = std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) / 255.0f;
            const float k = std::clamp ((b - 0.5f) * 2.0f, 0.0f, 1.0f);
            if (k > 0.0f)
                pixels.setPixelColour (x, y, c.interpolatedWith (tint.withAlpha (c.getAlpha()), k));
        }
}
} // namespace halvek::drums::skin
