// The exact text of a diagnostics line and the truncation of its milliseconds.
#include "core/log/LogLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace halvek
{
namespace
{
// Local time is the format's zone; these tests pin it to UTC for the length of one test.
class UtcZone
{
public:
    UtcZone()
    {
        if (const char* old = std::getenv ("TZ"))
            saved = old;
        ::setenv ("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcZone()
    {
        if (saved)
            ::setenv ("TZ", saved->c_str(), 1);
        else
            ::unsetenv ("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved;
};
} // namespace

TEST (LogLine, TimeToTheMillisecondTwoBlanksThenTheText)
{
    const UtcZone utc;
    struct Case
    {
        juce::int64 wallMs;
        const char* text;
        const char* line;
    };
    for (const auto& [wallMs, text, line] : {
             Case { 1740820502042, "kit loaded", "2025-03-01 09:15:02.042  kit loaded" },
             Case { 1740820502000, "[1] editor opened: standalone", "2025-03-01 09:15:02.000  [1] editor opened: standalone" },
             Case { 1740820502999, "", "2025-03-01 09:15:02.999  " },
         })
        EXPECT_EQ (formatLogLine (wallMs, text), juce::String (line));
}

TEST (LogLine, MillisecondsAreTruncatedNeverRoundedUp)
{
    struct Case
    {
        juce::int64 startWall;
        double startCounter, eventCounter;
        juce::int64 wall;
    };
    for (const auto& [startWall, startCounter, eventCounter, wall] : {
             Case { 1000, 50.0, 50.9999, 1000 },
             Case { 1000, 50.0, 51.0, 1001 },
             Case { 1999, 0.25, 1.2, 1999 },
             Case { 1740820502000, 10.5, 10.5 + 999.99, 1740820502999 },
         })
        EXPECT_EQ (logWallTime (startWall, startCounter, eventCounter), wall) << eventCounter;
}

TEST (LogLine, ACharacterCutAtTheEndIsDroppedAndStrayBytesBecomeQuestionMarks)
{
    const UtcZone utc;
    const char cut[] = { 'c', 'a', 'f', char (0xc3), 0 };     // "caf" and half of an e-acute
    const char stray[] = { 'a', char (0xff), 'b', 0 };
    EXPECT_TRUE (formatLogLine (0, cut).endsWith ("  caf"));
    EXPECT_TRUE (formatLogLine (0, stray).endsWith ("  a?b"));
    const char cutLong[] = { 'x', char (0xe2), char (0x82), 0 }; // two bytes of a three-byte sign
    EXPECT_TRUE (formatLogLine (0, cutLong).endsWith ("  x"));
    EXPECT_TRUE (formatLogLine (0, "caf\xc3\xa9").endsWith (juce::String::fromUTF8 ("  caf\xc3\xa9")));
}
} // namespace halvek
