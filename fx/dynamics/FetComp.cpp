// Parameter mapping of the FET compressor's two voicings and its block processing.
#include "fx/dynamics/FetComp.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double makeUp = 1.2632599354794978;         // +2.03 dB
constexpr double highPassRadians = 62.20353454107784; // 9.9 Hz
constexpr double lowPassRadians = 219911.4857512853;  // 35 kHz
// In Param order. With voicing 0 the first two map to 10 - 7.4 = 2.6 and -10 + 8.4 = -1.6, the
// values the circuit is constructed with, so both sets have to change together.
constexpr float defaults[FetComp::paramCount] = {10.0f, -10.0f, 4.0f, 7.0f, 0.0f, 1.0f, 0.0f, 0.0f};
} // namespace

FetComp::FetComp()
{
    for (int i = 0; i < paramCount; ++i)
        params.store (i, defaults[i]);
    mapParameters();
    params.markDirty();
}

void FetComp::setParam (int index, float value) noexcept
{
    if (index < 0 || index >= paramCount)
        return;
    // The filter flag and mix derived here are published before the flag is raised.
    params.store (index, value);
    mapParameters();
    params.markDirty();
}

// Reconverts all eight values on any change, because one circuit value can depend on several user
// values: in voicing 1 the input level and the ratio choice also move the attack.
void FetComp::mapParameters() noexcept
{
    float p[paramCount];
    for (int i = 0; i < paramCount; ++i)
        p[i] = param (i);
    const bool softwareVoicing = nearestInteger (p[voicing]) == 1;
    circuit.setParam (FetCompCircuit::harmonics, p[harmonics]);
    if (!softwareVoicing)
    {
        circuit.setParam (FetCompCircuit::input, p[input] - 7.4f);
        circuit.setParam (FetCompCircuit::output, p[output] + 8.4f);
        circuit.setParam (FetCompCircuit::attack, p[attack]);
        circuit.setParam (FetCompCircuit::release, p[release]);
        circuit.setParam (FetCompCircuit::ratio, p[ratio]);
        circuit.setParam (FetCompCircuit::mix, p[mix]);
    }
    else
    {
        // Indexed by ratio choice: input offset, attack offset and the circuit's ratio index.
        // Choice 0 runs index 1, and choices 3 and 4 share the last row, so this voicing never
        // selects the circuit's "All".
        static constexpr double tableA[4] = {0.0, 0.141846, -0.592762, 0.0907974};
        static constexpr double tableB[4] = {0.0, 0.464539, 0.52319, -0.0226994};
        static constexpr float tableC[4] = {1.0f, 2.0f, 3.0f, 3.0f};
        // Reverses the knob: 1 at position 1 or below, 0.5 at 4, 0 at 7 or above.
        const double a = p[attack] < 1.0f ? 1.0 : 1.0 - (std::min (7.0, (double)p[attack]) - 1.0) / 6.0;
        const double r = p[release] < 1.0f ? 1.0 : 1.0 - (std::min (7.0, (double)p[release]) - 1.0) / 6.0;
        const int i = std::min (3, choiceIndex (std::clamp (p[ratio], 0.0f, 4.0f), 5));
        const double in = p[input];
        circuit.setParam (FetCompCircuit::input,
                          (float)(-0.0273196 * (in - 16.0) + in - 2.38991 + tableA[i]));
        circuit.setParam (FetCompCircuit::output, (float)(p[output] + 21.698));
        // The logarithm's argument stays within 0.1..50, so it is finite. At input 16 and ratio
        // choice 0, position 6.5 gives about 3.79, while position 4 already falls to the lower
        // clamp.
        circuit.setParam (FetCompCircuit::attack,
                          (float)std::clamp (0.545903 * (in - 16.0) - 4.3637 * std::log (49.9 * a + 0.1) +
                                                 10.1103 + tableB[i],
                                             1.0, 7.0));
        // Position 4 takes the logarithm of 625 and gives about 2.61; both ends of the knob run
        // into the clamp.
        circuit.setParam (FetCompCircuit::release,
                          (float)std::clamp (-2.91425 * std::log (1150.0 * r + 50.0) + 21.3666, 1.0, 7.0));
        circuit.setParam (FetCompCircuit::ratio, tableC[i]);
        // The circuit stays fully wet here, because outputFilter adds the dry share after the
        // make-up gain and the filters.
        circuit.setParam (FetCompCircuit::mix, 1.0f);
        pendingOutMix.store (std::clamp (p[mix], 0.0f, 1.0f), std::memory_order_relaxed);
    }
    pendingOutFilterOn.store (softwareVoicing, std::memory_order_relaxed);
}

