// Output texts of the "outputs" setting: parsing, writing back, the old numbering and the master.
#include "mixer/host/OutputRouting.h"

#include <gtest/gtest.h>

namespace halvek::drums::mixer
{
namespace
{
TEST (OutputRouting, TextsParseToNumbersAndWriteBack)
{
    struct Case
    {
        int stereo, mono;
        const char* text;
        bool master;
        // For a bus, 0 means no output of its own, 1 up to stereo are the pairs, and the mono
        // outputs follow, so mono:4 after 8 pairs is 12. For the master the count starts at 0 with
        // out:1, and the stereo count itself stands for none.
        int number;
        const char* written;
    };
    // A side of a pair maps to a mono output by w = 2 * (pair - 2) + (1 for R), counted from 0. So
    // out:3.R has w = 3, which is mono:4, number 8 + 4 = 12. If there is no such mono output, or
    // for out:1, the whole pair is used.
    const Case cases[] = {
        {16, 0, "out:3", false, 3, "out:3"},   {16, 0, "out:17", false, 0, ""},
        {16, 0, "mono:1", false, 0, ""},       {8, 16, "out:3.R", false, 12, "mono:4"},
        {8, 16, "out:1.L", false, 1, "out:1"}, {8, 0, "out:3.R", false, 3, "out:3"},
        {8, 2, "out:4.L", false, 4, "out:4"}, // w = 4 is past the mono outputs
        {8, 4, "mono:4", false, 12, "mono:4"}, {8, 4, "mono:5", false, 0, ""},
        {8, 0, "none", true, 8, "none"},       {8, 0, "out:1", true, 0, ""},
        {8, 0, "out:3", true, 2, "out:3"},     {8, 0, "out:-1", false, 0, ""},
        {8, 0, "bogus", false, 0, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (parseOutput (c.stereo, c.mono, c.text, c.master), c.number) << c.text;
        // Written from the number, so a side comes back in its present form (out:3.R as mono:4),
        // and number 0 writes no text.
        EXPECT_EQ (outputText (c.stereo, c.mono, c.number, c.master), juce::String (c.written)) << c.text;
    }
}

TEST (OutputRouting, OldNumbersMapToPairsAndMonoOutputs)
{
    struct Case
    {
        int old;
        int expected; // -1: dropped
    };
    // With 8 pairs and 4 mono outputs, 5 becomes pair 6. From 16 up, w = old - 16 picks mono
    // output w + 1; past the mono outputs it falls back to pair w / 2 + 2, so 20 gives 4 and 31
    // gives 9, which does not exist and is dropped.
    for (const auto c : {Case{5, 6}, Case{16, 9}, Case{17, 10}, Case{19, 12}, Case{20, 4}, Case{0, -1},
                         Case{8, -1}, Case{31, -1}})
    {
        const auto number = oldOutputNumber (8, 4, c.old);
        EXPECT_EQ (number.value_or (-1), c.expected) << c.old;
    }
}

TEST (OutputRouting, OutputsTextReadsLinesAndDropsMasterDigits)
{
    // The line without a key and the one without an equals sign are skipped. The bare 5 is read by
    // the old numbering, while the master's bare 3 is ignored, leaving "none" to set it to 8.
    const auto routing = readOutputsText (8, 4,
                                          "bus:a.output=out:2\n=out:3\nbus:b.output=5\nmaster.output=3\n"
                                          "master.output=none\nreturn:r.output=mono:2\nnoequals");
    const std::map<std::string, int> expected{
        {"bus:a.output", 2}, {"bus:b.output", 6}, {"master.output", 8}, {"return:r.output", 10}};
    EXPECT_EQ (routing, expected);
    // Lines come out in the map's key order without a final newline, and b's old number is written
    // in the new form.
    EXPECT_EQ (outputsText (8, 4, routing),
               "bus:a.output=out:2\nbus:b.output=out:6\nmaster.output=none\nreturn:r.output=mono:2");
}
} // namespace
} // namespace halvek::drums::mixer
