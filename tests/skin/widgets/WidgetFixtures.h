// Small generated filmstrips (each frame one solid colour), a window that hosts widgets and
// records the presses its children hand up, and snapshot comparisons against a strip's frames.
#pragma once

#include "skin/sheets/ScaledSheet.h"
#include "tests/editor/support/PeerMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace halvek::drums::skin::test
{
// The colour of frame i of a generated strip: opaque and distinct for every i below 64.
inline juce::Colour frameColour (int i)
{
    return juce::Colour ((juce::uint8) (40 + (i * 37) % 200), (juce::uint8) (30 + (i * 71) % 200),
                         (juce::uint8) (20 + (i * 13) % 220), (juce::uint8) 255);
}

// A strip of `frames` frames of w x h pixels, frame i filled with frameColour (i).
inline juce::Image solidStrip (int frames, int w, int h)
{
    juce::Image strip (juce::Image::ARGB, w, h * frames, true, juce::SoftwareImageType());
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (frameColour (i));
        g.fillRect (0, i * h, w, h);
    }
    return strip;
}

inline std::shared_ptr<ScaledSheet> solidSheet (int frames, int w, int h)
{
    return std::make_shared<ScaledSheet> (solidStrip (frames, w, h), frames);
}

// The component drawn alone into an image at the scale.
inline juce::Image drawn (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, scale);
}

// How far (largest channel difference) the image's pixels stray from one colour.
inline int strayFrom (const juce::Image& image, juce::Colour expected)
{
    int worst = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - expected.getRed()), std::abs (p.getGreen() - expected.getGreen()),
                                std::abs (p.getBlue() - expected.getBlue()), std::abs (p.getAlpha() - expected.getAlpha()) });
        }
    return worst;
}

// The frame index whose colour the image shows everywhere (within 2 levels); -1 when none.
inline int shownFrame (const juce::Image& image, int frames)
{
    for (int i = 0; i < frames; ++i)
        if (strayFrom (image, frameColour (i)) <= 2)
            return i;
    return -1;
}

// A window on the desktop that hosts widgets and records presses handed up to it.
class WidgetWindow : public juce::Component
{
public:
    WidgetWindow (int w, int h)
    {
        setBounds (40, 40, w, h);
        addToDesktop (0);
        setVisible (true);
    }
    ~WidgetWindow() override { removeFromDesktop(); }

    void mouseDown (const juce::MouseEvent& e) override { parentPresses.push_back (e.position); }

    // A point of a child, in this window's coordinates.
    juce::Point<float> at (juce::Component& c, juce::Point<float> local) { return getLocalPoint (&c, local); }
    juce::Point<float> centreOf (juce::Component& c) { return at (c, c.getLocalBounds().getCentre().toFloat()); }

    std::vector<juce::Point<float>> parentPresses;
    halvek::test::PeerMouse mouse { *this };
};
} // namespace halvek::drums::skin::test
