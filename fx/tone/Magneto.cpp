// The magneto's parameter take-up and smoothing, circuit rebuilds, simulation and meters.
#include "fx/tone/Magneto.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/kinds/InsertKindTable.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace halvek::fx
{
namespace
{
constexpr std::array<std::int32_t, 3> factors{2, 4, 8};
constexpr std::array<float, 3> tolerances{0.003f, 0.001f, 0.0001f}; // V of port voltage step
constexpr float silentMeter = -120.0f;

// A choice cell (finite) rounded to the nearest index in 0..last; clamped first, so a huge value
// never reaches the rounding.
std::int32_t choice (float value, std::int32_t last) noexcept
{
    return (std::int32_t)std::lround (std::clamp (value, 0.0f, (float)last));
}
} // namespace

// The ranges must be filled before decode runs at the end, since decode clamps with them. Table
// entries are matched to Param by position, so both must keep the same order.
Magneto::Magneto()
{
    for (const auto& kind : insertKindTable())
        if (kind.key == std::string_view ("magneto"))
            for (std::size_t i = 0; i < kind.params.size() && i < (std::size_t)paramCount; ++i)
            {
                lowest[i] = kind.params[i].minValue;
                highest[i] = kind.params[i].maxValue;
                defaults[i] = kind.params[i].defaultValue;
            }
    meters[removed].store (silentMeter, std::memory_order_relaxed);
    for (std::size_t m = 1; m < meters.size(); ++m)
        meters[m].store (0.0f, std::memory_order_relaxed);
    target = applied = rampStart = decode();
}

void Magneto::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

float Magneto::meterValue (std::int32_t index) const
{
    return index >= 0 && index < meterCount ? meters[(std::size_t)index].load (std::memory_order_relaxed)
                                            : 0.0f;
}

MagnetoSettings Magneto::decode() const noexcept
{
    // Continuous values are held to their catalogue ranges (non-finite: the default), so the
    // geometric glide never takes the logarithm of 0 or of a negative value.
    const auto value = [this] (std::int32_t i)
    {
        const float v = params[(std::size_t)i];
        return (double)(std::isfinite (v) ? std::clamp (v, lowest[(std::size_t)i], highest[(std::size_t)i])
                                          : defaults[(std::size_t)i]);
    };
    // A non-finite cell is replaced before choice sees it, because clamping lets NaN through to
    // the rounding.
    const auto pick = [this] (std::int32_t i, std::int32_t last)
    {
        const float v = params[(std::size_t)i];
        return choice (std::isfinite (v) ? v : defaults[(std::size_t)i], last);
    };
    MagnetoSettings s;
    s.drive = value (drive);
    s.character = pick (character, 4);
    s.lowCut = pick (lowcut, 2);
    s.source = value (source);
    for (std::size_t b = 0; b < 3; ++b)
    {
        // Each band owns four consecutive parameters in the order mode, frequency, amount, Q. Band
        // 1 starts at 4 + 4 = 8, which is midMode, so the enum's layout must keep this stride.
        const auto first = (std::int32_t) (lowMode + 4 * (std::int32_t)b);
        s.mode[b] = pick (first, 2);
        s.freq[b] = value (first + 1);
        s.amount[b] = value (first + 2);
        s.q[b] = value (first + 3);
    }
    s.overallMode = pick (overallMode, 3);
    s.overallAmount = value (overallAmount);
    s.output = value (output);
    // A NaN cell compares false and reads as off.
    const auto on = [this] (std::int32_t i) { return params[(std::size_t)i] >= 0.5f; };
    s.autoMatch = on (autoMatch);
    s.delta = on (delta);
    s.quality = pick (quality, 2);
    return s;
}

void Magneto::prepare (double sampleRate, std::int32_t)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    target = applied = rampStart = decode();
    reset();
}

// Jumps to the target and drops any glide. It needs rate and target, which prepare sets before
// calling it.
void Magneto::reset() noexcept
{
    // The per-sample share of a 30 ms exponential: at 48 kHz the time constant is 1440 samples and
    // the share about 0.00069.
    coefficient = 1.0 - std::exp (-1.0 / (rate * 0.03));
    applied = target;
    appliedValid = false;
    glideLength = glideProgress = 0;
    // Negative marks that no block has run, so the first block starts on its own gains instead of
    // gliding to them.
    lastInGain = lastOutGain = -1.0;
    applyQuality (target.quality);
    dry.clear();
}

