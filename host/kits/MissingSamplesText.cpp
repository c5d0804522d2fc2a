// Texts of the missing-samples report.
#include "host/kits/MissingSamplesText.h"

#include <algorithm>

namespace halvek::drums
{
std::string describeMissingSample (const MissingFile& missing)
{
    return missing.piece + " / " + missing.variant + " / " + missing.articulation + " / " +
           missing.alteration + " / vel " + std::to_string (missing.velocityLow) + "-" +
           std::to_string (missing.velocityHigh) + " / RR " + std::to_string (missing.robinNumber) + " / " +
           missing.stem + ": " + missing.file;
}

std::string missingSamplesList (const std::vector<MissingFile>& missing, int maxLines)
{
    // A negative limit becomes 0 before the cast; -1 cast straight to std::size_t would be a huge
    // limit and list every file.
    const auto shown = (std::size_t)std::max (maxLines, 0);
    std::string text;
    for (std::size_t i = 0; i < missing.size() && i < shown; ++i)
    {
        if (i > 0)
            text += "\n";
        text += describeMissingSample (missing[i]);
    }
    // With 5 files and maxLines 2, two descriptions are followed by "... and 3 more". With
    // maxLines 0 the text starts with the line break, as no description precedes it.
    if (missing.size() > shown)
        text += "\n... and " + std::to_string (missing.size() - shown) + " more";
    return text;
}
} // namespace halvek::drums
