// Number printing for the skin's value texts, locale-free.
#include "skin/texts/NumberTexts.h"

#include "params/stateids/Rounding.h"

#include <charconv>
#include <cmath>

namespace halvek::drums::skin
{
// Prints numbers the same way in every locale, using std::to_chars on a value rounded first.
// fixedText does the printing and signedText adds the plus; the time, pitch and frequency forms
// pick decimals and unit around them. choiceText reads numeric choices back into numbers so that
// they share the time format.
juce::String infinityText()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
}

juce::String minusInfinityText()
{
    return "-" + infinityText();
}

juce::String fixedText (int decimals, double value)
{
    const double rounded = textRound (value, decimals); // never a negative zero
    char buffer[64];
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), rounded, std::chars_format::fixed, decimals);
    return juce::String (buffer, (size_t) (end.ptr - buffer));
}

juce::String signedText (int decimals, double value)
{
    const double rounded = textRound (value, decimals);
    const auto text = fixedText (decimals, rounded);
    // The sign follows the rounded value: 0.04 at one decimal is "0.0", without a plus.
    return rounded > 0.0 ? "+" + text : text;
}

juce::String levelText (int decimals, double value, double floor)
{
    return value <= floor + 0.0001 ? minusInfinityText() : signedText (decimals, value);
}

juce::String pitchText (double semitones)
{
    // 6.97 reads "+7" and 6.9 reads "+6.9".
    const bool nearWhole = std::abs (semitones - std::round (semitones)) <= 0.05;
    return signedText (nearWhole ? 0 : 1, semitones);
}

juce::String percentText (double value)
{
    return fixedText (0, value * 100.0) + "%";
}

juce::String timeText (double milliseconds)
{
    // From 9.95 on, one decimal would read "10.0", so whole milliseconds take over.
    if (milliseconds < 9.95)
    {
        const double tenths = textRound (milliseconds, 1);
        return fixedText (tenths == std::trunc (tenths) ? 0 : 1, tenths) + " ms";
    }
    const double whole = textRound (milliseconds, 0);
    // Tested after rounding, so 999.6 reads "1.0 s", not "1000 ms".
    if (whole < 1000.0)
        return fixedText (0, whole) + " ms";
    return fixedText (1, milliseconds / 1000.0) + " s";
}

juce::String secondsText (int decimals, double seconds)
{
    return fixedText (decimals, seconds) + " s";
}

juce::String frequencyText (double hertz)
{
    if (textRound (hertz, 0) < 1000.0)
        return fixedText (0, hertz);
    // Rounded before the test below, so 9960 Hz reads "10k", not "10.0k".
    const double kilo = textRound (hertz / 1000.0, 1);
    return (kilo < 10.0 ? fixedText (1, kilo) : fixedText (0, kilo)) + "k";
}

bool madeOf (const std::string& text, std::string_view allowed)
{
    // Empty text fails, so choiceText does not try to parse it.
    return ! text.empty() && text.find_first_not_of (allowed) == std::string::npos;
}

juce::String choiceText (const std::string& choice, const std::string& unit)
{
    if (madeOf (choice, "0123456789."))
    {
        double number = 0.0;
        std::from_chars (choice.data(), choice.data() + choice.size(), number);
        if (unit == "ms")
            return timeText (number);
        // A choice "0.5" becomes 500 and reads "500 ms".
        if (unit == "s")
            return timeText (number * 1000.0);
    }
    return juce::String (choice);
}
} // namespace halvek::drums::skin
