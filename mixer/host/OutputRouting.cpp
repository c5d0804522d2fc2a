// Output numbers parsed from and written to the "outputs" lines.
#include "mixer/host/OutputRouting.h"

namespace halvek::drums
{
// Converts between output numbers and the text lines that store them. For a bus or return, 1 to
// stereo are the stereo pairs, the next mono numbers are the single outputs, and 0 means no entry;
// the master counts pairs from 0 and uses the stereo count for "none". Reading and writing both
// drop entries that come to the default, so only real choices are kept.
juce::String joinLines (const std::set<std::string>& lines)
{
    juce::StringArray all;
    for (const auto& line : lines)
        all.add (juce::String::fromUTF8 (line.data(), (int)line.size()));
    return all.joinIntoString ("\n");
}
} // namespace halvek::drums

namespace halvek::drums::mixer
{
namespace
{
const juce::String masterKey ("master.output");

// A decimal integer of the whole text, none for anything else (signs, blanks, overflow).
std::optional<int> wholeNumber (const juce::String& text)
{
    // Nine digits stay below the int limit, while ten could overflow. The empty test is needed
    // because containsOnly accepts empty text.
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly ("0123456789"))
        return std::nullopt;
    return text.getIntValue();
}
} // namespace

int parseOutput (int stereo, int mono, const juce::String& text, bool master)
{
    if (master && text == "none")
        return stereo;
    if (!master && text.startsWith ("mono:"))
    {
        // With 16 stereo and 8 mono outputs, "mono:3" gives 19 and "mono:9" gives 0.
        const auto n = wholeNumber (text.substring (5));
        return n && *n >= 1 && *n <= mono ? stereo + *n : 0;
    }
    if (!text.startsWith ("out:"))
        return 0;
    const auto rest = text.substring (4);
    const int point = rest.indexOfChar ('.');
    const auto n = wholeNumber (point < 0 ? rest : rest.substring (0, point));
    if (!n || *n < 1 || *n > stereo)
        return 0;
    if (master)
        return *n - 1;
    if (point < 0 || *n == 1 || mono == 0)
        return *n;
    // One channel of pair N: the mono outputs overlay the pairs from pair 2 on.
    const int right = rest.substring (point + 1) == "R" ? 1 : 0;
    // With 16 stereo and 8 mono outputs, "out:3.R" gives w = 3 and so output 20; "out:6.L" gives w
    // = 8, past the last mono output, and falls back to pair 6.
    const int w = 2 * (*n - 2) + right;
    return w < mono ? stereo + w + 1 : *n;
}

juce::String outputText (int stereo, int mono, int number, bool master)
{
    if (master)
    {
        if (number == stereo)
            return "none";
        // The master's 0 gives empty text, the same as an invalid number, and 3 gives "out:4".
        return number > 0 && number < stereo ? "out:" + juce::String (number + 1) : juce::String();
    }
    if (number >= 1 && number <= stereo)
        return "out:" + juce::String (number);
    if (number > stereo && number <= stereo + mono)
        return "mono:" + juce::String (number - stereo);
    return {};
}

std::optional<int> oldOutputNumber (int stereo, int mono, int old)
{
    if (old <= 0)
        return std::nullopt;
    // Old numbers below 16 are pairs, and from 16 on two numbers share a pair. With 16 stereo and
    // 8 mono outputs, 5 becomes 6 and 18 becomes 19; without mono outputs 18 becomes pair 3.
    const int e = old < 16 ? old : (old - 16) / 2 + 1;
    if (e >= stereo)
        return std::nullopt;
    if (old <= 15 || mono == 0)
        return e + 1;
    const int w = 2 * e - 2 + old % 2;
    return w < mono ? stereo + w + 1 : e + 1;
}

juce::String outputsText (int stereo, int mono, const std::map<std::string, int>& routing)
{
    juce::StringArray lines;
    for (const auto& [key, number] : routing)
    {
        const auto keyText = juce::String::fromUTF8 (key.data(), (int)key.size());
        const auto value = outputText (stereo, mono, number, keyText == masterKey);
        if (value.isNotEmpty())
            lines.add (keyText + "=" + value);
    }
    return lines.joinIntoString ("\n");
}

std::map<std::string, int> readOutputsText (int stereo, int mono, const juce::String& text)
{
    std::map<std::string, int> routing;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Skips lines without an equals sign as well as those with an empty key.
        const int equals = line.indexOfChar ('=');
        if (equals < 1)
            continue;
        const auto key = line.substring (0, equals);
        const auto value = line.substring (equals + 1);
        const bool master = key == masterKey;
        // Digits alone are the old form, which is converted for buses and returns but ignored for
        // the master. An empty value also comes this way and is dropped.
        if (value.containsOnly ("0123456789"))
        {
            if (master)
                continue;
            if (const auto n = wholeNumber (value))
                if (const auto converted = oldOutputNumber (stereo, mono, *n))
                    routing[key.toStdString()] = *converted;
            continue;
        }
        // If a key occurs twice, the later usable line wins; an unusable one leaves the earlier
        // entry.
        if (const int number = parseOutput (stereo, mono, value, master); number != 0)
            routing[key.toStdString()] = number;
    }
    return routing;
}
} // namespace halvek::drums::mixer
