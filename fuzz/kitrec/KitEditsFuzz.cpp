// Fuzz target: merging kit edits. The input is a kit description and an edits value separated by
// a NUL byte; both must pass the nesting limit the readers apply and parse, and the merge must end
// without a crash.
#include "kit/edits/KitEdits.h"
#include "kit/text/JsonNesting.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    const auto separator = input.find ('\0');
    if (separator == std::string::npos)
        return 0;
    const auto descriptionText = input.substr (0, separator);
    const auto editsText = input.substr (separator + 1);
    if (! halvek::sampler::jsonNestsWithin (descriptionText, halvek::sampler::maxKitJsonNesting)
        || ! halvek::sampler::jsonNestsWithin (editsText, halvek::sampler::maxKitJsonNesting))
        return 0;
    auto description = nlohmann::json::parse (descriptionText, nullptr, false, false);
    const auto edits = nlohmann::json::parse (editsText, nullptr, false, false);
    if (description.is_discarded() || edits.is_discarded())
        return 0;
    halvek::sampler::applyKitEdits (description, edits);
    return 0;
}
