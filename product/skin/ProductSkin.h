// The product skin as a folder: "skin.json", its art at 1x (art/1x) and 2x (art/2x, the set the
// description uses) and the face its texts are set in.
#pragma once

#include <juce_core/juce_core.h>

namespace kiru
{
// Writes the whole skin into `folder` (created when missing; earlier art there is replaced).
// Throws std::runtime_error ("path: problem") when something cannot be written.
void writeProductSkin (const juce::File& folder);

// The template the skin is composed from, as shipped in the program.
juce::var productSkinTemplate();
} // namespace kiru
