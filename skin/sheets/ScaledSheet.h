// A decoded image strip (frames stacked top to bottom) drawn at exact physical sizes: scaled
// frames per target geometry, kept for the current and the previous geometry, shared through a
// process-wide cache with a memory budget, and made on the background pool or on the spot.
// Everything but the background job runs on the message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace halvek
{
class BackgroundPool;

class ScaledSheet
{
public:
    // The target geometry of one scaled frame, in physical pixels.
    struct Key
    {
        int width = 0;
        int height = 0;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        float scaledWidth = 0.0f;
        float scaledHeight = 0.0f;

        bool operator== (const Key&) const = default;
    };

    // Orders keys by width, height, then the four floats; either float being NaN counts as equal.
    struct KeyLess
    {
        bool operator() (const Key& a, const Key& b) const;
    };

    // An entry of the process-wide cache: which pixels, which frame, which geometry, native or not.
    struct CacheKey
    {
        std::uintptr_t identity = 0;
        int frame = 0;
        Key key;
        std::uint8_t native = 0;

        bool operator< (const CacheKey& other) const;
    };

    struct Slot
    {
        Key key;
        std::map<int, juce::Image> plain;
        std::map<int, juce::Image> grey;
    };

    struct Inbox
    {
        struct Order
        {
            Key key;
            int frame = 0;
            bool operator< (const Order& other) const;
        };
        struct Result
        {
            Key key;
            int frame = 0;
            juce::Image image;
        };

        std::mutex mutex;
        std::set<Order> outstanding;
        std::vector<Result> finished;
    };

    ScaledSheet (juce::Image sheet, int frames);
    ~ScaledSheet();

    ScaledSheet (const ScaledSheet&) = delete;
    ScaledSheet& operator= (const ScaledSheet&) = delete;

    // Draws from another image of the same picture from now on (the art at another density): the
    // frames made from the old one are dropped, here and in the process-wide cache, and orders
    // still running land nowhere.
    void replaceImage (juce::Image image);

    // Makes the key current (swapping with the previous slot, or starting a fresh one) and drops
    // grey frames made for another grey amount.
    Slot& useKey (const Key& key, float grey);

    // Moves finished background results into the cache and the slots with their key.
    void drain (bool native);

    // Fills the slot's plain frame from the process-wide cache when it is there.
    void fromCache (Slot& slot, int frame, bool native);

    // The slot's frame (grey when grey > 0), made on this thread when missing.
    juce::Image frameNow (Slot& slot, int frame, bool native, float grey);

    // Whether the key draws a frame at its own size on whole pixels of a software ARGB sheet
    // (art at the display's density): its scaled frame is the sheet's own pixels, which are
    // drawn as they are instead of a copy (the copy would hold the same pixels).
    bool drawsOwnSize (const Key& key, bool native) const;

    // Asks the background pool for the frame at the key, once per key and frame until drained;
    // the component is repainted when it arrives (if it still exists).
    void order (const juce::Component& component, const Key& key, int frame);

    // Draws one frame into the rectangle (component coordinates) of the component at its exact
    // physical size: made on the spot, or, for a large frame while the component's nearest
    // ArtOffThread allows it, ordered from the background pool with a stand-in drawn meanwhile.
    // grey above 0 draws the frame's grey variant.
    void draw (juce::Graphics& g, const juce::Component& component, int frame, float x, float y, float w, float h,
               float opacity, float grey = 0.0f);

    // Orders the frame at the physical size it would be drawn at, unless the process-wide cache
    // has it; only while the nearest ArtOffThread allows art off the message thread.
    void warm (juce::Graphics& g, const juce::Component& component, int frame, float x, float y, float w, float h);

    // Frames with more source pixels than this may be made off the message thread.
    static constexpr int largeFramePixels = 25600;

    // Where a rectangle of the component lands in physical pixels when drawn through a context of
    // that physical pixel scale (the scale holds the component transforms above the component).
    static juce::Rectangle<float> physicalArea (const juce::Component& component, juce::Rectangle<float> area,
                                                float contextScale);

    // The key of a target rectangle of the component drawn at that physical scale, and the
    // physical position of its whole-pixel origin.
    static Key keyFor (const juce::Component& component, juce::Rectangle<float> area, float scale,
                       juce::Point<int>& origin);

    // Draws the best frame already made for the current or previous slot; false when none is.
    bool drawCached (juce::Graphics& g, int frame, float x, float y, float w, float h, float opacity, float grey);

    // Draws the frame straight from the sheet, stretched to the rectangle.
    void drawUnscaled (juce::Graphics& g, int frame, float x, float y, float w, float h, float opacity);

    // Puts a scaled frame into the process-wide cache (nothing when the key is there already),
    // evicting least recently used entries beyond the budget (never the entry just added).
    static void cachePut (const CacheKey& cacheKey, const juce::Image& sheet, const juce::Image& scaled);

    // What the nearest ArtOffThread among the component and its parents answers; false without one.
    static bool offThreadAllowed (const juce::Component& component);

    // The source frame scaled into a new ARGB software image (see Resample.h).
    static juce::Image resample (const juce::Image& source, int width, int height, float offsetX, float offsetY,
                                 float scaledX, float scaledY);

    // The cache key of a frame of this sheet.
    CacheKey cacheKeyFor (int frame, const Key& key, bool native) const;

    // The process-wide cache's budget, total charge and contents, for its owner's checks.
    static constexpr std::size_t cacheBudget = 0x6000000;
    static std::size_t cacheCharge();
    static bool cacheHas (const CacheKey& cacheKey);
    // Moves the entry to the most recently used end; false when the cache does not hold it.
    static bool touchCache (const CacheKey& cacheKey);
    static void clearCache();
    // Drops the cache's entries made from the pixels of that identity.
    static void forgetCached (std::uintptr_t identity);

    const juce::Image& image() const { return sheet; }
    int frameCount() const { return frames; }
    const Slot& currentSlot() const { return current; }
    const Slot& previousSlot() const { return previous; }
    std::size_t outstandingOrders() const;
    std::size_t finishedResults() const; // background results not drained yet

    // When set, frames are always made on the calling thread.
    bool synchronous = false;

private:
    int clampFrame (int frame) const;
    juce::Image cropFrame (int frame) const;

    juce::Image sheet;
    int frames = 1;
    float greyAmount = 0.0f;
    Slot current;
    Slot previous;
    std::shared_ptr<Inbox> inbox;
    std::shared_ptr<BackgroundPool> pool; // held while orders may be running
};
} // namespace halvek
