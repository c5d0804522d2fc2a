// Where the main window goes when its size changes: it keeps its place while it lies inside the
// screen's user area, and otherwise moves no further than needed to lie inside; a window larger
// than the area keeps its top-left corner (and with it the title bar) in view.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek
{
// `frame` is the window with its decorations, in the user area's coordinates; the result is where
// that frame goes, at the same size.
juce::Rectangle<int> placedInUserArea (juce::Rectangle<int> frame, juce::Rectangle<int> userArea);
} // namespace halvek
