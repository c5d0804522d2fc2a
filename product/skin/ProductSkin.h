// The product skin as a folder: "skin.json", its art at 1x (art/1x) and 2x (art/2x, the set the
// description uses) and the face its texts are set in.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kiru
{
namespace skinart
{
class ArtPainters;
}

// Writes the whole skin into `folder` (created when missing; earlier art there is replaced), its
// art drawn by `painters` or, without them, by painters in the product's shared faces.
// Throws std::runtime_error ("path: problem") when something cannot be written.
void writeProductSkin (const juce::File& folder, const skinart::ArtPainters* painters = nullptr);

// Painters in the product's palette; with `ownFaces`, in faces of their own (see ownTypeface).
std::unique_ptr<skinart::ArtPainters> productArtPainters (bool ownFaces);

// The template the skin is composed from, as shipped in the program.
juce::var productSkinTemplate();
} // namespace kiru
