// The roundings the state ids and their value texts use: writes round halves away from zero,
// texts round by adding a half just below 0.5 and cutting, whole numbers tie to the even one.
#pragma once

namespace halvek::drums
{
/** The value rounded to `decimals` places, halves away from zero (writes of trims, levels). */
float roundHalfAwayFromZero (float value, int decimals);

/** The text rounding in single precision: times 10^decimals, plus 0.49999997 with the value's
    sign, fraction cut off, divided back; never a negative zero. */
float textRound (float value, int decimals);

/** The text rounding in double precision (adds 0.49999999999999994 with the value's sign). */
double textRound (double value, int decimals);

/** The nearest whole number, ties to the even one. */
double wholeTiesToEven (double value);
} // namespace halvek::drums
