// How the skin prints a number in a value popup, readout or menu: decimals, signs, times,
// frequencies, percentages and minus infinity. Halves round away from zero.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace halvek::drums::skin
{
/** "-" and the infinity sign. */
juce::String minusInfinityText();
/** The infinity sign alone. */
juce::String infinityText();

/** The value rounded to `decimals` places and printed with them; never "-0". */
juce::String fixedText (int decimals, double value);
inline juce::String plainText (int decimals, double value) { return fixedText (decimals, value); }

/** Rounded to `decimals`; "+" before a positive result; a rounded zero prints "0" or "0.0". */
juce::String signedText (int decimals, double value);
/** Minus infinity at or below floor + 0.0001, else signedText. */
juce::String levelText (int decimals, double value, double floor);
/** Semitones: 0 decimals within 0.05 of a whole number, else 1, signed. */
juce::String pitchText (double semitones);
inline juce::String signedValueText (double value) { return pitchText (value); }

/** value x 100 rounded to a whole number, then "%". */
juce::String percentText (double value);
/** Milliseconds: "2.5 ms" below 9.95, "12 ms" below 1000 (after rounding), "1.5 s" from there. */
juce::String timeText (double milliseconds);
/** Seconds rounded and printed with the decimals, then " s". */
juce::String secondsText (int decimals, double seconds);
/** "999" below 1000 Hz (after rounding), "2.5k" below 10 kHz, "12k" from there. */
juce::String frequencyText (double hertz);
/** A choice made only of digits and points is a time in the unit "ms" or "s"; any other choice, or
    any other unit, shows unchanged. */
juce::String choiceText (const std::string& choice, const std::string& unit);

/** True when the text is made only of characters of `allowed` (and is not empty). */
bool madeOf (const std::string& text, std::string_view allowed);
} // namespace halvek::drums::skin
