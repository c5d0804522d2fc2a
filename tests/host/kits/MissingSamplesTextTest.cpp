// The missing-samples report's texts: one record's description, and the list cut after a number of
// lines with the count of the rest.
#include "host/kits/MissingSamplesText.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// Builds numbered MissingFile records and compares the text made from them, first for one record
// and then for a list under a line limit. The list cases take their expected lines from
// describeMissingSample itself, so they pin just the joining and cutting, while the first test
// pins the wording.
MissingFile file (int n)
{
    return {"Snare", "Maple", "Rimshot", "dry", "top", "snare/" + std::to_string (n) + ".wav", 64, 127, 3, n};
}

std::vector<MissingFile> files (int count)
{
    std::vector<MissingFile> list;
    for (int n = 1; n <= count; ++n)
        list.push_back (file (n));
    return list;
}
} // namespace

TEST (MissingSamplesText, ARecordNamesItsPlaceAndFileButNotItsLayer)
{
    EXPECT_EQ (describeMissingSample (file (2)),
               "Snare / Maple / Rimshot / dry / vel 64-127 / RR 2 / top: snare/2.wav");
    // Empty fields keep their separators, so the position of a part still tells which field it is.
    const MissingFile bare{"kick", "", "a1", "", "2", "k.wav", 0, 0, 1, 1};
    EXPECT_EQ (describeMissingSample (bare), "kick /  / a1 /  / vel 0-0 / RR 1 / 2: k.wav");
}

TEST (MissingSamplesText, TheListStopsAtItsLineLimitAndCountsTheRest)
{
    const auto line = [] (int n) { return describeMissingSample (file (n)); };
    struct Case
    {
        int count, maxLines;
        std::string expected;
    };
    // The closing line brings its own newline, so a limit of 0 gives a text that starts with one.
    // With 4 files and a limit of 3 the rest is 1; a negative limit counts as 0.
    const Case cases[] = {
        {0, 5, ""},
        {2, 5, line (1) + "\n" + line (2)},
        {3, 3, line (1) + "\n" + line (2) + "\n" + line (3)},
        {4, 3, line (1) + "\n" + line (2) + "\n" + line (3) + "\n... and 1 more"},
        {200, 1, line (1) + "\n... and 199 more"},
        {3, 0, "\n... and 3 more"},
        {3, -4, "\n... and 3 more"},
        {0, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (missingSamplesList (files (c.count), c.maxLines), c.expected)
            << c.count << " files, " << c.maxLines << " lines";
}
} // namespace halvek::drums
