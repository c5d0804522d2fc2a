// The tape's two voicings, its settings, calibration and bypass delay.
#include "fx/tone/Tape.h"

#include "fx/dsp/Biquad.h"
#include "fx/dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Saturates a stereo block in place along one of two paths and feeds a dry delay that supplies the
// output in bypass. The published latency doubles as the choice of path: setParam stores it, and
// process reads it once per block, taking 0 as the table path and anything else as the hysteresis
// path. prepare calibrates the stage, builds the table and clears signal memory; updateSettings
// then derives gains and filters at the start of a block that needs them.
constexpr double twoPi = 6.28318530717958647692;

// Clamps that send NaN to the low end, so no table index or gain is ever built from a NaN.
float clampTo (float v, float low, float high) noexcept
{
    return v > low ? std::min (v, high) : low;
}

// A choice cell decoded: the voicing is "Kontakt" when its value rounds to 1.
bool isKontakt (float value) noexcept
{
    // 0.5 rounds up to 1 and so already selects "Kontakt"; infinity is refused before the clamp
    // could turn it into 1.
    return std::isfinite (value) && std::lround (clampTo (value, 0.0f, 1.0f)) == 1;
}

bool finite (double v) noexcept
{
    return std::isfinite (v);
}
} // namespace

// Allocated once here, so that buildTable, which updateSettings can call on the audio thread, only
// overwrites entries.
Tape::Tape() : table (std::make_unique<float[]> (tableSize)) {}

Tape::VoicingConstants Tape::voicingConstants() const noexcept
{
    // k0 scales the curve's input, k1 is its exponent, k2 to k5 are the high-passes' frequencies
    // and Qs, k8 is an output gain in dB, and k9 to k11 are the tone shelf's frequency, Q and gain
    // factor. k12 to k16 set low-pass and shelf for a rolloff of 12000 Hz, k17 to k21 for 16000
    // Hz; k6 and k7 are the low-pass at 20000 Hz.
    return {3.534f, 2.053f,   28.22f, 0.634f,   8.87f,   1.306f, 21946.0f, 0.466f, 0.864f,   1548.0f, 0.492f,
            0.964f, 20181.0f, 0.435f, 12498.0f, -13.29f, 0.702f, 21001.0f, 0.388f, 13765.0f, -3.27f,  0.731f};
}

std::int32_t Tape::latencySamples() const noexcept
{
    return latency.load (std::memory_order_acquire);
}

void Tape::setParam (std::int32_t index, float value)
{
    if (index == voicing)
    {
        // The latency is published before the changed flag, so a block that sees the new voicing
        // value also sees its latency; the epoch tells the insert host the chain must move.
        const bool kontakt = isKontakt (std::isfinite (value) ? value : 0.0f);
        const std::int32_t next = kontakt ? 0 : hysteresisLatency;
        const std::int32_t previous = latency.exchange (next, std::memory_order_acq_rel);
        params.set (index, value);
        if (previous != next)
            latencyEpoch.fetch_add (1, std::memory_order_acq_rel);
        return;
    }
    params.set (index, value);
}

void Tape::prepare (double sampleRate, std::int32_t)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    for (auto& stage : stages)
        stage.prepare (rate);
    for (auto& o : oversamplers)
        o.reset();
    // Measures a copy of stages[0], so the stages must already be prepared for the new rate.
    computeCalibration();
    constants = voicingConstants();
    if (constants[1] != builtExponent || tableRange != builtRange)
        buildTable (constants[1]);
    reset();
    // Gains and filters depend on the rate and the calibration, so the next processed block must
    // recompute them.
    settingsValid = false;
    params.markChanged();
}

void Tape::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
    for (auto& o : oversamplers)
        o.reset();
    for (Section* s : {&toneShelf, &hfShelf, &highPass1, &highPass2, &lowPass})
        s->clear();
    dry.clear();
}

void Tape::computeCalibration() noexcept
{
    Oversampler4x oversampler;
    HysteresisStage stage = stages[0];
    stage.reset();
    double largestOut = 0.0, largestIn = 0.0;
    // At 48000 Hz this is 200 ms of a 1 kHz sine; peaks count only from sample 4801, leaving the
    // first half for settling.
    for (int m = 0; m < 9600; ++m)
    {
        const double x = 0.01 * std::sin (twoPi * 1000.0 * m / rate);
        auto up = oversampler.up (x);
        for (auto& v : up)
            v = stage.tick (v);
        const double y = oversampler.down (up);
        if (m >= 4801)
        {
            largestOut = std::max (largestOut, std::abs (y));
            largestIn = std::max (largestIn, std::abs (x));
        }
    }
    // std::max keeps its first argument against NaN, so a silent or NaN output leaves 0 here; a
    // gain of 1 then spares updateSettings a division by zero.
    calibration = largestOut > 0.0 && largestIn > 0.0 ? largestOut / largestIn : 1.0;
}

