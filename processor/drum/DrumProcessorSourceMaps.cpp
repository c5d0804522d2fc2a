// The current groove and the kit surface's source-map table: a groove whose source map was changed
// is played again through the new map. Message thread.
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
void DrumProcessor::sourceMapsSaved()
{
    const auto map = surface.sourceMapOf (state_.groove.get().toStdString());
    if (map == grooveLoader.currentSourceMap())
        return;
    state_.grooveMap.set (juce::String (map));
    loadGroove();
}
} // namespace halvek::drums
