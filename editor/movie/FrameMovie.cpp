// Frame picking, the decoder thread and painting of the frame movie.
#include "editor/movie/FrameMovie.h"

#include <algorithm>
#include <cmath>

namespace halvek
{
// Plays a movie with two threads. On the message thread a timer turns elapsed time into a frame
// index and show() requests it, while the decoder thread fills a small cache with that frame and
// the ones after it. A request that misses the cache stays pending until the decoder's async
// update repeats it. The mutex guards what both threads exchange: the wanted index, loop flag,
// target size, cache, stop flag and problem text. The condition variable wakes the decoder when a
// request or a new size arrives.
FrameMovie::FrameMovie (const void* data, std::size_t size) : movie (data, size)
{
    setInterceptsMouseClicks (false, false);
    fps = (double) movie.framesPerSecond();
    if (movie.isValid())
        decoder = std::thread ([this] { decodeLoop(); });
}

FrameMovie::~FrameMovie()
{
    {
        // Setting the flag under the mutex means the decoder cannot check it, miss the change and
        // then wait for a wake that has already gone by.
        const std::lock_guard lock (mutex);
        stopRequested = true;
    }
    wake.notify_all();
    if (decoder.joinable())
        decoder.join();
    stopTimer();
    // Must follow the join, because the decoder can trigger an update until it has ended.
    cancelPendingUpdate();
}

void FrameMovie::rewind()
{
    elapsed = 0.0;
    lastTick = now();
    show (0);
}

void FrameMovie::playFromStart()
{
    if (!isValid())
        return;
    elapsed = 0.0;
    loops = 0;
    lastTick = now();
    show (0);
    startTimerHz (60);
}

void FrameMovie::stop()
{
    stopTimer();
}

void FrameMovie::timerCallback()
{
    const int count = frameCount();
    if (count <= 0)
        return;
    const double t = now();
    // A stall skips at most two frames.
    elapsed += std::min (t - lastTick, 2000.0 / fps);
    lastTick = t;
    // At 24 frames per second, 500 ms elapsed gives index 12.
    auto index = (int) (fps * elapsed / 1000.0);
    if (looping && index >= count)
    {
        // Keeping the remainder stops the loop from drifting: 48 frames at 24 per second last 2000
        // ms, so 2010 ms carries on at 10 ms, frame 0.
        elapsed = std::fmod (elapsed, (double) count / fps * 1000.0);
        ++loops;
        index = (int) (fps * elapsed / 1000.0);
    }
    if (index >= count)
    {
        // The timer stops before the callback so that onFinished may call playFromStart() without
        // having its new timer stopped here.
        stopTimer();
        if (onFinished)
            onFinished();
        return;
    }
    if (index != shown)
        show (index);
}

void FrameMovie::show (int index)
{
    juce::Image image;
    bool cached = false;
    {
        const std::lock_guard lock (mutex);
        wantedIndex = index;
        // The decoder reads this copy under the lock, since looping itself is a plain public field
        // of the message thread.
        decoderLooping = looping;
        if (const auto found = cache.find (index); found != cache.end())
        {
            image = found->second;
            cached = true;
        }
    }
    wake.notify_all();
    if (!cached)
    {
        // The previous picture stays up; handleAsyncUpdate() calls show() again once the decoder
        // reports the frame.
        pending = index;
        return;
    }
    pending = -1;
    shown = index;
    // A frame that could not be decoded is cached as an invalid image. It counts as shown, so
    // playback moves on with the last good picture.
    if (image.isValid())
    {
        currentImage = image;
        repaint();
    }
}

void FrameMovie::handleAsyncUpdate()
{
    std::string problemText;
    {
        const std::lock_guard lock (mutex);
        // Takes the text out under the lock, so it is reported once and the callback runs with the
        // mutex free.
        problemText = std::exchange (foundProblem, {});
    }
    if (!problemText.empty() && onProblem)
        onProblem (problemText);
    if (pending >= 0)
        show (pending);
}

// For 48 frames and wanted 46 this gives 46, 47, 0, 1 when looping and 46, 47, 47, 47 when not.
// The wanted frame comes first, so it is decoded first.
std::array<int, 4> FrameMovie::upcoming (int wanted, bool loop) const
{
    const int count = std::max (1, frameCount());
    std::array<int, 4> frames{};
    for (int k = 0; k < 4; ++k)
        frames[(std::size_t) k] = loop ? (wanted + k) % count : std::min (wanted + k, count - 1);
    return frames;
}

juce::Image FrameMovie::decode (int index, juce::Point<int> size)
{
    const auto record = movie.frame ((std::size_t) index);
    if (record.size <= 4)
        return {};
    auto image = juce::ImageFileFormat::loadFrom (record.data, record.size);
    if (!image.isValid() || size.x <= 0 || size.y <= 0 || (image.getWidth() == size.x && image.getHeight() == size.y))
        return image;
    // Cover the target, centred, the overflow cropped.
    juce::Image scaled (juce::Image::RGB, size.x, size.y, true, juce::SoftwareImageType());
    juce::Graphics g (scaled);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // A 100 x 50 picture for a 200 x 200 target is scaled by 4 to 400 x 200 and loses 100 pixels
    // on each side.
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination)
                         .getTransformToFit (image.getBounds().toFloat(), scaled.getBounds().toFloat());
    g.drawImageTransformed (image, fit);
    return scaled;
}

