// Any slot text reads into a table whose written text reads back into the same table.
#include "params/automation/AutomationSlots.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    const auto slots = halvek::drums::parseAutomationSlots (text);
    const auto written = halvek::drums::formatAutomationSlots (slots);
    if (halvek::drums::parseAutomationSlots (written) != slots)
        std::abort();
    if (halvek::drums::formatAutomationSlots (halvek::drums::parseAutomationSlots (written)) != written)
        std::abort();
    return 0;
}
