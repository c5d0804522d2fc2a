// The process-wide cache of scaled frames: message thread only, least recently used out first.
#include "skin/sheets/ScaledSheet.h"

#include <cmath>
#include <limits>
#include <list>
#include <tuple>

namespace halvek
{
namespace
{
// -1, 0 or 1; a NaN on either side compares as equal.
int compareFloats (float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return 0;
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The first field that differs decides, so 40 × 30 sorts before 40 × 32 whatever the offsets are.
// The three orderings below share this.
int compareKeys (const ScaledSheet::Key& a, const ScaledSheet::Key& b)
{
    if (a.width != b.width)
        return a.width < b.width ? -1 : 1;
    if (a.height != b.height)
        return a.height < b.height ? -1 : 1;
    for (const auto& [x, y] : { std::pair (a.offsetX, b.offsetX), std::pair (a.offsetY, b.offsetY),
                                std::pair (a.scaledWidth, b.scaledWidth), std::pair (a.scaledHeight, b.scaledHeight) })
        if (const int c = compareFloats (x, y); c != 0)
            return c;
    return 0;
}

// The map and the list hold the same keys, and total is the sum of the entries' charges. Code that
// adds or removes an entry must update all three.
struct Cache
{
    struct Entry
    {
        juce::Image sheet; // keeps the identity's pixels from being reused
        juce::Image scaled;
        std::size_t charge = 0;
        // The entry's place in the list, which lets it be moved or removed without a search. List
        // iterators stay valid while other elements come and go.
        std::list<ScaledSheet::CacheKey>::iterator recency;
    };

    std::map<ScaledSheet::CacheKey, Entry> entries;
    std::list<ScaledSheet::CacheKey> recency; // least recently used at the front
    std::size_t total = 0;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}
} // namespace

bool ScaledSheet::KeyLess::operator() (const Key& a, const Key& b) const
{
    return compareKeys (a, b) < 0;
}

// Identity is compared first so that all entries of one sheet are neighbours in the map;
// forgetCached relies on this to remove them as one range.
bool ScaledSheet::CacheKey::operator< (const CacheKey& other) const
{
    if (identity != other.identity)
        return identity < other.identity;
    if (frame != other.frame)
        return frame < other.frame;
    if (const int c = compareKeys (key, other.key); c != 0)
        return c < 0;
    return native < other.native;
}

bool ScaledSheet::Inbox::Order::operator< (const Order& other) const
{
    if (const int c = compareKeys (key, other.key); c != 0)
        return c < 0;
    return frame < other.frame;
}

void ScaledSheet::cachePut (const CacheKey& cacheKey, const juce::Image& sheetImage, const juce::Image& scaled)
{
    auto& c = cache();
    // An entry already there keeps its image and its place in the eviction order.
    if (c.entries.contains (cacheKey))
        return;
    // Counts four bytes per pixel of the scaled image, so 200 × 100 costs 80000. The sheet held by
    // the entry is not counted.
    const auto charge = static_cast<std::size_t> (scaled.getWidth()) * static_cast<std::size_t> (scaled.getHeight()) * 4;
    c.recency.push_back (cacheKey);
    c.entries.emplace (cacheKey, Cache::Entry { sheetImage, scaled, charge, std::prev (c.recency.end()) });
    c.total += charge;
    // The new entry is at the back, so stopping at one element keeps it even when it exceeds the
    // budget alone.
    while (c.total > cacheBudget && c.recency.size() > 1)
    {
        const auto oldest = c.entries.find (c.recency.front());
        c.total -= oldest->second.charge;
        c.entries.erase (oldest);
        c.recency.pop_front();
    }
}

void ScaledSheet::fromCache (Slot& slot, int frame, bool native)
{
    frame = clampFrame (frame);
    if (slot.plain.contains (frame))
        return;
    const auto key = cacheKeyFor (frame, slot.key, native);
    // A hit counts as a use. The slot then holds the image itself, so a later eviction does not
    // take it from the slot.
    if (touchCache (key))
        slot.plain[frame] = cache().entries.at (key).scaled;
}

bool ScaledSheet::touchCache (const CacheKey& cacheKey)
{
    auto& c = cache();
    const auto found = c.entries.find (cacheKey);
    if (found == c.entries.end())
        return false;
    // splice relinks the node without copying it, so the iterator stored in the entry stays valid.
    c.recency.splice (c.recency.end(), c.recency, found->second.recency);
    return true;
}

std::size_t ScaledSheet::cacheCharge()
{
    return cache().total;
}

bool ScaledSheet::cacheHas (const CacheKey& cacheKey)
{
    return cache().entries.contains (cacheKey);
}

void ScaledSheet::forgetCached (std::uintptr_t identity)
{
    auto& c = cache();
    // Frames in keys from cacheKeyFor are clamped to 0 or more, so the lowest int as frame starts
    // the walk before the first entry of this identity.
    for (auto it = c.entries.lower_bound (CacheKey { identity, std::numeric_limits<int>::min(), {}, 0 });
         it != c.entries.end() && it->first.identity == identity;)
    {
        c.total -= it->second.charge;
        // Erased before the map entry, because the iterator is stored in that entry.
        c.recency.erase (it->second.recency);
        it = c.entries.erase (it);
    }
}

// Frames already in a sheet's slots stay there; only the shared entries go.
void ScaledSheet::clearCache()
{
    auto& c = cache();
    c.entries.clear();
    c.recency.clear();
    c.total = 0;
}
} // namespace halvek
