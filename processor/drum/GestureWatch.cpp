// The gesture watch of the curve parameters.
#include "processor/drum/GestureWatch.h"

namespace halvek::drums
{
void GestureWatch::watch (juce::AudioProcessorParameter* parameter)
{
    if (watched != nullptr)
        watched->removeListener (this);
    watched = parameter;
    if (watched != nullptr)
        watched->addListener (this);
}

void GestureWatch::parameterGestureChanged (int, bool starting)
{
    inGesture.exchange (starting);
    if (!starting)
        gestureEnded.exchange (true);
}

bool GestureWatch::moved() noexcept
{
    // Both reads happen every time: an ended gesture is consumed even while another one runs.
    const bool ended = gestureEnded.exchange (false);
    return inGesture.load() || ended;
}
} // namespace halvek::drums
