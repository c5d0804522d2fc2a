// The image type check of the sheets and the decoded art.
#include "skin/sheets/SoftwareImage.h"

namespace halvek
{
bool isSoftwareImage (const juce::Image& image)
{
    const auto* pixels = image.getPixelData();
    if (pixels == nullptr)
        return false;
    const auto type = pixels->createType();
    return dynamic_cast<const juce::SoftwareImageType*> (type.get()) != nullptr;
}
} // namespace halvek