void Tape::buildTable (float exponent) noexcept
{
    const double g = exponent;
    for (int m = 0; m < tableSize; ++m)
    {
        // x is m / 1024, the inverse of indexScale. Small inputs pass almost unchanged and large
        // ones approach 1; with exponent 2.053, entry 1024 (x = 1) is about 0.876.
        const double x = (double)m * tableRange / 4096.0;
        table[(std::size_t)m] = (float)std::pow (std::tanh (std::pow (x, g)), 1.0 / g);
    }
    builtExponent = exponent;
    builtRange = tableRange;
}

void Tape::updateSettings (bool kontakt) noexcept
{
    const float driveDb = clampTo (params[drive], 0.0f, 48.0f);
    const float toneAmount = clampTo (params[tone], 0.0f, 1.0f);
    const double trimDb = std::isfinite (params[trim]) ? (double)params[trim] : 0.0;
    const double d = std::pow (10.0, driveDb / 20.0);
    driveGain = (float)d;
    // Keeps the corners below Nyquist: at 44100 Hz the limit is 19845 Hz, which caps a low-pass
    // asked for at 20181 Hz.
    const double limit = 0.45 * rate;
    const auto design = [&] (Section& s, std::int32_t type, double hz, double gainDb, double q, bool enabled)
    {
        s.c = designBiquad ({type, (float)std::min (hz, limit), (float)gainDb, (float)q}, rate);
        s.enabled = enabled;
    };

    if (kontakt)
    {
        constants = voicingConstants();
        const auto& k = constants;
        if (k[1] != builtExponent || tableRange != builtRange)
            buildTable (k[1]);
        // Dividing by d takes the drive back out for quiet signals, leaving k8, the trim and the
        // cubed term, which grows from 1 without drive to about 1.2 at 48 dB.
        outputGain = (float)(std::pow (1.0 + (driveDb / 48.0) * 1000000.0 / 15874000.0, 3.0) *
                             std::pow (10.0, ((double)k[8] + trimDb) / 20.0) / d);
        // With k11 at 0.964, tone 0 lifts the lows by 2.892 dB and tone 1 cuts them by as much;
        // 0.5 gives exactly 0 and disables the section.
        const double toneGain = (3.0 - 6.0 * toneAmount) * k[11];
        design (toneShelf, lowShelf, k[9], toneGain, k[10], toneGain != 0.0);

        const float hz = params[rolloff];
        // o spans two segments: 0 at 12000 Hz and below, 1 at 16000 Hz, 2 at 20000 Hz and above.
        const double o = hz >= 12000.0f ? (std::min (hz, 20000.0f) - 12000.0) / 4000.0 : 0.0; // NaN reads 0
        double shelfHz, shelfDb, shelfQ, lowHz, lowQ;
        if (o < 1.0)
        {
            // For example, 14000 Hz gives o = 0.5: a shelf of -8.28 dB at 13131.5 Hz and a
            // low-pass at 20591 Hz.
            shelfHz = k[14] + (k[19] - k[14]) * o;
            shelfDb = k[15] + (k[20] - k[15]) * o;
            shelfQ = k[16] + (k[21] - k[16]) * o;
            lowHz = k[12] + (k[17] - k[12]) * o;
            lowQ = k[13] + (k[18] - k[13]) * o;
        }
        else
        {
            shelfHz = k[19];
            // Both branches agree at o = 1. From there the shelf fades, to -1.635 dB at 18000 Hz
            // and to 0 at 20000 Hz, where it is disabled.
            shelfDb = k[20] * (2.0 - o);
            shelfQ = k[21];
            lowHz = k[17] + (k[6] - k[17]) * (o - 1.0);
            lowQ = k[18] + (k[7] - k[18]) * (o - 1.0);
        }
        design (hfShelf, highShelf, shelfHz, shelfDb, shelfQ, shelfDb != 0.0);
        design (highPass1, highPass, k[2], 0.0, k[3], true);
        design (highPass2, highPass, k[4], 0.0, k[5], true);
        design (lowPass, BiquadType::lowPass, lowHz, 0.0, lowQ, true);
    }
    else
    {
        // The drive is only partly taken back: where the stage has its calibrated gain, 48 dB of
        // drive comes out 30 dB louder and 24 dB comes out 15 dB louder.
        outputGain = (float)(std::pow (10.0, trimDb / 20.0) *
                             std::pow (10.0, (30.0 * driveDb / 48.0) / 20.0) / (d * calibration));
        const double toneGain = (1.0 - toneAmount) * -6.0;
        design (toneShelf, highShelf, std::min (limit, 4000.0), toneGain, 0.707, toneGain != 0.0);
    }
    settingsKontakt = kontakt;
    settingsValid = true;
}

