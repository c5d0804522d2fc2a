// Command-line options of the standalone application.
#include "product/standalone/CommandLine.h"

#include <juce_events/juce_events.h>

namespace halvek
{
namespace
{
// Matches two options against a plain argument list. The command-line variants feed the same
// matchers with the running application's arguments, or with an empty list when there is no
// application, so both routes read an option alike.
const juce::String sampleRatePrefix{"--audio-sample-rate="};

juce::StringArray applicationArguments()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getCommandLineParameterArray();
    return {};
}
} // namespace

bool freshStateRequested (const juce::StringArray& arguments)
{
    return arguments.contains ("--fresh-state", false);
}

double sampleRateFromArguments (const juce::StringArray& arguments)
{
    // The first match decides: "--audio-sample-rate=abc" followed by "--audio-sample-rate=48000"
    // gives 0, not 48000.
    for (const auto& argument : arguments)
        if (argument.startsWith (sampleRatePrefix))
            return argument.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
    return 0.0;
}

bool freshStateFromCommandLine()
{
    return juce::JUCEApplicationBase::getInstance() != nullptr && freshStateRequested (applicationArguments());
}

double sampleRateFromCommandLine()
{
    return sampleRateFromArguments (applicationArguments());
}
} // namespace halvek
