// The display of a test that opens windows and sends them pointer and key events. Such tests must
// not share a display's focus and pointer with another test running at the same time: each takes
// the display that ctest allotted it from scripts/test's pool, or, where ctest ran it without a
// pool (a run by hand without ctest's resource file), a private virtual display of its own.
#pragma once

#include <sys/types.h>

namespace halvek::test
{
class TestDisplay
{
public:
    // Sets DISPLAY for the process and the programs it starts; does nothing for a test that is not
    // marked windowed (HALVEK_WINDOWED_TEST) or that runs outside ctest.
    TestDisplay();
    ~TestDisplay();

    TestDisplay (const TestDisplay&) = delete;
    TestDisplay& operator= (const TestDisplay&) = delete;

private:
    void startPrivateServer();

    pid_t server = -1;
};

// The process's TestDisplay, made by the first call: main calls it before JUCE starts, and so does
// anything that opens the display before main (a static initialiser), so that both use the test's
// display. A private server ends as the process exits.
void takeTestDisplay();
} // namespace halvek::test
