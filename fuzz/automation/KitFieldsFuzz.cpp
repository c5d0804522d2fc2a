// Any description text gives an object of kit fields, whatever its nesting or bytes.
#include "kit/fields/KitDescriptionFields.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    if (halvek::drums::kitDescriptionFields (bytes).getDynamicObject() == nullptr)
        std::abort();
    return 0;
}
