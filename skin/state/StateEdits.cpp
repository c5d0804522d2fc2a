// The values inverted skin sliders write.
#include "skin/state/StateEdits.h"

#include "skin/state/StateRange.h"

namespace halvek::drums::skin
{
double sliderStateValue (const KitSurface& surface, std::string_view id, double position, bool inverted)
{
    if (!inverted)
        return position;
    return stateRange (surface, id).convertFrom0to1 (juce::jlimit (0.0, 1.0, 1.0 - position));
}
} // namespace halvek::drums::skin
