// A desktop window holding a skin view at its origin, so window, peer and view points agree, with
// pointer events through its peer and the centre of a control found by test id.
#pragma once

#include "skin/view/SkinView.h"
#include "tests/editor/support/PeerMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::test
{
struct SkinViewWindow : juce::Component
{
    explicit SkinViewWindow (drums::skin::SkinView& shown) : view (shown)
    {
        addAndMakeVisible (view);
        setBounds (40, 40, view.getWidth(), view.getHeight());
        addToDesktop (0);
        setVisible (true);
    }
    ~SkinViewWindow() override { removeFromDesktop(); }

    juce::Point<float> centreOf (const juce::String& id)
    {
        auto& c = requireByTestId (view, id);
        return getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
    }

    drums::skin::SkinView& view;
    PeerMouse mouse { *this };
};
} // namespace halvek::test
