// Formatting of diagnostics lines.
#include "core/log/LogLine.h"

#include <cmath>
#include <cstring>

namespace halvek
{
juce::int64 logWallTime (juce::int64 startWallMs, double startCounterMs, double eventCounterMs)
{
    return startWallMs + (juce::int64) std::floor (eventCounterMs - startCounterMs);
}

namespace
{
// The message as a string. A text cut at its byte limit may end inside a character; that partial
// character is dropped, and any other invalid byte becomes '?'.
juce::String messageText (const char* text)
{
    auto length = (int) std::strlen (text);

    // Drop a multi-byte character whose tail was cut off: find the last lead byte and see
    // whether all its continuation bytes are there.
    for (int back = 1; back <= 4 && back <= length; ++back)
    {
        const auto byte = static_cast<unsigned char> (text[length - back]);
        if ((byte & 0xc0) == 0x80)
            continue;
        const int needed = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        if (needed > back)
            length -= back;
        break;
    }

    if (juce::CharPointer_UTF8::isValidString (text, length))
        return juce::String::fromUTF8 (text, length);

    juce::String clean;
    for (int i = 0; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char> (text[i]);
        clean += byte < 0x80 ? juce::juce_wchar (byte) : juce::juce_wchar ('?');
    }
    return clean;
}
} // namespace

juce::String formatLogLine (juce::int64 wallMs, const char* text)
{
    const juce::Time time (wallMs);
    const auto millis = (int) (((wallMs % 1000) + 1000) % 1000);
    return time.formatted ("%Y-%m-%d %H:%M:%S") + juce::String::formatted (".%03d", millis) + "  "
           + messageText (text);
}
} // namespace halvek
