// A windowed test's display: the pool display ctest allots, or a private Xvfb that lives exactly
// as long as the test; other tests keep the display they were given.
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
std::string displayVariable()
{
    const char* value = std::getenv ("DISPLAY");
    return value != nullptr ? value : "<unset>";
}

// Each test runs in its own process, so what these set stays with the test.
void windowed (bool allotted)
{
    ::setenv ("HALVEK_WINDOWED_TEST", "1", 1);
    ::setenv ("DISPLAY", ":shared", 1);
    ::unsetenv ("CTEST_RESOURCE_GROUP_COUNT");
    ::unsetenv ("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (allotted)
    {
        ::setenv ("CTEST_RESOURCE_GROUP_COUNT", "1", 1);
        ::setenv ("CTEST_RESOURCE_GROUP_0", "displays", 1);
        ::setenv ("CTEST_RESOURCE_GROUP_0_DISPLAYS", "id:47,slots:1", 1);
    }
}

std::filesystem::path socketOf (const std::string& display)
{
    return "/tmp/.X11-unix/X" + display.substr (1);
}

TEST (TestDisplay, AWindowedTestTakesTheDisplayCtestAllottedIt)
{
    windowed (true);
    const halvek::test::TestDisplay display;
    EXPECT_EQ (displayVariable(), ":47");
}

TEST (TestDisplay, AWindowedTestWithoutAnAllotmentRunsOnAPrivateServerThatEndsWithIt)
{
    if (std::system ("command -v Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    windowed (false);
    std::string taken;
    {
        const halvek::test::TestDisplay display;
        taken = displayVariable();
        ASSERT_NE (taken, ":shared");
        ASSERT_EQ (taken.rfind (":", 0), 0u) << taken;
        EXPECT_TRUE (std::filesystem::exists (socketOf (taken))) << "the server listens once DISPLAY is set";
    }
    // Its socket goes once the server has ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (std::filesystem::exists (socketOf (taken)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (std::filesystem::exists (socketOf (taken)));
}

TEST (TestDisplay, ATestNotMarkedWindowedKeepsItsDisplay)
{
    windowed (true);
    ::unsetenv ("HALVEK_WINDOWED_TEST");
    const halvek::test::TestDisplay display;
    EXPECT_EQ (displayVariable(), ":shared");
}
} // namespace