void Tape::Section::run (float* const* channels, std::int32_t frames) noexcept
{
    const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        double s1 = state[ch][0], s2 = state[ch][1];
        for (std::int32_t n = 0; n < frames; ++n)
        {
            const double in = x[n];
            const double y = b0 * in + s1;
            // s1 takes in the old s2, so it must be updated first.
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            x[n] = (float)y;
        }
        state[ch] = {s1, s2};
    }
}

void Tape::runKontakt (float* const* channels, std::int32_t frames) noexcept
{
    const float k0 = constants[0];
    // k0 is divided out before the curve and multiplied back after it, so it moves the clipping
    // level but not the gain of quiet signals. Without drive, a sample of 3.534 lands on entry
    // 1024.
    const float scale = driveGain / k0 * indexScale, out = k0 * outputGain;
    const float* t = table.get();
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        for (std::int32_t n = 0; n < frames; ++n)
        {
            // The upper bound keeps i at 4095 or less, so t[i + 1] never passes the last entry,
            // 4096.
            const float p = clampTo (std::fabs (x[n]) * scale, 0.0f, 4095.999f);
            const auto i = (std::size_t)p;
            const float y = t[i] + (t[i + 1] - t[i]) * (p - (float)i);
            x[n] = std::copysign (y * out, x[n]);
        }
    }
    highPass1.run (channels, frames);
    highPass2.run (channels, frames);
    lowPass.run (channels, frames);
    if (hfShelf.enabled)
        hfShelf.run (channels, frames);
    if (toneShelf.enabled)
        toneShelf.run (channels, frames);
}

void Tape::runHysteresis (float* const* channels, std::int32_t frames) noexcept
{
    const double d = driveGain, out = outputGain;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        auto& oversampler = oversamplers[ch];
        auto& stage = stages[ch];
        for (std::int32_t n = 0; n < frames; ++n)
        {
            auto up = oversampler.up (x[n] * d);
            for (auto& v : up)
                v = stage.tick (v);
            x[n] = (float)(oversampler.down (up) * out);
        }
    }
    if (toneShelf.enabled)
        toneShelf.run (channels, frames);
}

void Tape::processBypassed (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    zeroUnsafeSamples (channels, 2, frames);
    dry.run (channels, frames, latency.load (std::memory_order_acquire), true);
}

void Tape::process (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    zeroUnsafeSamples (channels, 2, frames);
    // One reading per block: the voicing played, the ring's delay and the report agree.
    const std::int32_t blockLatency = latency.load (std::memory_order_acquire);
    // The voicing cell is not consulted here, so a latency of 0 must remain unique to "Kontakt".
    const bool kontakt = blockLatency == 0;
    // A voicing switch is taken up even in a frozen block: its latency is already reported.
    if (params.takeChanges (*this) || !settingsValid || kontakt != settingsKontakt)
        updateSettings (kontakt);

    // The dry input is kept at the played delay, so a following bypassed block continues the
    // same timeline the processed output had.
    dry.run (channels, frames, blockLatency, false);
    if (kontakt)
        runKontakt (channels, frames);
    else
        runHysteresis (channels, frames);
    clearNonFiniteState();
}

// A NaN in recursive state would feed itself back for ever. Only the affected channel restarts,
// and the oversampler goes with its stage.
void Tape::clearNonFiniteState() noexcept
{
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const auto& s = stages[ch];
        if (!finite (s.magnetisation) || !finite (s.output) || !finite (s.lastInput) ||
            !finite (s.lastMagnetisation))
        {
            stages[ch].reset();
            oversamplers[ch].reset();
        }
    }
    for (Section* s : {&toneShelf, &hfShelf, &highPass1, &highPass2, &lowPass})
        for (auto& st : s->state)
            if (!finite (st[0]) || !finite (st[1]))
                st = {};
}
} // namespace halvek::fx
