// Repeat expansion.
#include "skin/model/Repeat.h"

#include <algorithm>
#include <limits>

namespace halvek::drums::skin
{
namespace
{
// Left to right; inserted text is not scanned again by the same pattern.
void replaceAll (std::string& text, const std::string& pattern, const std::string& replacement)
{
    // Searching resumes behind the inserted text, so a replacement that contains the pattern
    // cannot loop forever.
    for (auto at = text.find (pattern); at != std::string::npos; at = text.find (pattern, at + replacement.size()))
        text.replace (at, pattern.size(), replacement);
}

// Three passes in a fixed order: an id that itself contains "${name}" would have it filled in by
// the second pass. With the id "snare", "piece:${id}.variants" becomes "piece:snare.variants".
void substitute (std::string& text, const RepeatItem& item, const std::string& index)
{
    replaceAll (text, "${id}", item.id);
    replaceAll (text, "${name}", item.name);
    replaceAll (text, "${index}", index);
}

// Coordinates come from the file: sums and products saturate instead of overflowing.
int saturate (long long v)
{
    return static_cast<int> (std::clamp<long long> (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An override for the item's id wins over its position in the list. Otherwise the first items take
// their x from the list, with y at 0, and the later ones follow by pitch.
Point offsetOf (const Element& repeat, const RepeatItem& item, long long i)
{
    if (const auto found = repeat.overrides.find (item.id); found != repeat.overrides.end())
        return found->second;
    const auto n = static_cast<long long> (repeat.x.size());
    if (i < n)
        return { repeat.x[static_cast<std::size_t> (i)], 0 };
    if (n == 0)
        return { saturate (repeat.pitch.x * i), saturate (repeat.pitch.y * i) };
    // Counts steps past the last listed x, starting at 1. With x of 10 and 50 and a pitch of 40,
    // item 2 gives d = 1 and lands at 90, item 3 at 130.
    const long long d = i - n + 1;
    return { saturate (repeat.x.back() + repeat.pitch.x * d), saturate (repeat.pitch.y * d) };
}
} // namespace

std::vector<Element> expandRepeat (const Element& repeat, const std::vector<RepeatItem>& items)
{
    std::vector<Element> result;
    result.reserve (items.size() * repeat.templateElements.size());
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto offset = offsetOf (repeat, item, static_cast<long long> (i));
        // Counts from 0, so "${index}" of the first item is "0".
        const auto index = std::to_string (i);
        for (const auto& original : repeat.templateElements)
        {
            auto copy = original;
            // Widened before adding, so that the sum cannot overflow an int. Both at and rect move
            // by the same amount; other positions, such as labelAt and popup.at, keep the
            // template's values.
            const long long dx = static_cast<long long> (repeat.at.x) + offset.x;
            const long long dy = static_cast<long long> (repeat.at.y) + offset.y;
            copy.at.x = saturate (copy.at.x + dx);
            copy.rect.x = saturate (copy.rect.x + dx);
            copy.at.y = saturate (copy.at.y + dy);
            copy.rect.y = saturate (copy.rect.y + dy);
            // A drop zone's piece too, so that a strip of the pieces repeat takes its own piece's sample.
            for (auto* text : { &copy.id, &copy.bind, &copy.set, &copy.action, &copy.meter, &copy.visibleWhen,
                                &copy.list, &copy.imageBy.value, &copy.slot, &copy.tip, &copy.moveWhen, &copy.piece })
                substitute (*text, item, index);
            for (auto* texts : { &copy.alsoBind, &copy.move })
                for (auto& text : *texts)
                    substitute (text, item, index);
            for (auto& rule : copy.light)
                for (auto& piece : rule.pieces)
                    substitute (piece, item, index);
            result.push_back (std::move (copy));
        }
    }
    return result;
}
} // namespace halvek::drums::skin
