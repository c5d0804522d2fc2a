// Any description text gives an object of kit fields, whatever its nesting or bytes.
#include "kit/fields/KitDescriptionFields.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    if (halvek::drums::kitDescriptionFields (text).getDynamicObject() == nullptr)
        std::abort();
    return 0;
}
