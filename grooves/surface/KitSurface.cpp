// The kit surface model.
#include "grooves/surface/KitSurface.h"

#include "grooves/surface/ReturnReadOffsets.h"

namespace halvek::drums
{
void KitSurface::applyReturnReadOffsets (const juce::var& returns)
{
    returnReadOffsets = returnReadOffsetsOf (returns);
}
} // namespace halvek::drums
