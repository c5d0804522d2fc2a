// Any description text gives an object of kit fields, whatever its nesting or bytes; and for valid
// JSON the scan of the top-level members gives what JUCE's parse of the whole text gives, wherever
// that parse keeps a key.
#include "kit/fields/KitDescriptionFields.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    const auto whole = halvek::drums::kitDescriptionFields (bytes);
    if (whole.getDynamicObject() == nullptr)
        std::abort();
    if (! nlohmann::json::accept (bytes, false))
        return 0;
    const auto scanned = halvek::drums::kitDescriptionFieldsOfValidJson (bytes);
    if (scanned.getDynamicObject() == nullptr)
        std::abort();
    if (! whole.getDynamicObject()->getProperties().isEmpty()
        && juce::JSON::toString (whole, true) != juce::JSON::toString (scanned, true))
        std::abort();
    return 0;
}