void FetComp::prepare (double rate, int maximumBlock, int channels)
{
    circuitJumpNext = true;
    circuit.prepare (rate, maximumBlock, channels);
    // At least 1, since process steps through a block by this size and reads 0 as not yet
    // prepared.
    maxBlock = std::max (1, maximumBlock);
    dryLeft.assign ((std::size_t)maxBlock, 0.0f);
    dryRight.assign ((std::size_t)maxBlock, 0.0f);

    // Bilinear transforms (constant 2 x rate, no prewarping) of s / (s + w1) and w2 / (s + w2).
    const double k = 2.0 * rate;
    hpB0 = k / (k + highPassRadians);
    hpB1 = -hpB0;
    hpA1 = (highPassRadians - k) / (k + highPassRadians);
    // Without prewarping the corner lands lower than its nominal value: at 48 kHz it is near 17.7
    // kHz.
    lpB0 = lowPassRadians / (k + lowPassRadians);
    lpB1 = lpB0;
    lpA1 = (lowPassRadians - k) / (k + lowPassRadians);
    filterState = {};
}

void FetComp::reset() noexcept
{
    circuitJumpNext = true;
    circuit.reset();
    filterState = {};
}

void FetComp::outputFilter (float* samples, const float* dry, std::array<double, 4>& st,
                            int frames) const noexcept
{
    for (int i = 0; i < frames; ++i)
    {
        const double x = samples[i] * makeUp;
        const double h = hpB0 * x + hpB1 * st[0] - hpA1 * st[1];
        // st[1] serves as the high-pass's last output and the low-pass's last input, so it may be
        // overwritten only after both lines have read it.
        const double l = lpB0 * h + lpB1 * st[1] - lpA1 * st[3];
        st[0] = x;
        st[1] = h;
        st[2] = h;
        st[3] = l;
        // The dry share carries neither the make-up gain nor the filters.
        samples[i] = (float)(l * outMix + dry[i] * (1.0 - outMix));
    }
}

void FetComp::process (float* const* channels, int numChannels, int numFrames) noexcept
{
    if (numChannels <= 0 || numFrames <= 0)
        return;
    const int used = std::min (numChannels, 2);
    zeroUnsafeSamples (channels, used, numFrames);
    float* left = channels[0];
    float* right = used > 1 ? channels[1] : nullptr;

    // Freeze is tested first, so takeDirty is not called and a change stays pending until the
    // freeze ends.
    if (!control.freeze && (params.takeDirty() || control.rampMode != 0))
    {
        outFilterOn = pendingOutFilterOn.load (std::memory_order_relaxed);
        outMix = pendingOutMix.load (std::memory_order_relaxed);
    }

    // The circuit runs as the host runs a module: our block context, a jump while its flag is set.
    circuit.control = control;
    // Only the circuit's copy is altered; the host's context in control keeps its own ramp mode.
    if (circuitJumpNext)
        circuit.control.rampMode = 1;
    circuit.beginBlock (numFrames);
    // Blocks longer than the prepared maximum go in pieces, so every sample is filtered.
    const int piece = maxBlock > 0 ? maxBlock : numFrames;
    const bool filtered = outFilterOn && maxBlock > 0;
    // With a maximum of 512, a block of 1000 frames runs as 512 and 488, inside one beginBlock and
    // endBlock pair.
    for (int start = 0; start < numFrames; start += piece)
    {
        const int n = std::min (piece, numFrames - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;
        if (filtered)
        {
            // The circuit overwrites its input, so the dry signal has to be saved first.
            std::copy (l, l + n, dryLeft.begin());
            if (r != nullptr)
                std::copy (r, r + n, dryRight.begin());
        }
        circuit.processPiece (l, r, n);
        if (filtered)
        {
            outputFilter (l, dryLeft.data(), filterState[0], n);
            if (r != nullptr)
                outputFilter (r, dryRight.data(), filterState[1], n);
        }
    }
    circuit.endBlock();
    // A frozen block does not use up the jump; it waits for the first block that is not frozen.
    if (!circuit.control.freeze)
        circuitJumpNext = false;
}
} // namespace halvek::fx
