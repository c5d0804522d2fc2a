// The matched section: designs per channel when the smoothed triple moved, transposed direct
// form II in double.
#include "fx/tone/MatchedSection.h"

#include "fx/tone/RateMatch.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr std::int32_t subBlock = 16;
}

void MatchedSection::prepare (double sampleRate) noexcept
{
    values.prepare (sampleRate);
    zeroStates();
}

void MatchedSection::setOffsets (float frequencyLeft, float frequencyRight, float gainLeft,
                                 float gainRight) noexcept
{
    values.frequencyOffset = {frequencyLeft, frequencyRight};
    values.gainOffset = {gainLeft, gainRight};
    values.invalidate();
}

void MatchedSection::setTargets (std::int32_t type, float frequencyHz, float gainDb, float q,
                                 std::int32_t mode, std::int32_t count) noexcept
{
    if (type != kind)
        values.invalidate();
    kind = type;
    // At another rate than 48 kHz the section is given what answers as it does at 48 kHz.
    const auto s = settingsAnsweringAs48k (type, {std::clamp (frequencyHz, 10.0f, 100000.0f), gainDb, q},
                                           values.sampleRate);
    values.setTargets ((float)s.frequencyHz, (float)s.gainDb, (float)s.q, mode, count);
}

void MatchedSection::reset() noexcept
{
    zeroStates();
}

void MatchedSection::zeroStates() noexcept
{
    states = {};
}

MatchedCoefficients MatchedSection::design (std::int32_t type, double fc, double g, double q,
                                            double sampleRate) noexcept
{
    if (type == lowPass)
        return designMatched (fc, q, fc, q, 1.0, sampleRate, true);
    const double b = std::pow (10.0, std::abs (g) / 40.0), root = std::sqrt (b);
    MatchedCoefficients c;
    switch (type)
    {
    case lowShelf:
        c = designMatched (fc * root, q, fc / root, q, 1.0, sampleRate, false);
        break;
    case highShelf:
        c = designMatched (fc / root, q, fc * root, q, b * b, sampleRate, false);
        break;
    default:
        c = designMatched (fc, q / b, fc, q * b, 1.0, sampleRate, false);
        break;
    }
    if (g < 0.0)
    {
        // The boost's inverse: zeros and poles trade places.
        const double b0 = c[0];
        c = {1.0 / b0, c[3] / b0, c[4] / b0, c[1] / b0, c[2] / b0};
    }
    return c;
}

void MatchedSection::process (float* left, float* right, std::int32_t frames) noexcept
{
    values.fresh = false;
    ran = values.gainDb.target != 0.0f || values.gainRamping();
    if (!ran)
    {
        zeroStates();
        values.invalidate();
        return;
    }
    float* channels[2] = {left, right};
    for (std::int32_t start = 0; start < frames; start += subBlock)
    {
        const std::int32_t n = std::min (subBlock, frames - start);
        if (values.advance (n))
            for (int c = 0; c < 2; ++c)
            {
                coeffs[(std::size_t)c] = design (kind, values.frequencyOf (c), values.gainOf (c),
                                                 values.q.current, values.sampleRate);
                valid[(std::size_t)c] = true;
            }
        for (std::size_t c = 0; c < 2; ++c)
        {
            if (!valid[c])
                continue;
            const auto& k = coeffs[c];
            double s1 = states[c][0], s2 = states[c][1];
            float* x = channels[c] + start;
            for (std::int32_t i = 0; i < n; ++i)
            {
                const double in = x[i];
                const double y = k[0] * in + s1;
                s1 = k[1] * in - k[3] * y + s2;
                s2 = k[2] * in - k[4] * y;
                x[i] = (float)y;
            }
            states[c] = {s1, s2};
        }
    }
}
} // namespace halvek::fx
