// Repeat expansion.
#include "skin/model/Repeat.h"

namespace halvek::drums::skin
{
namespace
{
// Left to right; inserted text is not scanned again by the same pattern.
void replaceAll (std::string& text, const std::string& pattern, const std::string& replacement)
{
    for (auto at = text.find (pattern); at != std::string::npos; at = text.find (pattern, at + replacement.size()))
        text.replace (at, pattern.size(), replacement);
}

void substitute (std::string& text, const RepeatItem& item, const std::string& index)
{
    replaceAll (text, "${id}", item.id);
    replaceAll (text, "${name}", item.name);
    replaceAll (text, "${index}", index);
}

Point offsetOf (const Element& repeat, const RepeatItem& item, int i)
{
    if (const auto found = repeat.overrides.find (item.id); found != repeat.overrides.end())
        return found->second;
    const int n = static_cast<int> (repeat.x.size());
    if (i < n)
        return { repeat.x[static_cast<std::size_t> (i)], 0 };
    if (n == 0)
        return { repeat.pitch.x * i, repeat.pitch.y * i };
    const int d = i - n + 1;
    return { repeat.x.back() + repeat.pitch.x * d, repeat.pitch.y * d };
}
} // namespace

std::vector<Element> expandRepeat (const Element& repeat, const std::vector<RepeatItem>& items)
{
    std::vector<Element> result;
    result.reserve (items.size() * repeat.templateElements.size());
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto offset = offsetOf (repeat, item, static_cast<int> (i));
        const auto index = std::to_string (i);
        for (const auto& original : repeat.templateElements)
        {
            auto copy = original;
            const int dx = repeat.at.x + offset.x;
            const int dy = repeat.at.y + offset.y;
            copy.at.x += dx;
            copy.rect.x += dx;
            copy.at.y += dy;
            copy.rect.y += dy;
            for (auto* text : { &copy.id, &copy.bind, &copy.set, &copy.action, &copy.meter, &copy.visibleWhen,
                                &copy.list, &copy.imageBy.value, &copy.slot, &copy.tip, &copy.moveWhen })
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
