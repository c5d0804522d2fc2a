// Fuzz target: a kit description text through the whole "halvek-kit" reader. Every input must
// end in a record or in the reader's runtime_error; nothing else may escape or crash.
#include "kit/reader/KitReader.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    try
    {
        // A path in no folder: no edits file, samples or natural facts are found for it.
        halvek::sampler::readKitFromText ("/nonexistent-kit-folder/kit.json", text, nullptr);
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