// Sets the oversampling factor and solver tolerance, then rebuilds both circuits, whose models
// depend on the oversampled period. The memory of the old rate is cleared first.
void Magneto::applyQuality (std::int32_t q) noexcept
{
    qualityInUse = std::clamp (q, 0, 2);
    const std::int32_t f = factors[(std::size_t)qualityInUse];
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        oversamplers[ch].setFactor (f, CascadeOversampler::padFor (f));
        oversamplers[ch].clear();
        full[ch].clear();
        reference[ch].clear();
        full[ch].setTolerance (tolerances[(std::size_t)qualityInUse]);
        reference[ch].setTolerance (tolerances[(std::size_t)qualityInUse]);
    }
    rebuild (true);
}

// Builds the circuit models from `applied`. The netlist and model members are shared work space,
// so the full runtimes must be loaded before the reference is built over them. If a build fails,
// its runtimes keep the model they had.
void Magneto::rebuild (bool force) noexcept
{
    const double period = 1.0 / (rate * factors[(std::size_t)qualityInUse]);
    magneto::fillFull (netlist, applied);
    if (buildDkModel (netlist, period, model))
    {
        for (auto& runtime : full)
            runtime.load (model);
        makeup = magneto::eqMakeup (applied); // belongs to the model in force
    }
    weights = magneto::activityWeights (applied);
    // The reference is built from the source resistance and the low cut, so moving a band knob
    // costs one build instead of two.
    if (!force && applied.source == referenceSource && applied.lowCut == referenceLowCut)
        return;
    magneto::fillReference (netlist, applied);
    if (buildDkModel (netlist, period, model))
    {
        for (auto& runtime : reference)
            runtime.load (model);
        // Auto Match brings the clean path to unity at 1 kHz: a reference gain of 0.5 there gives
        // a factor of 2. A zero or non-finite gain keeps the previous factor.
        const double gain = std::abs (frequencyResponse (model, 1000.0, period));
        if (std::isfinite (gain) && gain > 0.0)
            matchFactor = 1.0 / gain;
    }
    referenceSource = applied.source;
    referenceLowCut = applied.lowCut;
}

void Magneto::takeUpParameters() noexcept
{
    if (!params.takeChanges (*this))
        return;
    target = decode();
    if (rampMode == 2)
    {
        // The glide starts from the values in force, which may lie midway through an earlier one,
        // so a new request continues without a jump.
        rampStart = applied;
        glideProgress = 0;
        glideLength = std::max (Module::rampLength, 1);
    }
    else if (rampMode == 1)
        appliedValid = false;
    else
        glideLength = glideProgress = 0;
}

// Moves `applied` once per block and rebuilds only what the move requires. Circuit values
// therefore step at block edges, while process ramps the drive and output gains per sample.
void Magneto::smooth (std::int32_t frames) noexcept
{
    const bool ramping = glideLength > 0;
    double b;
    if (ramping)
    {
        glideProgress += frames;
        // The position is measured from rampStart and not from the last block. A 1000-sample ramp
        // in blocks of 256 gives 0.256, 0.512, 0.768 and then 1.
        b = std::min (1.0, (double)glideProgress / glideLength);
        if (glideProgress >= glideLength)
            glideLength = glideProgress = 0;
    }
    else
        b = 1.0 - std::pow (1.0 - coefficient, (double)frames);

    if (!appliedValid)
    {
        applied = target;
        appliedValid = true;
        rebuild (true);
        return;
    }
    const MagnetoSettings next = MagnetoSettings::interpolate (ramping ? rampStart : applied, target, b);
    // A changed switch cannot be met halfway, so both circuits are rebuilt at once.
    if (next.discreteDiffers (applied))
    {
        applied = next;
        rebuild (true);
        return;
    }
    const bool changed = next.circuitDiffers (applied);
    applied = next;
    if (changed)
        rebuild (false);
}

void Magneto::processBypassed (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    zeroUnsafeSamples (channels, 2, frames);
    dry.run (channels, frames, latency, true);
}

