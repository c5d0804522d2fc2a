// Reading and writing the slot text.
#include "params/automation/AutomationSlots.h"

#include "core/platform/StrictUtf8.h"
#include "params/ids/DecimalField.h"

#include <string_view>
#include <vector>

namespace halvek::drums
{
namespace
{
std::vector<std::string_view> splitLines (std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back (text.substr (start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.push_back (text.substr (start));
    return lines;
}

std::vector<std::string_view> splitFields (std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (auto tab = line.find ('\t'); tab != std::string_view::npos; tab = line.find ('\t', start))
    {
        fields.push_back (line.substr (start, tab - start));
        start = tab + 1;
    }
    fields.push_back (line.substr (start));
    return fields;
}
} // namespace

AutomationSlots parseAutomationSlots (const juce::String& text)
{
    AutomationSlots slots;
    const auto utf8 = text.toStdString();

    for (const auto line : splitLines (utf8))
    {
        // Broken UTF-8 would be read past its end by JUCE's text classes once in a label, and an
        // overlong form would decode to a line break or tab that the written text cannot hold.
        if (! isStrictUtf8 (line.data(), line.size()))
            continue;

        const auto fields = splitFields (line);
        if (fields.size() < 2 || fields[1].empty())
            continue;

        const auto slot = fields[0].empty() ? std::optional<int> (0) : parseDecimalField (fields[0]);
        if (! slot || *slot >= automationSlotCount)
            continue;

        auto& entry = slots[static_cast<std::size_t> (*slot)];
        entry.target = std::string (fields[1]);
        entry.label = fields.size() > 2 ? juce::String::fromUTF8 (fields[2].data(), static_cast<int> (fields[2].size()))
                                        : juce::String();
    }
    return slots;
}

bool isWritableAutomationTarget (const std::string& target)
{
    return target.find_first_of ("\t\r\n") == std::string::npos;
}

juce::String formatAutomationSlots (const AutomationSlots& slots)
{
    juce::StringArray lines;
    for (int n = 0; n < automationSlotCount; ++n)
    {
        const auto& slot = slots[static_cast<std::size_t> (n)];
        if (slot.target.empty() || ! isWritableAutomationTarget (slot.target))
            continue;

        // Tabs and line breaks separate fields and lines, and fields after the label are kept free
        // for later additions: in a label they are written as blanks.
        const auto label = slot.label.replaceCharacters ("\t\r\n", "   ");
        lines.add (juce::String (n) + "\t" + juce::String::fromUTF8 (slot.target.data(), static_cast<int> (slot.target.size()))
                   + "\t" + label);
    }
    return lines.joinIntoString ("\n");
}
} // namespace halvek::drums
