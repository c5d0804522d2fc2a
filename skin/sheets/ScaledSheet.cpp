// Scaled frames of a sheet: slots, on-the-spot and background making, drawing.
#include "skin/sheets/ScaledSheet.h"

#include "core/threads/BackgroundPool.h"
#include "skin/sheets/ArtOffThread.h"
#include "skin/sheets/Resample.h"
#include "skin/sheets/SoftwareImage.h"

#include <cmath>
#include <cstring>

namespace halvek
{
namespace
{
// Cuts frames out of a vertical strip, scales them, and keeps them in two slots, one for each of
// the last two target geometries. useKey picks the slot; frameNow then fills it on the calling
// thread, while order hands a cropped copy of the frame to the background pool. The job leaves its
// result in the inbox, and drain later moves it into the shared cache and into a slot that still
// has its key. drawCached paints from either slot, and drawUnscaled paints from a fresh crop. The
// sheet and the slots have no lock; the inbox's mutex guards only what the job and the other
// methods share.
juce::Image toNative (const juce::Image& image, bool native)
{
    return native ? juce::NativeImageType().convert (image) : image;
}

// A grey copy: luminance scaled by 1 - min(grey, 1), alpha kept.
juce::Image greyed (const juce::Image& plain, float grey)
{
    // convertedToFormat may return the same shared pixels when the image is ARGB already. Without
    // createCopy the loop below would turn the plain frame in the slot and the cache grey as well.
    auto copy = plain.convertedToFormat (juce::Image::ARGB).createCopy();
    copy = juce::SoftwareImageType().convert (copy);
    const double keep = 1.0 - std::min (double (grey), 1.0);
    const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x)
        {
            auto& p = line[x];
            // The factors add up to 1 and the channels are premultiplied, so the level stays
            // within alpha. Opaque pure red at grey 0.25 gives 0.299 * 255 * 0.75 = 57.2, stored
            // as 57.
            const double v = (0.299 * p.getRed() + 0.587 * p.getGreen() + 0.114 * p.getBlue()) * keep;
            const auto level = static_cast<juce::uint8> (std::clamp (std::nearbyint (v), 0.0, 255.0));
            p.setARGB (p.getAlpha(), level, level, level);
        }
    }
    return copy;
}
} // namespace

// At least one frame, because the frame height is found by dividing by the count and clampFrame
// needs an upper bound of 0 or more.
ScaledSheet::ScaledSheet (juce::Image sheetImage, int frameCount)
    : sheet (std::move (sheetImage)), frames (std::max (frameCount, 1))
{
}

ScaledSheet::~ScaledSheet() = default;

void ScaledSheet::replaceImage (juce::Image image)
{
    // Must come before the assignment, because the cache entries are found by the address of the
    // old pixels.
    forgetCached (reinterpret_cast<std::uintptr_t> (sheet.getPixelData()));
    sheet = std::move (image);
    current = {};
    previous = {};
    // Jobs hold the inbox only weakly, so a late result of the old image finds no inbox. The next
    // order makes a new one.
    inbox.reset();
}

int ScaledSheet::clampFrame (int frame) const
{
    return std::clamp (frame, 0, frames - 1);
}

// The identity is the address of the pixel data, not the picture's content. It stays unique while
// an entry lives because the entry holds the sheet image too.
ScaledSheet::CacheKey ScaledSheet::cacheKeyFor (int frame, const Key& key, bool native) const
{
    const auto* pixels = sheet.getPixelData();
    return { reinterpret_cast<std::uintptr_t> (pixels), clampFrame (frame), key, static_cast<std::uint8_t> (native ? 1 : 0) };
}

