// Test entry point: JUCE is initialised once, on the test's own display where it opens windows,
// and the main thread is the message thread.
#include "tests/support/TestDisplay.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Before JUCE opens the display: a windowed test's DISPLAY is set here.
    halvek::test::takeTestDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