void FrameMovie::decodeLoop()
{
    std::unique_lock lock (mutex);
    while (!stopRequested)
    {
        int next = -1;
        for (const int i : upcoming (wantedIndex, decoderLooping))
            if (!cache.contains (i))
            {
                next = i;
                break;
            }
        if (next < 0)
        {
            // Waiting releases the mutex; after any wake the loop works out afresh what is
            // missing.
            wake.wait (lock);
            continue;
        }
        const auto size = targetSize;
        // Decoding runs unlocked so that show() and paint() never wait for a whole picture.
        lock.unlock();
        auto image = decode (next, size);
        const bool ended = movie.endReached() && !problemTold && !movie.endProblem().empty();
        lock.lock();
        if (ended)
        {
            problemTold = true;
            foundProblem = movie.endProblem();
            triggerAsyncUpdate();
        }
        if (targetSize != size)
            continue; // decoded for a size that is gone
        // Worked out again because the wanted index may have moved during decoding; frames outside
        // the new window are dropped, which keeps the cache small.
        const auto keep = upcoming (wantedIndex, decoderLooping);
        for (auto it = cache.begin(); it != cache.end();)
            it = std::find (keep.begin(), keep.end(), it->first) == keep.end() ? cache.erase (it) : std::next (it);
        cache[next] = std::move (image);
        if (next == wantedIndex)
            triggerAsyncUpdate();
    }
}

void FrameMovie::paint (juce::Graphics& g)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Point<int> target (juce::roundToInt ((float) getWidth() * pixelScale),
                                   juce::roundToInt ((float) getHeight() * pixelScale));
    if (target.x > 0 && target.y > 0)
    {
        bool changed = false;
        {
            const std::lock_guard lock (mutex);
            if (target != targetSize)
            {
                // Cached frames were scaled for the old size, so they go together with it, under
                // one lock.
                targetSize = target;
                cache.clear();
                changed = true;
            }
        }
        if (changed)
            wake.notify_all();
    }
    if (!currentImage.isValid())
        return;
    juce::Path clip;
    clip.addRoundedRectangle (getLocalBounds().toFloat(), cornerRadius);
    g.reduceClipRegion (clip);
    // The picture already has device size: a 300 x 200 component at scale 2 holds 600 x 400
    // pixels. Undoing the scale maps each one to a device pixel.
    if (currentImage.getWidth() == target.x && currentImage.getHeight() == target.y)
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (currentImage, juce::AffineTransform::scale (1.0f / pixelScale));
        return;
    }
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (currentImage, getLocalBounds().toFloat(),
                 juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
}
} // namespace halvek