juce::Image ScaledSheet::cropFrame (int frame) const
{
    if (! sheet.isValid())
        return {};
    // Rows left over by the division are not used: 101 rows in 10 frames give 10 rows each, and
    // the last row is ignored.
    const int frameHeight = sheet.getHeight() / frames;
    if (frameHeight < 1)
        return {};
    // A software copy of its own, so that a worker never touches the sheet.
    const auto argb = sheet.convertedToFormat (juce::Image::ARGB);
    juce::Image crop (juce::Image::ARGB, sheet.getWidth(), frameHeight, false, juce::SoftwareImageType());
    const juce::Image::BitmapData from (argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (crop, juce::Image::BitmapData::writeOnly);
    // Copied row by row, since the two images may have different line strides.
    for (int r = 0; r < frameHeight; ++r)
        std::memcpy (to.getLinePointer (r), from.getLinePointer (clampFrame (frame) * frameHeight + r),
                     static_cast<std::size_t> (sheet.getWidth()) * 4);
    return crop;
}

// Swapping first lets two alternating geometries keep their frames. With A current and B previous,
// asking for B only swaps them; asking for C makes C current and A previous, and B's frames are
// dropped. The returned reference is to the current slot itself, so a later call can change what
// it holds.
ScaledSheet::Slot& ScaledSheet::useKey (const Key& key, float grey)
{
    if (! (current.key == key))
    {
        std::swap (current, previous);
        if (! (current.key == key))
        {
            current.key = key;
            current.plain.clear();
            current.grey.clear();
        }
    }
    // Both slots share one grey amount, so both lose their grey frames when it changes. Plain
    // frames do not depend on it, and a grey of 0 leaves everything in place.
    if (grey > 0.0f && grey != greyAmount)
    {
        current.grey.clear();
        previous.grey.clear();
        greyAmount = grey;
    }
    return current;
}

bool ScaledSheet::drawsOwnSize (const Key& key, bool native) const
{
    if (native || !sheet.isValid() || sheet.getFormat() != juce::Image::ARGB || !isSoftwareImage (sheet))
        return false;
    const int frameHeight = sheet.getHeight() / frames;
    // Exact float comparison is meant here. For a 40 × 400 sheet of 10 frames, a 40 × 40 key with
    // zero offsets and scaled sizes of 40 passes, while an offset of 0.5 needs resampling.
    return key.offsetX == 0.0f && key.offsetY == 0.0f && key.width == sheet.getWidth() &&
           key.height == frameHeight && key.scaledWidth == static_cast<float> (key.width) &&
           key.scaledHeight == static_cast<float> (key.height);
}

// The grey given here must be the amount last passed to useKey, as a grey frame already in the
// slot is returned without checking how strong it is.
juce::Image ScaledSheet::frameNow (Slot& slot, int frame, bool native, float grey)
{
    frame = clampFrame (frame);
    // The clipped image refers to the sheet's own pixels, so it takes no extra pixel memory and is
    // not put into the cache.
    if (!slot.plain.contains (frame) && drawsOwnSize (slot.key, native))
        slot.plain[frame] =
            sheet.getClippedImage ({0, frame * slot.key.height, slot.key.width, slot.key.height});
    if (! slot.plain.contains (frame))
    {
        const auto& k = slot.key;
        auto scaled = toNative (resample (cropFrame (frame), k.width, k.height, k.offsetX, k.offsetY, k.scaledWidth,
                                          k.scaledHeight),
                                native);
        cachePut (cacheKeyFor (frame, k, native), sheet, scaled);
        slot.plain[frame] = scaled;
    }
    if (grey > 0.0f)
    {
        // Made from the plain frame, so that must be in the slot first. Grey frames stay in the
        // slot, because the cache key has no grey amount.
        if (! slot.grey.contains (frame))
            slot.grey[frame] = toNative (greyed (slot.plain[frame], grey), native);
        return slot.grey[frame];
    }
    return slot.plain[frame];
}

void ScaledSheet::order (const juce::Component& component, const Key& key, int frame)
{
    frame = clampFrame (frame);
    if (inbox == nullptr)
        inbox = std::make_shared<Inbox>();
    {
        const std::lock_guard lock (inbox->mutex);
        // An order stays in the set until drain takes its result, not just until the job ends, so
        // repeated paints do not queue the same frame again.
        if (! inbox->outstanding.insert ({ key, frame }).second)
            return;
    }
    if (pool == nullptr)
        pool = backgroundPool();
    // The crop is made here, before the job is queued, so the job works on its own pixels. The
    // component pointer is only looked up in the message-thread callback, where a deleted
    // component reads as null.
    pool->addJob ([weakInbox = std::weak_ptr<Inbox> (inbox), crop = cropFrame (frame), key, frame,
                   target = juce::Component::SafePointer<juce::Component> (const_cast<juce::Component*> (&component))]
                  {
                      auto scaled = resample (crop, key.width, key.height, key.offsetX, key.offsetY, key.scaledWidth,
                                              key.scaledHeight);
                      // Scaling is done before the lock is taken, so the mutex is held only for
                      // the push.
                      if (const auto box = weakInbox.lock())
                      {
                          const std::lock_guard lock (box->mutex);
                          box->finished.push_back ({ key, frame, std::move (scaled) });
                      }
                      if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                          juce::MessageManager::callAsync ([target]
                                                           {
                                                               if (auto* c = target.getComponent())
                                                                   c->repaint();
                                                           });
                  });
}

void ScaledSheet::drain (bool native)
{
    if (inbox == nullptr)
        return;
    std::vector<Inbox::Result> results;
    {
        const std::lock_guard lock (inbox->mutex);
        // Taken out in one swap, so that converting and caching below do not hold up a job that
        // wants to deliver.
        results.swap (inbox->finished);
        for (const auto& result : results)
            inbox->outstanding.erase ({ result.key, result.frame });
    }
    for (auto& result : results)
    {
        const auto image = toNative (result.image, native);
        // Cached even when neither slot has the key any more. Using the present sheet's identity
        // is right because replaceImage drops the inbox along with the old sheet.
        cachePut (cacheKeyFor (result.frame, result.key, native), sheet, image);
        for (auto* slot : { &current, &previous })
            if (slot->key == result.key && ! slot->plain.contains (result.frame))
                slot->plain[result.frame] = image;
    }
}

std::size_t ScaledSheet::outstandingOrders() const
{
    if (inbox == nullptr)
        return 0;
    const std::lock_guard lock (inbox->mutex);
    return inbox->outstanding.size();
}

std::size_t ScaledSheet::finishedResults() const
{
    if (inbox == nullptr)
        return 0;
    const std::lock_guard lock (inbox->mutex);
    return inbox->finished.size();
}

bool ScaledSheet::drawCached (juce::Graphics& g, int frame, float x, float y, float w, float h, float opacity, float grey)
{
    frame = clampFrame (frame);
    // If the stored grey frames are of another strength, plain frames are searched instead. If the
    // strength matches, only grey frames count, and a plain one alone gives false.
    const bool useGrey = grey > 0.0f && grey == greyAmount;
    const Slot* found = nullptr;
    for (const auto* slot : { &current, &previous })
        if ((useGrey ? slot->grey : slot->plain).contains (frame))
        {
            found = slot;
            break;
        }
    if (found == nullptr)
        return false;
    const auto& image = (useGrey ? found->grey : found->plain).at (frame);
    auto ox = found->key.offsetX, oy = found->key.offsetY;
    auto sw = found->key.scaledWidth, sh = found->key.scaledHeight;
    // A slot without a usable scaled size would cause a division by zero below, so the whole image
    // is stretched instead.
    if (! (sw > 0.0f) || ! (sh > 0.0f))
    {
        ox = oy = 0.0f;
        sw = static_cast<float> (image.getWidth());
        sh = static_cast<float> (image.getHeight());
    }
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // Moves the drawn part to the origin, scales it to w × h, then moves it to (x, y). With offset
    // 0.5, scaled width 40 and w = 20, image position 0.5 lands on x and 40.5 on x + 20.
    g.drawImageTransformed (image, juce::AffineTransform::translation (-ox, -oy).scaled (w / sw, h / sh).translated (x, y));
    return true;
}

void ScaledSheet::drawUnscaled (juce::Graphics& g, int frame, float x, float y, float w, float h, float opacity)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (opacity);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (cropFrame (frame), juce::Rectangle<float> (x, y, w, h), juce::RectanglePlacement::stretchToFit);
}

// The walk starts at the component itself and stops at the first ArtOffThread. A false from that
// one is final, even if a parent further up would allow it.
bool ScaledSheet::offThreadAllowed (const juce::Component& component)
{
    for (auto* c = const_cast<juce::Component*> (&component); c != nullptr; c = c->getParentComponent())
        if (auto* art = dynamic_cast<ArtOffThread*> (c))
            return art->wantsArtOffThread();
    return false;
}

juce::Image ScaledSheet::resample (const juce::Image& source, int width, int height, float offsetX, float offsetY,
                                   float scaledX, float scaledY)
{
    return resampleFrame (source, width, height, offsetX, offsetY, scaledX, scaledY);
}
} // namespace halvek
