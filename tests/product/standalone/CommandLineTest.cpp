// The standalone application's command-line options: "--fresh-state" counts only as a whole
// argument, and the first "--audio-sample-rate=" argument gives the rate (0, ignored, when no number).
#include "product/standalone/CommandLine.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
juce::StringArray words (const char* text)
{
    return juce::StringArray::fromTokens (text, " ", "");
}

TEST (CommandLine, FreshStateIsAWholeArgumentMatch)
{
    const struct
    {
        const char* arguments;
        bool fresh;
    } cases[] = {
        {"", false},
        {"--fresh-state", true},
        {"--fresh-state --fresh-state", true},
        {"--audio-sample-rate=48000 --fresh-state kit", true},
        {"--fresh-states", false},
        {"--fresh-state=1", false},
        {"x--fresh-state", false},
        {"--Fresh-State", false},
        {"--FRESH-STATE", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (freshStateRequested (words (c.arguments)), c.fresh) << c.arguments;
}

TEST (CommandLine, TheFirstSampleRateArgumentWins)
{
    const struct
    {
        const char* arguments;
        double rate;
    } cases[] = {
        {"", 0.0},
        {"--audio-sample-rate=48000", 48000.0},
        {"--fresh-state --audio-sample-rate=44100.5", 44100.5},
        {"--audio-sample-rate=96000 --audio-sample-rate=48000", 96000.0},
        // The first one decides even when it is no number: the second is never read.
        {"--audio-sample-rate=fast --audio-sample-rate=48000", 0.0},
        {"--audio-sample-rate=-48000", -48000.0},
        {"--audio-sample-rate=", 0.0},
        {"--audio-sample-rate 48000", 0.0},
        {"-audio-sample-rate=48000", 0.0},
        {"--audio-sample-rate=48000=1", 48000.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (sampleRateFromArguments (words (c.arguments)), c.rate) << c.arguments;
}

TEST (CommandLine, WithoutAnApplicationNothingIsRequested)
{
    EXPECT_FALSE (freshStateFromCommandLine());
    EXPECT_EQ (sampleRateFromCommandLine(), 0.0);
}
} // namespace
} // namespace halvek
