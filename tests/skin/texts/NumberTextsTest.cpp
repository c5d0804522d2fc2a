// The skin's number texts against hand-written expectations: signs, decimals, rounding of halves
// away from zero, times, frequencies, percentages, numeric choices and note names.
#include "skin/texts/NoteNames.h"
#include "skin/texts/NumberTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace halvek::drums::skin
{
namespace
{
// Compares the skin's number formatters and note names with texts written out by hand. The first
// test keeps each call in a table as a closure and runs it in the loop, so formatters with
// different arguments share one comparison. The second walks pairs of note number and name.
// Neither needs a processor, and the cases do not depend on each other.
const juce::String minusInf = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

struct Case
{
    // Printed when the comparison fails, since the closure itself cannot show which case it was.
    const char* what;
    std::function<juce::String()> text;
    juce::String expected;
};

TEST (NumberTexts, PrintAsTheReadoutsShowThem)
{
    // Many cases sit where rounding changes the form of the text. The sign is judged after
    // rounding, so -0.04 gives "0.0" with neither plus nor minus. The unit is too: 999.6 ms rounds
    // to 1000 and becomes "1.0 s", and 9.96 ms rounds to 10.0 and drops its decimal. A level is
    // compared with the floor before rounding, so -59.9 prints "-60" and not the floor's text.
    const Case cases[] = {
        {"signed 1 decimal", [] { return signedText (1, 2.6); }, "+2.6"},
        {"signed rounds a half outward", [] { return signedText (0, 12.5); }, "+13"},
        {"negative half outward", [] { return signedText (0, -12.5); }, "-13"},
        {"signed zero has no minus", [] { return signedText (1, -0.04); }, "0.0"},
        {"signed zero whole", [] { return signedText (0, 0.3); }, "0"},
        {"negative", [] { return signedText (1, -12.34); }, "-12.3"},
        {"plain never minus zero", [] { return plainText (1, -0.01); }, "0.0"},
        {"plain two decimals", [] { return fixedText (2, 0.125); }, "0.13"},
        {"level at the floor", [] { return levelText (0, -60.0, -60.0); }, minusInf},
        {"level just above the floor", [] { return levelText (0, -59.9, -60.0); }, "-60"},
        {"percent half outward", [] { return percentText (0.505); }, "51%"},
        {"percent", [] { return percentText (0.3); }, "30%"},
        {"time whole below 10", [] { return timeText (2.0); }, "2 ms"},
        {"time tenth", [] { return timeText (2.5); }, "2.5 ms"},
        {"time 9.94", [] { return timeText (9.94); }, "9.9 ms"},
        {"time 9.96", [] { return timeText (9.96); }, "10 ms"},
        {"time 12.4", [] { return timeText (12.4); }, "12 ms"},
        {"time 999.6 rounds to a second", [] { return timeText (999.6); }, "1.0 s"},
        {"time 1549", [] { return timeText (1549.0); }, "1.5 s"},
        {"seconds", [] { return secondsText (1, 0.05); }, "0.1 s"},
        {"frequency 999.4", [] { return frequencyText (999.4); }, "999"},
        {"frequency 999.6", [] { return frequencyText (999.6); }, "1.0k"},
        {"frequency 1500", [] { return frequencyText (1500.0); }, "1.5k"},
        {"frequency 9960", [] { return frequencyText (9960.0); }, "10k"},
        {"frequency 12400", [] { return frequencyText (12400.0); }, "12k"},
        {"pitch near whole", [] { return pitchText (0.03); }, "0"},
        {"pitch 1.96", [] { return pitchText (1.96); }, "+2"},
        {"pitch -0.5", [] { return pitchText (-0.5); }, "-0.5"},
        {"choice in ms", [] { return choiceText ("250", "ms"); }, "250 ms"},
        {"choice in s", [] { return choiceText ("0.25", "s"); }, "250 ms"},
        {"choice with letters", [] { return choiceText ("1/4 T", "ms"); }, "1/4 T"},
        {"numeric choice without time unit", [] { return choiceText ("4", ":1"); }, "4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text(), c.expected) << c.what;
}

TEST (NumberTexts, NotesRunFromCMinus2WithMiddleCAsC3)
{
    // The octave is note / 12 - 2 in whole numbers and the name follows the remainder: 127 / 12 is
    // 10 with 7 left, so G8. The pairs 11 and 12, and 23 and 24, lie on either side of an octave
    // change.
    const std::pair<int, const char*> cases[] = {{0, "C-2"}, {11, "B-2"}, {12, "C-1"}, {23, "B-1"}, {24, "C0"},
                                                 {60, "C3"},  {61, "C#3"}, {69, "A3"},  {127, "G8"}};
    for (const auto& [note, name] : cases)
        EXPECT_EQ (noteName (note), name) << note;
}
} // namespace
} // namespace halvek::drums::skin
