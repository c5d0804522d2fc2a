// Lazy, once-per-entry decoding of skin artwork.
#include "skin/art/DecodedArt.h"

#include "kit/container/KitText.h"
#include "skin/art/ImageDecoder.h"
#include "skin/sheets/Resample.h"
#include "skin/sheets/SoftwareImage.h"

#include <atomic>
#include <cmath>

#include <cstring>

namespace halvek::drums::skin
{
namespace
{
// Art files larger than this are not read.
constexpr std::size_t maxArtFileBytes = 32u * 1024 * 1024;

// An unreadable, oversized or undecodable file gives a null image. stackFrames passes the null on,
// and image() then records it as a finished attempt.
juce::Image decodeFile (const juce::File& file)
{
    const auto bytes = sampler::readKitText (file.getFullPathName().toStdString(), nullptr);
    if (! bytes || bytes->size() > maxArtFileBytes)
        return {};
    return decodeImageBytes (*bytes);
}

// Atomic because decodes on worker threads read it while another thread may set it. At 0
// reductionFor finds no match, since a density divided by its factor is at least 1.
std::atomic<float> windowsDrawScale{0.0f};

// The reduction actually possible for the strip: frames whose sides the factor does not divide
// stay whole.
int possibleReduction (const juce::Image& stacked, int frames, int factor)
{
    if (factor <= 1 || !stacked.isValid())
        return 1;
    // The sides tested are those of one frame, not of the strip: 100 by 300 pixels in 3 frames can
    // be halved, while a width of 101 gives 1.
    const int frameHeight = stacked.getHeight() / std::max (frames, 1);
    return stacked.getWidth() % factor == 0 && frameHeight % factor == 0 ? factor : 1;
}
} // namespace

void DecodedArt::setDrawScale (float physicalScale)
{
    // Negative, infinite and NaN scales are stored as 0, so they mean full density.
    windowsDrawScale.store (physicalScale > 0.0f && std::isfinite (physicalScale) ? physicalScale : 0.0f);
}

float DecodedArt::drawScale()
{
    return windowsDrawScale.load();
}

// Tries the divisors from the density downwards. Density 4 drawn at 2.0: 4 leaves 1, 3 does not
// divide, 2 leaves 2 and is the answer. Density 2 drawn at 1.5 matches nothing and gives 1.
int DecodedArt::reductionFor (int density, float physicalScale)
{
    // Only where the reduced art is drawn one to one: resampled to any other size, art reduced first
    // would come out a shade apart from the same art resampled from the file's density.
    for (int factor = std::max (density, 1); factor > 1; --factor)
        if (density % factor == 0 && std::abs (static_cast<float> (density / factor) - physicalScale) <= 1.0e-3f)
            return factor;
    return 1;
}

juce::Image DecodedArt::image (const Art& entry)
{
    int density = 1;
    return image (entry, density);
}

juce::Image DecodedArt::image (const Art& entry, int& density)
{
    // Set before the null check, so the caller gets a density of at least 1 even without an image.
    density = std::max (entry.scale, 1);
    if (entry.decoded == nullptr)
        return {};
    auto& art = *entry.decoded;
    const int wanted = reductionFor (density, drawScale());
    const std::lock_guard lock (art.mutex);
    // Held pixels that no longer suit the draw scale are adapted here. A failed decode holds a
    // null image and is left alone, otherwise each call after a scale change would read the file
    // again.
    if (art.decoded && art.reduction != wanted && art.pixels.isValid())
    {
        // Coarser art can be made from the held pixels when the step is whole: held at 2 and
        // wanted at 4, they are halved once more. Where the frame sides do not divide, more is 1
        // and both pixels and reduction stay as they are.
        if (wanted > art.reduction && wanted % art.reduction == 0)
        {
            const int more = possibleReduction (art.pixels, entry.frames, wanted / art.reduction);
            art.pixels = reduceFrames (art.pixels, entry.frames, more);
            art.reduction *= more;
        }
        else
            art.decoded = false; // finer than held: from the file again
    }
    if (!art.decoded)
    {
        // Stacking comes before reducing, because possibleReduction and reduceFrames expect the
        // frames top to bottom.
        const auto full = stackFrames (decodeFile (entry.file), entry.frames, entry.horizontal);
        art.reduction = possibleReduction (full, entry.frames, wanted);
        art.pixels = reduceFrames (full, entry.frames, art.reduction);
        // Set even when the image is null, so a bad file is not read again on every call.
        art.decoded = true;
    }
    // Uses the reduction achieved, not the one wanted: a 2x strip that could not be halved still
    // reports 2.
    density = std::max (density / art.reduction, 1);
    return art.pixels;
}

juce::Image DecodedArt::fullImage (const Art& entry)
{
    if (entry.decoded == nullptr)
        return {};
    auto& art = *entry.decoded;
    {
        // The lock covers only the held pixels. It ends before the separate decode below, which
        // therefore does not keep other threads from the entry.
        const std::lock_guard lock (art.mutex);
        if (art.decoded && art.reduction == 1)
            return art.pixels;
        // The full decode is kept only when drawing wants full density too; otherwise image()
        // would have to reduce it again.
        if (!art.decoded && reductionFor (entry.scale, drawScale()) == 1)
        {
            art.pixels = stackFrames (decodeFile (entry.file), entry.frames, entry.horizontal);
            art.reduction = 1;
            art.decoded = true;
            return art.pixels;
        }
    }
    return stackFrames (decodeFile (entry.file), entry.frames, entry.horizontal);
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
    // Whole division drops what is left over: a horizontal strip 100 pixels wide with 3 frames
    // gives frames of 33, and the last column is not copied.
    const int frameWidth = horizontal ? source.getWidth() / frames : source.getWidth();
    const int frameHeight = horizontal ? source.getHeight() : source.getHeight() / frames;
    if (frameWidth < 1 || frameHeight < 1)
        return {};
    // Returned without a copy, so the result shares its pixels with the source. Ten rows in 3
    // frames fail the height test (3 * 3 is 9) and are copied without the last row.
    if (! horizontal && source.getHeight() == frames * frameHeight && source.getFormat() == juce::Image::ARGB
        && isSoftwareImage (source))
        return source;

    // The row copy below counts four bytes per pixel, so the source must be ARGB first.
    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    juce::Image stacked (juce::Image::ARGB, frameWidth, frames * frameHeight, true, juce::SoftwareImageType());
    const juce::Image::BitmapData from (argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (stacked, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = static_cast<std::size_t> (frameWidth) * 4;
    for (int f = 0; f < frames; ++f)
        for (int r = 0; r < frameHeight; ++r)
        {
            // In a horizontal strip of 32-pixel frames, frame 2 starts at x 64 and lands at row 2
            // * frameHeight.
            const int sourceX = horizontal ? f * frameWidth : 0;
            const int sourceY = horizontal ? r : f * frameHeight + r;
            std::memcpy (to.getLinePointer (f * frameHeight + r), from.getPixelPointer (sourceX, sourceY), rowBytes);
        }
    return stacked;
}

juce::Image reduceFrames (const juce::Image& stacked, int frames, int factor)
{
    if (factor <= 1 || !stacked.isValid())
        return stacked;
    frames = std::max (1, frames);
    const int frameWidth = stacked.getWidth(), frameHeight = stacked.getHeight() / frames;
    if (frameWidth % factor != 0 || frameHeight % factor != 0)
        return stacked;
    // Three stacked frames of 64 by 64 with factor 2 become a strip of 32 by 96.
    const int width = frameWidth / factor, height = frameHeight / factor;
    juce::Image reduced (juce::Image::ARGB, width, frames * height, true, juce::SoftwareImageType());
    const juce::Image::BitmapData to (reduced, juce::Image::BitmapData::writeOnly);
    for (int f = 0; f < frames; ++f)
    {
        // Each frame alone, so that no frame's edge takes in its neighbour's pixels.
        const auto small = halvek::resampleFrame (
            stacked.getClippedImage ({0, f * frameHeight, frameWidth, frameHeight}), width, height, 0.0f,
            0.0f, static_cast<float> (width), static_cast<float> (height));
        // The copy relies on resampleFrame answering an image of width by height with four bytes
        // per pixel.
        const juce::Image::BitmapData part (small, juce::Image::BitmapData::readOnly);
        for (int r = 0; r < height; ++r)
            std::memcpy (to.getLinePointer (f * height + r), part.getLinePointer (r),
                         static_cast<std::size_t> (width) * 4);
    }
    return reduced;
}
} // namespace halvek::drums::skin
