// The standalone application's two command-line options, read from an argument list (tests) or
// from the running application's own arguments.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
// True when one whole argument is exactly "--fresh-state" (case-sensitive).
bool freshStateRequested (const juce::StringArray& arguments);

// The first argument that begins with "--audio-sample-rate=", its text after the first "=" read as
// a decimal number (text that is no number reads as 0); 0 when no argument matches.
double sampleRateFromArguments (const juce::StringArray& arguments);

// The same two, over the running application's arguments; false and 0 without an application.
bool freshStateFromCommandLine();
double sampleRateFromCommandLine();
} // namespace halvek
