// readKitText for a juce::File.
#include "kit/container/ReadKitFileText.h"

#include "kit/container/KitText.h"

namespace halvek::drums
{
// Copies what readKitText finds into a JUCE memory block; an empty text and a failure both give an
// empty block.
juce::MemoryBlock readKitFileText (const juce::File& file)
{
    const auto text = sampler::readKitText (file.getFullPathName().toStdString(), nullptr);
    if (! text)
        return {};
    return juce::MemoryBlock (text->data(), text->size());
}
} // namespace halvek::drums