void Magneto::process (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    zeroUnsafeSamples (channels, 2, frames);
    // The dry input is kept at the latency, so a following bypassed block continues the timeline.
    dry.run (channels, frames, latency, false);

    takeUpParameters();
    // The factor cannot glide, so quality is taken from the target directly. This comes before
    // smooth, so that any rebuild there already uses the new period.
    if (target.quality != qualityInUse)
        applyQuality (target.quality);
    smooth (frames);

    const double inGain = std::pow (10.0, applied.drive / 20.0);
    double outGain = std::pow (10.0, applied.output / 20.0);
    if (applied.autoMatch)
        outGain *= matchFactor / inGain;
    const std::int32_t f = factors[(std::size_t)qualityInUse];
    const bool listenToDelta = applied.delta;
    if (rampMode == 1 || lastInGain < 0.0)
        lastInGain = inGain, lastOutGain = outGain;
    const double perSample = frames > 0 ? 1.0 / frames : 0.0;
    // The ramps reach the new gains on the last frame. lastInGain and lastOutGain stay fixed until
    // both channels are done, so left and right get the same ramp.
    const double inStep = (inGain - lastInGain) * perSample, outStep = (outGain - lastOutGain) * perSample;

    double referenceEnergy = 0.0, removedEnergy = 0.0;
    std::array<double, 4> portEnergy{};
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        auto& os = oversamplers[ch];
        auto& circuit = full[ch];
        auto& clean = reference[ch];
        // portEnergy and weights hold four entries, so the circuit must not report more than four
        // ports.
        const int ports = circuit.ports();
        for (std::int32_t n = 0; n < frames; ++n)
        {
            double raised[CascadeOversampler::maxFactor];
            os.up (x[n] * (lastInGain + inStep * (n + 1)), raised);
            for (std::int32_t k = 0; k < f; ++k)
            {
                const float u = (float)raised[k];
                // Both circuits take the same input sample, so r - y is exactly what the branches
                // change. Energies add up over both channels, and the meters show the pair
                // together.
                const double y = circuit.step (u) * makeup;
                const double r = clean.step (u);
                referenceEnergy += r * r;
                removedEnergy += (r - y) * (r - y);
                for (int p = 0; p < ports; ++p)
                {
                    const double current = circuit.portCurrent (p) * weights[(std::size_t)p];
                    portEnergy[(std::size_t)p] += current * current;
                }
                raised[k] = listenToDelta ? r - y : y;
            }
            x[n] = (float)(os.down (raised) * (lastOutGain + outStep * (n + 1)));
        }
    }
    lastInGain = inGain;
    lastOutGain = outGain;

    // An energy ratio in dB: a difference with a hundredth of the reference energy reads -20. The
    // small constants avoid a division by zero and the logarithm of zero.
    const double removedDb = 10.0 * std::log10 ((removedEnergy + 1e-20) / (referenceEnergy + 1e-20));
    double total = 0.0;
    for (double e : portEnergy)
        total += e;
    meters[removed].store (std::isfinite (removedDb) ? (float)removedDb : 0.0f, std::memory_order_relaxed);
    for (std::size_t p = 0; p < 4; ++p)
    {
        const double share = total > 0.0 ? portEnergy[p] / total : 0.0;
        // Splits the removed level by each port's share of the weighted energy: a quarter share at
        // -20 dB reads about -26. Tiny shares go to the silent value, which keeps 0 out of the
        // logarithm.
        const double activity = share > 1e-6 ? 10.0 * std::log10 (share) + removedDb : silentMeter;
        meters[p + 1].store (std::isfinite (activity) ? (float)activity : silentMeter,
                             std::memory_order_relaxed);
    }
    clearNonFiniteState();
    zeroUnsafeSamples (channels, 2, frames);
}

void Magneto::clearNonFiniteState() noexcept
{
    // Both circuits of a channel are cleared together because their outputs are subtracted sample
    // by sample; restarting one alone would show up as a false difference. The other channel runs
    // on undisturbed.
    for (std::size_t ch = 0; ch < 2; ++ch)
        if (!full[ch].finite() || !reference[ch].finite())
        {
            full[ch].clear();
            reference[ch].clear();
            oversamplers[ch].clear();
        }
}
} // namespace halvek::fx
