// Roundings of state-id writes and value texts.
#include "params/stateids/Rounding.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
// Rounds by scaling with a power of ten, making the product whole and dividing back; the three
// decimal roundings differ only in how they treat a half and in their precision. Zero or negative
// decimals give a scale of 1.
double powerOfTen (int decimals)
{
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    return scale;
}
} // namespace

float roundHalfAwayFromZero (float value, int decimals)
{
    const double scale = powerOfTen (decimals);
    // The product is formed in double so that a float's exact half survives the scaling: -2.25 at
    // one decimal gives -22.5, then -23, then -2.3.
    return static_cast<float> (std::round (static_cast<double> (value) * scale) / scale);
}

float textRound (float value, int decimals)
{
    // Just below a half, so that a product that lands a hair under .5 is not pushed up.
    constexpr float half = 0.49999997f;
    const auto scale = static_cast<float> (powerOfTen (decimals));
    const float scaled = value * scale + (value < 0.0f ? -half : half);
    const float result = std::trunc (scaled) / scale;
    // -0.04 at one decimal is cut to -0, which would print with a minus sign; the comparison
    // treats it as zero and returns plain 0.
    return result == 0.0f ? 0.0f : result;
}

double textRound (double value, int decimals)
{
    constexpr double half = 0.49999999999999994;
    const double scale = powerOfTen (decimals);
    const double scaled = value * scale + (value < 0.0 ? -half : half);
    const double result = std::trunc (scaled) / scale;
    return result == 0.0 ? 0.0 : result;
}

double wholeTiesToEven (double value)
{
    const double down = std::floor (value);
    const double fraction = value - down;
    if (fraction < 0.5)
        return down;
    if (fraction > 0.5)
        return down + 1.0;
    // Only an exact half gets here: 2.5 has the even floor 2 and stays there, while 3.5 and -2.5
    // go up to 4 and -2.
    return std::fmod (down, 2.0) == 0.0 ? down : down + 1.0;
}
} // namespace halvek::drums
