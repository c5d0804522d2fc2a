// The two time tapers of the bus envelope: a log-like attack taper and an exponential taper for
// hold and decay, as ranges whose mapping and snapping are carried by functions.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::drums::mixer
{

/** 0 to 1000 ms, with a 12.5 ms offset so that small times get most of the travel (0.5 is 100 ms);
    snaps to 0.1 ms. */
juce::NormalisableRange<float> attackTimes();

/** 5 to 10000 ms, exponential (0.5 is about 223.6 ms); snaps to 1 ms. */
juce::NormalisableRange<float> envelopeTimes();

} // namespace halvek::drums::mixer
