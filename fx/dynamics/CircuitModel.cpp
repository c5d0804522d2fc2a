// Per-sample model of the circuit compressors; see CircuitModel.h for the threads.
#include "fx/dynamics/CircuitModel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace halvek::fx
{
namespace
{
// Computes one control value in dB per sample for a linked channel pair and applies it to both
// channels through the gain element. process feeds the louder input and the previous wet sample to
// controlValue, which runs the detector and then either the timing network or the photocell;
// implicitControl instead solves the feedback loop within the sample. Detector and network states
// are shared by the pair, while each channel has its own ElementState. Coefficients come from
// deriveCoefficients, which must run again whenever the settings or the rate change. staticGainDb
// solves the same curves for a steady level without touching signal state.
constexpr double pi = 3.14159265358979323846;

double dbToGain (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}

double gainToDb (double gain) noexcept
{
    return 20.0 * std::log10 (gain);
}

// Soft knee: overshoot o over the threshold, knee width w, slope k (hard when w is 0).
double softKnee (double o, double w, double k) noexcept
{
    if (2.0 * o >= w)
        return o * k;
    if (2.0 * o <= -w)
        return 0.0;
    // Quadratic that meets both straight parts: with w = 6 and k = 1, o = -3 gives 0, o = 0 gives
    // 0.75 and o = 3 gives 3. With w = 0 one of the two returns above is taken for any ordinary o,
    // so the division is not reached.
    const double a = o + w / 2.0;
    return k * a * a / (2.0 * w);
}

// Reduction per dB of overshoot, measured at the output or at the input. Ratio 4 gives 3 or 0.75:
// an input 8 dB over is cut by 0.75 * 8 = 6 dB, leaving 2 dB over, and 3 * 2 = 6 again. Ratios
// below 1 count as 1, so the slope is never negative.
double slopeOf (const CircuitSettings& s) noexcept
{
    const double ratio = std::max (1.0, s.ratio);
    return s.outputReferred != 0 ? ratio - 1.0 : 1.0 - 1.0 / ratio;
}

// Share of the distance to the goal left after one sample. Without a rate it is 0, which means the
// goal is reached at once.
double decayFactor (double tau, double rate) noexcept
{
    return rate > 0.0 ? std::exp (-1.0 / (tau * rate)) : 0.0;
}
} // namespace

// Derives coefficients while the rate is still 0, so a fresh object can be configured and asked
// for staticGainDb without setSampleRate.
CircuitModel::CircuitModel()
{
    deriveCoefficients();
    rampFrom = rampTo = targetsOf (current);
}

CircuitModel::Targets CircuitModel::targetsOf (const CircuitSettings& s) const noexcept
{
    return {s.thresholdDb, slopeOf (s), s.kneeDb, s.inputGain, s.outputGain, s.mix};
}

// Replaces the settings and starts a ramp from wherever the current one stands. The coefficients
// switch at once; only the six Targets values glide.
void CircuitModel::configure (const CircuitSettings& settings, std::uint8_t rampMode,
                              std::int32_t length) noexcept
{
    current = settings;
    deriveCoefficients();
    const Targets t = targetsOf (current);
    if (rampMode == rampJump)
    {
        rampFrom = rampTo = t;
        rampDone = rampLength = 0;
        return;
    }
    if (t == rampTo)
        return; // a running ramp continues
    // Progress of the old ramp: 0 if it still waits for its block, 1 if none runs, otherwise the
    // fraction done, such as 100 of 400 samples = 0.25. rampFrom has to move to that point before
    // rampTo is overwritten, or the ramped values would jump.
    const double q = rampLength == -1 ? 0.0 : rampLength == 0 ? 1.0 : (double)rampDone / rampLength;
    for (std::size_t i = 0; i < t.size(); ++i)
        rampFrom[i] += (rampTo[i] - rampFrom[i]) * q;
    rampTo = t;
    rampDone = 0;
    // Any mode other than jump or over stores -1, which beginBlock turns into the length of the
    // next block.
    rampLength = rampMode == rampOver ? std::max (1, (int)length) : -1;
}

// The coefficients must be rebuilt before the reset, and states gathered at the old rate are
// dropped.
void CircuitModel::setSampleRate (double newRate) noexcept
{
    rate = newRate;
    deriveCoefficients();
    reset();
}

void CircuitModel::reset() noexcept
{
    control = {};
    timing.clear();
    memory.clear();
    elements = {};
    feedbackSample = 0.0;
    rampFrom = rampTo = targetsOf (current);
    rampDone = rampLength = 0;
}

// Rebuilds everything that depends on current and rate. With no rate, t is 0 and the one-pole
// coefficients based on it come out as 0, so the function is valid before a rate is known.
void CircuitModel::deriveCoefficients() noexcept
{
    const auto& s = current;
    const double t = rate > 0.0 ? 1.0 / rate : 0.0;

    // Side chain and detector.
    twoPole = s.scHighPassQ > 0.0;
    hpK = 1.0 - std::exp (-2.0 * pi * s.scHighPassHz * t);
    // The cap at 0.49 of the rate keeps the tangent's argument below pi / 2, where it would blow
    // up and then change sign.
    hpG = std::tan (pi * std::min (0.49, s.scHighPassHz * t));
    hpR = 0.5 / std::max (s.scHighPassQ, 0.05);
    hpH = 1.0 / (hpG * hpG + 2.0 * hpR * hpG + 1.0);
    lowK = 1.0 - std::exp (-2.0 * pi * std::max (1.0, s.scLowShelfHz) * t);
    highK = 1.0 - std::exp (-2.0 * pi * std::max (1.0, s.scHighShelfHz) * t);
    // Shelf gains are stored minus one because detect adds them to the unfiltered signal: 0 dB
    // gives 0 and adds nothing, 6 dB gives about 0.995.
    lowGain = dbToGain (s.scLowShelfDb) - 1.0;
    highGain = dbToGain (s.scHighShelfDb) - 1.0;
    attackCoef = s.detectorAttack > 0.0 && rate > 0.0 ? 1.0 - std::exp (-t / s.detectorAttack) : 1.0;
    releaseCoef = s.detectorRelease > 0.0 && rate > 0.0 ? 1.0 - std::exp (-t / s.detectorRelease) : 1.0;
    inputShare = 1.0 - s.feedback;
    // Undoes the detector's power when going back to dB. With power 2 the scale is 10, so a level
    // of 0.1 becomes 0.01 and reads 10 * -2 = -20 dB.
    dbScale = 20.0 / std::max (s.detectorPower, 0.001);
    // The guard sits on the level before it is raised to the power, so the detector reads down to
    // -240 dB whatever the power; added after the power it read -240 / p dB, which at the opto's
    // power of 6.22 is -38.6 dB and above the thresholds its Peak control reaches. A power so high
    // that the guard underflows keeps the smallest normal double instead.
    levelFloor = std::max (std::pow (1e-12, std::max (s.detectorPower, 0.001)), std::numeric_limits<double>::min());

    // Networks: the DC gains come out independent of the rate.
    timing.description = s.timing;
    // The node count is limited in the copies held by the networks, whose state arrays have
    // maxNodes entries.
    timing.description.nodes = std::clamp ((int)s.timing.nodes, 1, TimingNetwork::maxNodes);
    timing.sampleTime = t;
    timing.discretise();
    memory.description = s.memory;
    memory.description.nodes = std::clamp ((int)s.memory.nodes, 1, TimingNetwork::maxNodes);
    memory.sampleTime = t;
    memory.discretise();

    // Gain element.
    const auto& e = s.element;
    dcPole = rate > 0.0 ? std::exp (-2.0 * pi * 5.0 * t) : 0.0;
    oddK = 1.0 - std::exp (-2.0 * pi * e.oddShelfHz * t);
    evenK = 1.0 - std::exp (-2.0 * pi * (e.evenShelfHz > 0.0 ? e.evenShelfHz : e.oddShelfHz) * t);
    oddShelf = dbToGain (e.oddShelfDb) - 1.0;
    evenShelf = dbToGain (e.oddShelfDb + e.evenShelfDb) - 1.0;
    // The factor 1.5 matches the 1.5 * tanh in harmonic: small signals come out as y / drive and
    // large ones level off at 1.5. The 1e-9 minimum prevents a division by zero.
    oddDrive = 1.0 / (1.5 * std::max (1e-9, e.drive));
    evenDrive = 1.0 / (1.5 * std::max (1e-9, e.evenDrive > 0.0 ? e.evenDrive : e.drive));
    // softplus is above zero even below the bend. Subtracting its value at t = 0 makes the element
    // give exactly no reduction there. It reads current, which configure has already replaced.
    bendOffset = e.bendWidthDb > 0.0 ? softplus (-e.bendDb) : 0.0;
    colouring = s.colourLinear != 0.0 || s.colourSquare != 0.0 || s.colourQuartic != 0.0;

    // Program dependence and photocell.
    memoryScale = 1.0 / std::max (1e-6, s.memoryFullScaleDb);
    memoryTerm = s.memoryThresholdDb != 0.0 || s.memoryRelease != 0.0;
    // Chooses the per-sample solver only for topology 0 with the plain gain element, some
    // feedback, and a detector attack longer than the network's first charge time constant. Other
    // settings use the previous sample's output as feedback.
    implicitFeedback = s.topology == 0 && s.elementType == 0 && s.feedback > 0.0 &&
                       s.detectorAttack > s.timing.capacitance[0] * s.timing.chargeResistance[0];
    riseCoef = rate > 0.0 ? 1.0 - std::exp (-1.0 / (std::max (1e-6, s.envelopeRise) * rate)) : 0.0;
    fallCoef = rate > 0.0 ? 1.0 - std::exp (-1.0 / (std::max (1e-6, s.envelopeFall) * rate)) : 0.0;
    // Must be clamped before the floor level is derived from it; it is also a divisor in
    // controlValue, process and staticGainDb, so it may not reach 0.
    cellExponent = std::clamp (s.cellExponent, 0.01, 1.0);
    cellFloorLevel = dbToGain (s.cellFloorDb * cellExponent);
    lightFloor = std::clamp (s.cellFloor, 0.0, 0.99);
    lightSmoothing =
        s.cellSmoothing > 0.0 && rate > 0.0 ? 1.0 - std::exp (-1.0 / (s.cellSmoothing * rate)) : 1.0;
    for (std::size_t i = 0; i < 3; ++i)
    {
        const double c = std::max (1e-30, s.timing.capacitance[i]);
        chargeTau[i] = std::max (1e-7, c * s.timing.chargeResistance[i]);
        chargeDecay[i] = decayFactor (chargeTau[i], rate);
        dischargeDecay[i] = decayFactor (std::max (1e-7, c * s.timing.dischargeResistance[i]), rate);
    }
}

// Smooth version of max(0, y) with width w; a width of 0 returns y itself and callers clip it.
// Beyond 30 widths the correction is about 1e-13 of w, so y is returned directly, which also keeps
// exp from overflowing.
double CircuitModel::softplus (double y) const noexcept
{
    const double w = current.element.bendWidthDb;
    if (w <= 0.0)
        return y;
    return y <= 30.0 * w ? w * std::log (1.0 + std::exp (y / w)) : y;
}

// Filters one side-chain sample, smooths its rectified value and returns the level in dB. It
// advances the filter and ballistics states, so it may run only once per sample unless the caller
// restores them.
double CircuitModel::detect (double d) noexcept
{
    auto& c = control;
    if (twoPole)
    {
        // Solves the high-pass output first from the two stored integrator states, so that the
        // band and low outputs can follow without a delay inside the loop.
        const double hp = (d - (2.0 * hpR + hpG) * c.hpS1 - c.hpS2) * hpH;
        const double bp = hpG * hp + c.hpS1;
        const double lp = hpG * bp + c.hpS2;
        c.hpS1 = hpG * hp + bp;
        c.hpS2 = hpG * bp + lp;
        d = hp;
    }
    else
    {
        c.hpZ += (d - c.hpZ) * hpK;
        d -= c.hpZ;
    }
    c.shelfLow += (d - c.shelfLow) * lowK;
    c.shelfHigh += (d - c.shelfHigh) * highK;
    // The low shelf adds a low-passed copy, and the high shelf adds what remains after its own
    // low-pass is taken away.
    const double e = d + lowGain * c.shelfLow + highGain * (d - c.shelfHigh);

    const bool powerLaw = current.detectorMode != 1;
    const double v =
        powerLaw ? (e == 0.0 ? 0.0 : std::pow (std::abs (e), current.detectorPower)) : std::abs (e);
    // Smoothing acts on the value after the power, so a higher detectorPower lets peaks weigh more
    // in the average.
    c.ballistics += (v - c.ballistics) * (v > c.ballistics ? attackCoef : releaseCoef);
    return powerLaw ? dbScale * std::log10 (c.ballistics + levelFloor) : 20.0 * std::log10 (c.ballistics + 1e-12);
}

// Turns light into cell response using a main memory and two slower cells that follow it. It rises
// on the charge constants and falls on the discharge constants, and the returned sum uses the slow
// cells as they were before this sample.
double CircuitModel::photocell (double light) noexcept
{
    auto& c = control;
    const auto& s = current;
    const auto& weights = s.timing.outputWeight;
    // Lifting the memory to the floor first keeps it above zero, which the power-law charge below
    // needs: from zero it would never leave zero.
    if (s.cellTrackFloor)
        c.cellMemory = std::max (c.cellMemory, cellFloorLevel);
    const double w = weights[1] * c.cellA + weights[2] * c.cellB;
    if (light > c.cellMemory)
    {
        const double d =
            s.cellPower != 0.0
                ? std::exp (-std::pow (std::max (1e-6, light), s.cellPower) / (chargeTau[0] * rate))
                : chargeDecay[0];
        // With a tracked floor the charge moves evenly in dB: from 0.01 towards 1 with d = 0.5 it
        // lands on 0.1, where the linear form would give 0.505.
        c.cellMemory = s.cellTrackFloor ? light * std::pow (c.cellMemory / light, d)
                                        : light + (c.cellMemory - light) * d;
        c.heldLight = c.cellMemory;
    }
    else
    {
        // The memory cannot discharge below the weighted slow cells, so after long exposure they
        // hold it up and lengthen the release.
        const double floor = std::max (w, light);
        if (c.cellMemory > floor)
            c.cellMemory = floor + (c.cellMemory - floor) * dischargeDecay[0];
        c.heldLight = light < c.heldLight ? light + (c.heldLight - light) * dischargeDecay[0]
                                          : std::min (c.cellMemory, c.heldLight);
    }
    c.cellA = c.cellMemory +
              (c.cellA - c.cellMemory) * (c.cellA < c.cellMemory ? chargeDecay[1] : dischargeDecay[1]);
    c.cellB = c.cellMemory +
              (c.cellB - c.cellMemory) * (c.cellB < c.cellMemory ? chargeDecay[2] : dischargeDecay[2]);
    return w * s.cellSecondWeight + c.cellMemory;
}

// Runs one sample of the whole control path and returns the control value in dB. It reads
// lastTarget and slowEnvelope from the previous sample before replacing them, so the order of
// these steps matters.
double CircuitModel::controlValue (double x, double feedback, const Targets& v) noexcept
{
    auto& c = control;
    const auto& s = current;
    const double d = x * inputShare + feedback * s.feedback;
    double threshold = v[0];
    double releaseBase = 1.0;
    if (memoryTerm)
    {
        // The memory network is driven by the last control value as a share of full scale, capped
        // at 1. Its output shifts the threshold and scales the release.
        const double m = memory.step (std::min (c.lastTarget * memoryScale, 1.0), 1.0, 1.0);
        threshold -= s.memoryThresholdDb * m;
        releaseBase = 1.0 + s.memoryRelease * m;
    }

    if (s.topology == 2)
    {
        const double level = detect (d);
        // Light is a level ratio raised to cellExponent: 10 dB over with slope 3 and exponent 0.5
        // gives 10^0.75, about 5.62. Dividing by the exponent after the cell restores the 30 dB
        // that the slope asked for.
        double light = std::pow (10.0, (level - threshold) * cellExponent * v[1] / 20.0);
        // Removes the dark share and rescales the rest, so full light stays 1: with a floor of
        // 0.2, light of 0.6 becomes 0.5.
        if (lightFloor > 0.0)
            light = std::max (0.0, (light - lightFloor) / (1.0 - lightFloor));
        c.light += lightSmoothing * (light - c.light);
        const double cell = photocell (c.light);
        c.lastTarget = gainToDb (std::max (1e-12, cell)) / cellExponent;
        return c.lastTarget;
    }

    const double releaseScale = releaseBase + s.envelopeRelease * c.slowEnvelope;
    // While the slow envelope stays above the last reduction, the threshold drops by a share of
    // the gap. An envelope of 5 dB against 3 dB with a share of 0.4 lowers it by 0.8 dB.
    threshold -= std::max (0.0, c.slowEnvelope - c.lastTarget) * s.envelopeThreshold;
    const double level = detect (d);
    const double target = softKnee (level - threshold, v[2], v[1]);
    // Taken before timing.step changes the state. The boost grows with the distance still to
    // travel: target 10, node 4 and a boost of 0.05 give a scale of 1.3.
    const double node = timing.state[0];
    const double attackScale =
        node >= s.attackBoostFromDb ? 1.0 + s.attackBoost * std::max (0.0, target - node) : 1.0;
    const double result = timing.step (target, releaseScale, attackScale);
    c.lastTarget = result;
    c.slowEnvelope += (result - c.slowEnvelope) * (result > c.slowEnvelope ? riseCoef : fallCoef);
    return result;
}

// Finds the control value that agrees with the feedback it causes itself, replacing the one-sample
// delay. Trial runs go through controlValue, which moves the detector and network states, so each
// one starts from the saved copies.
double CircuitModel::implicitControl (double x, const Targets& v) noexcept
{
    // Solve g = control(feedback = x 10^(-g/20)); every evaluation restarts from these states.
    const ControlState savedControl = control;
    const auto savedTiming = timing.state;
    const auto savedMemory = memory.state;
    const auto evaluate = [&] (double g)
    {
        control = savedControl;
        timing.state = savedTiming;
        memory.state = savedMemory;
        return controlValue (x, x * dbToGain (-g), v);
    };

    control = savedControl;
    // Zero feedback gives the starting guess g0. If feeding g0 back raises the result by less than
    // 1e-4 dB, g0 is kept and no search is needed.
    const double g0 = controlValue (x, 0.0, v);
    const double g1 = evaluate (g0);
    double answer = g0;
    if (g1 - g0 >= 1e-4)
    {
        const double g2 = evaluate (g1);
        answer = g1;
        // Now the residual is positive at g0 and negative at g1, so a solution lies between them.
        // Without that sign change the search has no bracket and g1 is used.
        if (g2 - g1 < 0.0)
        {
            // Regula falsi on r(g) = control(g) - g with the Illinois rule.
            double a = g0, ra = g1 - g0, b = g1, rb = g2 - g1;
            int retained = 0; // +1: a was kept last time, -1: b was kept
            bool converged = false;
            for (int i = 0; i < 40 && !converged; ++i)
            {
                // The point where the line through both residuals crosses zero: a = 0, ra = 4, b =
                // 4, rb = -4 gives 2. Opposite signs keep the divisor away from zero.
                const double g = (a * rb - b * ra) / (rb - ra);
                const double r = evaluate (g) - g;
                if (std::abs (r) < 1e-4)
                {
                    answer = g;
                    converged = true;
                }
                else if ((r > 0.0) == (ra > 0.0))
                {
                    a = g;
                    ra = r;
                    // If the same end is kept twice in a row, halving its residual pulls the next
                    // guess towards it; otherwise that end could stay fixed and convergence would
                    // crawl.
                    if (retained == -1)
                        rb /= 2.0;
                    retained = -1;
                }
                else
                {
                    b = g;
                    rb = r;
                    if (retained == 1)
                        ra /= 2.0;
                    retained = 1;
                }
            }
            if (!converged)
                answer = (a + b) / 2.0;
        }
    }
    // One last run from the saved states leaves detector and networks advanced by exactly one
    // sample, with the chosen answer as feedback.
    return evaluate (answer);
}

// Adds second to fifth harmonics through Chebyshev polynomials, which turn a unit sine into single
// harmonics. The even and odd paths each have their own shelf and tanh limit before the
// polynomial.
double CircuitModel::harmonic (double y, double amount, ElementState& e) const noexcept
{
    const auto& s = current.element;
    e.evenLow += (y - e.evenLow) * evenK;
    const double g = 1.5 * std::tanh ((e.evenLow * evenShelf + y) * evenDrive);
    const double even = g * g * (2.0 * s.h2 + s.h4 * (8.0 * g * g - 8.0));
    // Even powers produce an offset along with the harmonics. This one-pole high-pass removes it;
    // e.dc is both its output and its stored state.
    e.dc = even - e.previousEven + dcPole * e.dc;
    e.previousEven = even;
    e.oddLow += (y - e.oddLow) * oddK;
    const double o = 1.5 * std::tanh ((e.oddLow * oddShelf + y) * oddDrive);
    const double o2 = o * o;
    const double odd = o * (s.h3 * (4.0 * o2 - 3.0) + s.h5 * (16.0 * o2 * o2 - 20.0 * o2 + 5.0));
    return y + amount * s.drive * (odd + e.dc);
}

// Applies control value t to one sample. Whatever gain law is used here must match elementLaw, or
// the meter and staticGainDb would disagree with the audio.
double CircuitModel::element (double x, double t, ElementState& e) const noexcept
{
    const auto& s = current;
    if (s.elementType == 1)
    {
        const auto& el = s.element;
        const double raw = t - el.bendDb;
        const double bent = el.bendWidthDb > 0.0 ? softplus (raw) - bendOffset : raw;
        const double v = std::max (0.0, bent);
        // The curvature makes reduction grow faster than the control value: 0.5 at v = 12 gives (1
        // + 0.25) * 12 = 15 dB.
        const double reduction = (1.0 + el.curvature * v / 24.0) * v;
        const double y = x * dbToGain (-std::max (reduction, 0.0));
        // Harmonics fade in from zero as the reduction passes the bend, so there is no step at raw
        // = 0. Below the bend harmonic is not called and its states hold still.
        if (el.harmonicRiseDb > 0.0 && raw > 0.0)
            return harmonic (y, (1.0 - std::exp (-raw / el.harmonicRiseDb)) * el.harmonics, e);
        return y;
    }
    if (s.elementType == 2)
    {
        const double m = dbToGain (t);
        // A divider law: at t = 0 dB, m is 1 and the signal is halved, and only a strongly
        // negative t approaches unity gain.
        const double v = x / (1.0 + m);
        if (!colouring)
            return v;
        const double v2 = v * v;
        return v + (s.colourLinear * v + s.colourSquare * v2 + s.colourQuartic * v2 * v2) * v *
                       std::pow (m, s.colourPower);
    }
    return x * dbToGain (-t);
}

double CircuitModel::elementLaw (double t) const noexcept
{
    const auto& s = current;
    if (s.elementType == 1)
    {
        const double raw = t - s.element.bendDb;
        const double bent = s.element.bendWidthDb > 0.0 ? softplus (raw) - bendOffset : raw;
        const double v = std::max (0.0, bent);
        return std::max (0.0, (1.0 + s.element.curvature * v / 24.0) * v);
    }
    if (s.elementType == 2)
        return gainToDb (dbToGain (t) + 1.0);
    return t;
}

// Gives a waiting ramp its length. process calls this too, but once the length is set the call
// changes nothing, so pieces of one host block share a single ramp.
void CircuitModel::beginBlock (int frames) noexcept
{
    if (rampLength == -1)
        rampLength = std::max (1, frames);
}

void CircuitModel::process (float* left, float* right, int frames) noexcept
{
    beginBlock (frames);
    const bool interpolate = rampLength != 0 && rampFrom != rampTo;
    const bool photo = current.topology == 2;
    double largest = -300.0, largestHeld = -300.0;
    Targets v = rampTo;
    for (int i = 0; i < frames; ++i)
    {
        if (interpolate)
        {
            // Counting from i + 1 makes the ramp's last sample land exactly on the target, and
            // rampDone carries the position across pieces.
            const double f = std::min (1.0, (double)(rampDone + i + 1) / rampLength);
            for (std::size_t k = 0; k < v.size(); ++k)
                v[k] = rampFrom[k] + (rampTo[k] - rampFrom[k]) * f;
        }
        const double rawLeft = left[i];
        const double rawRight = right != nullptr ? (double)right[i] : 0.0;
        const double xl = rawLeft * v[3];
        const double xr = rawRight * v[3];
        // One signal drives the control for both channels, so they get the same reduction. The
        // left sample wins ties.
        const double xd = right != nullptr && std::abs (rawRight) > std::abs (rawLeft) ? xr : xl;

        const double t = implicitFeedback ? implicitControl (xd, v) : controlValue (xd, feedbackSample, v);
        largest = std::max (largest, t);
        if (photo)
            largestHeld = std::max (largestHeld, gainToDb (std::max (1e-12, control.heldLight) /
                                                           std::max (1e-12, control.cellMemory)) /
                                                         cellExponent +
                                                     t);

        const double wetLeft = element (xl, t, elements[0]);
        // Output gain scales only the wet part, and the dry part is the sample before input gain.
        // The feedback is taken ahead of both output gain and mix, so neither alters the
        // compression.
        left[i] = (float)(wetLeft * v[4] * v[5] + rawLeft * (1.0 - v[5]));
        feedbackSample = wetLeft;
        if (right != nullptr)
        {
            const double wetRight = element (xr, t, elements[1]);
            right[i] = (float)(wetRight * v[4] * v[5] + rawRight * (1.0 - v[5]));
            if (std::abs (wetRight) > std::abs (wetLeft))
                feedbackSample = wetRight;
        }
    }

    blockGrDb = elementLaw (largest);
    blockGrDb2 = blockGrDb;
    if (photo)
        blockGrDb2 = elementLaw (std::max (largest, largestHeld));

    // Advances the ramp only after the whole piece has used it. At the end, the length returns to
    // 0 and rampFrom joins rampTo, which switches interpolation off.
    if (rampLength > 0)
    {
        rampDone += frames;
        if (rampDone >= rampLength)
        {
            rampDone = rampLength = 0;
            rampFrom = rampTo;
        }
    }
    else if (rampLength == 0)
        rampFrom = rampTo;
}

// Solves for the settled gain at a constant level by bisection. It uses current rather than the
// ramped values, and output gain does not enter the result.
double CircuitModel::staticGainDb (double levelDb) const noexcept
{
    const auto& s = current;
    const double inGain = gainToDb (std::max (1e-12, s.inputGain));
    const double x = levelDb + inGain;
    const double slope = slopeOf (s);
    double gainDb = 0.0;

    if (s.topology == 2)
    {
        const double fb = std::clamp (s.feedback, 0.0, 1.0);
        // Once settled, both slow cells equal the memory, so the response is the light times this
        // constant.
        const double cells = (s.timing.outputWeight[1] + s.timing.outputWeight[2]) * s.cellSecondWeight + 1.0;
        const auto settle = [&] (double r)
        {
            const double level = x + gainToDb (std::max (1e-12, dbToGain (r) * fb + (1.0 - fb)));
            double light = std::pow (10.0, (level - s.thresholdDb) * cellExponent * slope / 20.0);
            if (lightFloor > 0.0)
                light = std::max (0.0, (light - lightFloor) / (1.0 - lightFloor));
            return -gainToDb (1.0 + std::pow (light * cells, 1.0 / cellExponent));
        };
        // More gain means more light and therefore less gain, so settle falls as r rises. The
        // answer must lie between settle(0), the deepest reduction, and 0, and each pass halves
        // that range.
        double lo = settle (0.0), hi = 0.0;
        for (int i = 0; i < 80; ++i)
        {
            const double mid = (lo + hi) / 2.0;
            (settle (mid) < mid ? hi : lo) = mid;
        }
        gainDb = (lo + hi) / 2.0 + inGain;
    }
    else
    {
        const double coupling = s.memoryThresholdDb * memory.dcGain;
        const double d = timing.dcGain;
        // The memory moves the threshold according to the reduction it helps to create, so the
        // result is fed back repeatedly. Without that coupling one pass is already exact.
        const int iterations = coupling != 0.0 ? 40 : 1;
        double reduction = 0.0;
        for (int it = 0; it < iterations; ++it)
        {
            const double threshold = s.thresholdDb - std::min (reduction * memoryScale, 1.0) * coupling;
            if (s.outputReferred != 0)
            {
                // With an output-referred curve the reduction appears on both sides. For a hard
                // knee, slope 3 and an input 8 dB over, bisection settles on 6, since 3 * (8 - 6)
                // = 6.
                double lo = 0.0, hi = std::max (0.0, x - threshold + s.kneeDb);
                for (int i = 0; i < 60; ++i)
                {
                    const double mid = (lo + hi) / 2.0;
                    (mid - softKnee (x - mid - threshold, s.kneeDb, slope) > 0.0 ? hi : lo) = mid;
                }
                reduction = d * (lo + hi) / 2.0;
            }
            else
                reduction = d * softKnee (x - threshold, s.kneeDb, slope);
        }
        gainDb = -elementLaw (reduction) + inGain;
    }
    const double mix = s.mix;
    // Wet and dry are added as gains, not in dB: a wet gain of 0.5 at mix 0.5 gives 0.75, about
    // -2.5 dB.
    return gainToDb (std::max (1e-12, dbToGain (gainDb) * mix + (1.0 - mix)));
}
// Reports rest only when no ramp runs and the relevant states are near their resting values.
// Ballistics, light and the reductions get looser limits than the filter states.
bool CircuitModel::atRest() const noexcept
{
    // The negated comparison also rejects NaN, which would pass a plain test for values above the
    // limit.
    const auto below = [] (double limit, std::initializer_list<double> values) {
        for (const double v : values)
            if (!(std::abs (v) < limit))
                return false;
        return true;
    };
    const auto& c = control;
    if (rampLength != 0 || !below (1e-7, {c.hpZ, c.hpS1, c.hpS2, c.shelfLow, c.shelfHigh, feedbackSample}) ||
        !below (1e-6, {c.ballistics, c.light, c.heldLight}))
        return false;
    if (current.topology == 2)
    {
        // The photocell goes dark (or settles just under the floor it tracks, where each sample
        // lifts it and its discharge takes it back), its two slow cells on its memory; the
        // reduction follows from the cells.
        const double rest = current.cellTrackFloor ? cellFloorLevel : 0.0;
        if (!below (1e-5, {c.cellMemory - rest}) || !below (1e-6, {c.cellA - c.cellMemory, c.cellB - c.cellMemory}))
            return false;
    }
    else if (!below (1e-6, {c.lastTarget, c.slowEnvelope}))
        return false;
    // The FET element's harmonic states move only while the reduction is past the bend; below it
    // they hold, whatever they hold.
    const auto& el = current.element;
    // Uses the same bend condition as element, so harmonic states count only when silence would
    // still change them.
    const bool harmonicsRun = current.elementType == 1 && el.harmonicRiseDb > 0.0 && c.lastTarget > el.bendDb;
    if (harmonicsRun)
        for (const auto& e : elements)
            if (!below (1e-7, {e.evenLow, e.oddLow, e.previousEven, e.dc}))
                return false;
    // Checks every possible node, including those the present settings do not use.
    for (int i = 0; i < TimingNetwork::maxNodes; ++i)
        if (!below (1e-6, {timing.state[(std::size_t)i], memory.state[(std::size_t)i]}))
            return false;
    return true;
}
} // namespace halvek::fx
