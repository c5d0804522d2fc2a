// The slot text: which lines bind which slot, how tables are written, and round trips.
#include "params/automation/AutomationSlots.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// A slot binding written with plain literals, so that the expected tables fit on one line. The
// label holds UTF-8 bytes.
struct Bound
{
    int slot;
    const char* target;
    const char* label;
};

// Slots not listed keep an empty target, which is how an unbound slot looks. The slot number is
// used as an index without a check, so it must lie in 0 to 31.
AutomationSlots tableOf (std::initializer_list<Bound> bound)
{
    AutomationSlots slots;
    for (const auto& b : bound)
        slots[static_cast<std::size_t> (b.slot)] = { b.target, juce::String::fromUTF8 (b.label) };
    return slots;
}

// Compares whole tables, so a line that binds a wrong or additional slot fails as surely as one
// that binds nothing.
TEST (AutomationSlots, EachLineBindsItsSlotOrIsSkipped)
{
    // An empty slot field reads as 0 and leading zeros do not matter, yet a blank or a minus sign
    // makes the line invalid. A bad line drops out alone: in the Unicode cases slot 5 is still
    // bound by the line after it.
    const struct
    {
        const char* name;
        // Raw UTF-8 bytes. F7 BF BF BF decodes to 1FFFFF, above the last code point 10FFFF. C0 8D
        // and C0 89 are two-byte spellings of carriage return and tab, which could otherwise turn
        // into separators after the split. A literal is broken before a letter such as B or e
        // because a hex escape would swallow it as a further digit.
        const char* text;
        AutomationSlots expected;
    } cases[] = {
        { "full line", "3\tbus:kick.volume\tKick Volume", tableOf ({ { 3, "bus:kick.volume", "Kick Volume" } }) },
        { "no label", "3\tbus:kick.volume", tableOf ({ { 3, "bus:kick.volume", "" } }) },
        { "padded slot", "03\tbus:kick.volume\tK", tableOf ({ { 3, "bus:kick.volume", "K" } }) },
        { "empty slot field", "\tbus:kick.volume\tK", tableOf ({ { 0, "bus:kick.volume", "K" } }) },
        { "slot 31", "31\tpiece:snare.pitch\tP", tableOf ({ { 31, "piece:snare.pitch", "P" } }) },
        { "slot 32", "32\tbus:kick.volume\tK", {} },
        { "negative slot", "-1\tbus:kick.volume\tK", {} },
        { "blank before slot", " 3\tbus:kick.volume\tK", {} },
        { "slot too big for an int", "99999999999999999999\tbus:kick.volume\tK", {} },
        { "many leading zeros", "0000000000000000000007\tbus:kick.volume\tK", tableOf ({ { 7, "bus:kick.volume", "K" } }) },
        { "empty target", "3\t\tK", {} },
        { "one field", "3", {} },
        { "empty text", "", {} },
        { "later line wins", "3\tbus:a.volume\tA\n3\tbus:b.volume\tB", tableOf ({ { 3, "bus:b.volume", "B" } }) },
        { "extra fields ignored", "4\tbus:a.mute\tA\textra\tmore", tableOf ({ { 4, "bus:a.mute", "A" } }) },
        { "quotes mean nothing", "4\t\"bus:a.mute\"\t\"A\"", tableOf ({ { 4, "\"bus:a.mute\"", "\"A\"" } }) },
        { "same target twice", "1\tbus:a.mute\t\n2\tbus:a.mute\t", tableOf ({ { 1, "bus:a.mute", "" }, { 2, "bus:a.mute", "" } }) },
        { "CR LF lines", "0\tbus:a.volume\tA\r\n5\tbus:b.volume\tB", tableOf ({ { 0, "bus:a.volume", "A" }, { 5, "bus:b.volume", "B" } }) },
        { "CR lines", "0\tbus:a.volume\tA\r5\tbus:b.volume\tB\r", tableOf ({ { 0, "bus:a.volume", "A" }, { 5, "bus:b.volume", "B" } }) },
        { "blank lines between", "\n\n0\tbus:a.volume\tA\n\n", tableOf ({ { 0, "bus:a.volume", "A" } }) },
        { "line beyond Unicode skipped", "2\tbus:a.volume\tA\xf7\xbf\xbf\xbf\n5\tbus:c.mute\tC",
          tableOf ({ { 5, "bus:c.mute", "C" } }) },
        { "overlong line break in a label skipped", "2\tbus:a.volume\tA\xc0\x8d" "B\n5\tbus:c.mute\tC",
          tableOf ({ { 5, "bus:c.mute", "C" } }) },
        { "overlong tab in a target skipped", "2\tbus:a\xc0\x89" "x\tA\n5\tbus:c.mute\tC", tableOf ({ { 5, "bus:c.mute", "C" } }) },
        { "UTF-8 label", "2\tbus:a.volume\tGro\xc3\x9f" "e Trommel", tableOf ({ { 2, "bus:a.volume", "Gro\xc3\x9f" "e Trommel" } }) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseAutomationSlots (juce::String::fromUTF8 (c.text)), c.expected) << c.name;
}

// Slot 5 is given first but written second, since the order comes from the table. An empty label
// still leaves its tab at the end of the line.
TEST (AutomationSlots, WritingListsBoundSlotsInOrderWithoutAFinalLineBreak)
{
    EXPECT_EQ (formatAutomationSlots ({}), "");
    EXPECT_EQ (formatAutomationSlots (tableOf ({ { 5, "bus:b.pan", "B Pan" }, { 0, "bus:a.volume", "" } })),
               "0\tbus:a.volume\t\n5\tbus:b.pan\tB Pan");
}

// Includes the empty table, both end slots 0 and 31, and an empty label next to full ones.
TEST (AutomationSlots, TablesSurviveARoundTripThroughText)
{
    const AutomationSlots tables[] = {
        {},
        tableOf ({ { 0, "master.volume", "Master Volume" } }),
        tableOf ({ { 1, "bus:a.b.volume", "Dotted Volume" }, { 31, "piece:x.send:room", "" }, { 12, "return:r.mute", "R Mute" } }),
    };
    for (const auto& table : tables)
        EXPECT_EQ (parseAutomationSlots (formatAutomationSlots (table)), table);
}

// A tab written as it stands would end the label field, and reading would keep "Left" and ignore
// "Right" as an extra field. The blanks at the edges of the second label show that reading does
// not trim.
TEST (AutomationSlots, ALabelHoldingATabComesBackWholeWithABlankForTheTab)
{
    const auto read = parseAutomationSlots (
        formatAutomationSlots (tableOf ({ { 3, "bus:a.volume", "Left\tRight" }, { 4, "bus:b.volume", "\tEdge\t" } })));
    EXPECT_EQ (read[3].label, "Left Right");
    EXPECT_EQ (read[4].label, " Edge ");
}

TEST (AutomationSlots, NoLabelOrTargetCanAddOrSplitALine)
{
    // A kit's names reach labels: a line break in one must not bind another slot.
    auto table = tableOf ({ { 3, "bus:a.volume", "Kick\n7\tbus:b.volume\tInjected" }, { 4, "bus:c\nd.volume", "C" } });
    const auto read = parseAutomationSlots (formatAutomationSlots (table));
    EXPECT_EQ (read[3].target, "bus:a.volume");
    // The line break and both tabs each became one blank, so the text stays inside the label of
    // slot 3.
    EXPECT_EQ (read[3].label, "Kick 7 bus:b.volume Injected");
    EXPECT_TRUE (read[7].target.empty());
    // A target with a line break is left out whole instead of being cleaned like a label. With a
    // blank put in, it would be a different target that is writable in its own right.
    EXPECT_TRUE (read[4].target.empty());
    EXPECT_FALSE (isWritableAutomationTarget ("bus:c\nd.volume"));
    EXPECT_TRUE (isWritableAutomationTarget ("bus:c d.volume"));
}
} // namespace
} // namespace halvek::drums
