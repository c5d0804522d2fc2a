// The menu-size audit: walks a component tree and reports every control whose popup menu would
// have rows of another height than the menus of the controls around it (same menu presentation).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace halvek::testing
{
struct MenuAudit
{
    std::vector<juce::String> problems; // one line per outlier
    int controls = 0;                   // controls measured
};

// Message thread. Never fails: a tree without controls gives no lines and a count of 0.
MenuAudit auditMenuSizes (juce::Component& root);

// The height in window pixels of a popup-menu row a control would open (its look, the component
// its menu belongs to, and the transforms up to the window).
float menuRowHeightFor (juce::Component& control);
} // namespace halvek::testing
