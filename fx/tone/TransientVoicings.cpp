// V0 peak hold, V1 peak release, V2/V4 envelope 1 attack/release, V3/V19 envelope 2 attack/release
// (V4 when V19 is 0), V6/V7 envelope 3 attack/release, V20/V8 envelope 4 attack (V6 when 0)/release,
// V5 and V9 attack and sustain ratio scales (dB), V10 output rise, V11 floor (dB), V12 attack
// threshold (dB), V13 attack-into-sustain coupling, V14/V15 attack/sustain output falls (V10 when
// 0), V16/V17 ratio lower limits (dB), V18 sustain ducking, V21..V28 scales and exponents of
// positive and negative attack and sustain, V29 clip ceiling (dB, 0 = none), V30 clip exponent.
#include "fx/tone/TransientVoicings.h"

#include <algorithm>

namespace halvek::fx
{
namespace
{
constexpr TransientVoicing voicings[3] = {
    // Hardware
    {14.37f,  10.1f,   3.476f, 13.85f,  11.32f, 5.367f,  48.43f,  0.5f,    391.8f, 40.0f,  0.05f,
     -44.68f, 0.0f,    0.0f,   0.1816f, 0.05f,  11.57f,  0.2968f, 0.8127f, 10.85f, 48.58f, 16.08f,
     8.401f,  0.9703f, 2.77f,  41.29f,  42.87f, 0.9469f, 4.0f,    0.6183f, 2.307f},
    // Ideal
    {9.385f,  15.61f, 2.118f, 24.15f, 10.53f, 13.54f, 37.64f, 1.18f, 400.1f, 24.88f, 0.05f,
     -120.0f, 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   1.0f,  0.0f,   0.0f,   14.7f,
     10.56f,  0.585f, 1.4f,   22.84f, 21.48f, 1.075f, 1.4f,   0.0f,  2.0f},
    // Kontakt
    {21.77f,  0.519f, 0.05f,  115.5f, 61.2f,  18.6f, 0.05f, 9.49f, 923.8f, 26.71f, 0.05f,
     -120.0f, 6.757f, 0.118f, 0.0f,   0.0f,   0.0f,  0.0f,  1.0f,  0.0f,   0.0f,   14.35f,
     14.61f,  1.006f, 1.006f, 16.39f, 17.01f, 0.98f, 0.98f, 0.0f,  2.0f},
};
} // namespace

const TransientVoicing& transientVoicing (int index) noexcept
{
    return voicings[std::clamp (index, 0, 2)];
}
} // namespace halvek::fx
