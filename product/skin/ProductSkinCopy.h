// The product's own skin as a folder the skin reader reads: written once per build into the cache
// folder on the background pool, the first time a kit's skin cannot be shown.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kiru
{
// The path of the copy's "skin.json" under `cacheFolder`. Empty with `pending` set while the copy
// is being written (the first call starts it); empty without `pending` when it could not be
// written (the problem is in `problem`). Message thread or any other; never waits.
std::string productSkinFile (const juce::File& cacheFolder, bool& pending, std::string* problem = nullptr);
} // namespace kiru
