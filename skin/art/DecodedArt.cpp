// Lazy, once-per-entry decoding of skin artwork.
#include "skin/art/DecodedArt.h"

#include "kit/container/KitText.h"
#include "skin/art/ImageDecoder.h"

#include <cstring>

namespace halvek::drums::skin
{
namespace
{
// Art files larger than this are not read.
constexpr std::size_t maxArtFileBytes = 32u * 1024 * 1024;

bool isSoftwareImage (const juce::Image& image)
{
    const auto type = image.getPixelData()->createType();
    return dynamic_cast<const juce::SoftwareImageType*> (type.get()) != nullptr;
}

juce::Image decodeFile (const juce::File& file)
{
    const auto bytes = sampler::readKitText (file.getFullPathName().toStdString(), nullptr);
    if (! bytes || bytes->size() > maxArtFileBytes)
        return {};
    return decodeImageBytes (*bytes);
}
} // namespace

juce::Image DecodedArt::image (const Art& entry)
{
    if (entry.decoded == nullptr)
        return {};
    auto& art = *entry.decoded;
    const std::lock_guard lock (art.mutex);
    if (! art.decoded)
    {
        art.pixels = stackFrames (decodeFile (entry.file), entry.frames, entry.horizontal);
        art.decoded = true;
    }
    return art.pixels;
}

bool DecodedArt::isDecoded (const Art& entry)
{
    if (entry.decoded == nullptr)
        return false;
    std::unique_lock lock (entry.decoded->mutex, std::try_to_lock);
    return lock.owns_lock() && entry.decoded->decoded;
}

juce::Image stackFrames (const juce::Image& source, int frames, bool horizontal)
{
    if (! source.isValid())
        return {};
    frames = std::max (1, frames);
    const int frameWidth = horizontal ? source.getWidth() / frames : source.getWidth();
    const int frameHeight = horizontal ? source.getHeight() : source.getHeight() / frames;
    if (frameWidth < 1 || frameHeight < 1)
        return {};
    if (! horizontal && source.getHeight() == frames * frameHeight && source.getFormat() == juce::Image::ARGB
        && isSoftwareImage (source))
        return source;

    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    juce::Image stacked (juce::Image::ARGB, frameWidth, frames * frameHeight, true, juce::SoftwareImageType());
    const juce::Image::BitmapData from (argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (stacked, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = static_cast<std::size_t> (frameWidth) * 4;
    for (int f = 0; f < frames; ++f)
        for (int r = 0; r < frameHeight; ++r)
        {
            const int sourceX = horizontal ? f * frameWidth : 0;
            const int sourceY = horizontal ? r : f * frameHeight + r;
            std::memcpy (to.getLinePointer (f * frameHeight + r), from.getPixelPointer (sourceX, sourceY), rowBytes);
        }
    return stacked;
}
} // namespace halvek::drums::skin
