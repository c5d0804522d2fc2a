// The state-variable section: coefficients made per sub-block while gliding, float filtering.
#include "fx/tone/BandSection.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Coefficients are remade at most once per run of this length: a block of 40 frames is filtered in
// runs of 16, 16 and 8.
constexpr std::int32_t subBlock = 16;

// Decaying filter states would otherwise sink into denormal floats, which many processors handle
// slowly.
void flushTiny (float& v) noexcept
{
    if (std::fabs (v) < 1e-20f)
        v = 0.0f;
}
} // namespace

void BandSection::prepare (double sampleRate) noexcept
{
    values.prepare (sampleRate);
    zeroStates();
}

void BandSection::setOffsets (float frequencyLeft, float frequencyRight, float gainLeft,
                              float gainRight) noexcept
{
    values.frequencyOffset = {frequencyLeft, frequencyRight};
    values.gainOffset = {gainLeft, gainRight};
    // The offsets reach the filter only when process() makes coefficients, and that waits for
    // values.advance() to return true, so a change has to be flagged here.
    values.invalidate();
}

void BandSection::setTargets (std::int32_t type, float frequencyHz, float gainDb, float q, bool isActive,
                              std::int32_t mode, std::int32_t count) noexcept
{
    kind = type;
    active = isActive;
    values.invalidate();
    // design() takes tan (pi * f / rate), which runs off to infinity at half the rate; the cap is
    // 23520 Hz at 48 kHz.
    const float top = (float)(0.49 * values.sampleRate);
    values.setTargets (std::clamp (frequencyHz, 10.0f, top), gainDb, q, mode, count);
}

void BandSection::reset() noexcept
{
    zeroStates();
}

void BandSection::zeroStates() noexcept
{
    states = {};
}

BandSection::Coefficients BandSection::design (std::int32_t type, double frequencyHz, double gainDb, double q,
                                               double sampleRate) noexcept
{
    // The square root of the linear gain: +12 dB gives a = 1.995 and a * a = 3.98, the full gain
    // used in the mixes below.
    const double a = std::pow (10.0, gainDb / 40.0);
    double g = std::tan (pi * frequencyHz / sampleRate);
    double k = 1.0 / q, m0 = 0, m1 = 0, m2 = 0;
    switch (type)
    {
    case bell:
        // At the centre bp equals in / k, so the output is a * a times the input. Having a in k
        // makes a cut the exact inverse of the same boost.
        k = 1.0 / (q * a);
        m0 = 1;
        m1 = k * (a * a - 1);
        m2 = 0;
        break;
    case lowShelf:
        // Shifts the corner so that frequencyHz sits at half the shelf's dB gain. At DC lp equals
        // the input, so the gain there is m0 + m2 = a * a.
        g /= std::sqrt (a);
        m0 = 1;
        m1 = k * (a - 1);
        m2 = a * a - 1;
        break;
    case highShelf:
        g *= std::sqrt (a);
        m0 = a * a;
        m1 = k * a * (1 - a);
        m2 = 1 - a * a;
        break;
    case highPass:
    case highPassSteep:
        m0 = 1;
        m1 = -k;
        m2 = -1;
        break;
    case lowPass:
        m0 = 0;
        m1 = 0;
        m2 = 1;
        break;
    default:
        k = 0;
        break;
    }
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    Coefficients c;
    c.a1 = (float)a1;
    c.a2 = (float)a2;
    c.a3 = (float)(g * a2);
    c.m0 = (float)m0;
    c.m1 = (float)m1;
    c.m2 = (float)m2;
    c.gp = (float)(g / (1.0 + g));
    return c;
}

void BandSection::process (float* left, float* right, std::int32_t frames) noexcept
{
    values.fresh = false;
    const bool passType = kind >= highPass && kind <= highPassSteep;
    // A pass filter just switched off runs on until its frequency glide ends, and a band sent to 0
    // dB until its gain ramp ends, so neither stops in mid-glide. The range test above relies on
    // the order of Type.
    const bool needed = passType ? (active || values.frequencyRamping())
                                 : (values.gainDb.target != 0.0f || values.gainRamping());
    ran = needed;
    if (!needed)
    {
        // Starting again from old states would ring with sound from before the pause.
        zeroStates();
        return;
    }
    for (std::int32_t start = 0; start < frames; start += subBlock)
    {
        const std::int32_t n = std::min (subBlock, frames - start);
        if (values.advance (n))
        {
            const double rate = values.sampleRate;
            const double q = values.q.current;
            coeffs[0] = design (kind, values.frequencyOf (0), values.gainOf (0), q, rate);
            // Without offsets both channels have equal values, so one design serves both.
            const bool ownRight = values.frequencyOffset[0] != 0.0f || values.frequencyOffset[1] != 0.0f ||
                                  values.gainOffset[0] != 0.0f || values.gainOffset[1] != 0.0f;
            coeffs[1] =
                ownRight ? design (kind, values.frequencyOf (1), values.gainOf (1), q, rate) : coeffs[0];
        }
        processRun (left + start, right + start, n);
        for (auto& s : states)
        {
            flushTiny (s.z1);
            flushTiny (s.z2);
            flushTiny (s.s);
        }
    }
}

void BandSection::processRun (float* left, float* right, std::int32_t frames) noexcept
{
    const bool onePole = kind == highPassSteep;
    float* channels[2] = {left, right};
    for (std::size_t c = 0; c < 2; ++c)
    {
        const Coefficients k = coeffs[c];
        State st = states[c];
        float* x = channels[c];
        for (std::int32_t i = 0; i < frames; ++i)
        {
            const float in = x[i];
            const float t = in - st.z2;
            const float bp = k.a1 * st.z1 + k.a2 * t;
            const float lp = st.z2 + k.a2 * st.z1 + k.a3 * t;
            st.z1 = 2.0f * bp - st.z1;
            st.z2 = 2.0f * lp - st.z2;
            float y = k.m0 * in + k.m1 * bp + k.m2 * lp;
            if (onePole)
            {
                // A trapezoidal one-pole low-pass, subtracted from y to leave its high-pass. It
                // adds 6 dB per octave to the section's 12; y must use st.s before the update.
                const float g = (y - st.s) * k.gp;
                y = y - (st.s + g);
                st.s = st.s + 2.0f * g;
            }
            x[i] = y;
        }
        states[c] = st;
    }
}
} // namespace halvek::fx
