// Fuzzes the natural-facts reader over whole files.
#include "kit/facts/NaturalFactsReader.h"

#include <cstddef>
#include <cstdint>

// Passes the bytes to the facts reader and, when it returns a result, walks every piece and asks
// for its cell count.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto facts = halvek::sampler::readNaturalFacts (std::string_view (reinterpret_cast<const char*> (data), size));
    if (facts != nullptr)
        for (const auto& [key, piece] : *facts)
            (void) piece.cells.size();
    return 0;
}
