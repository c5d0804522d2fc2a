// The master equaliser's voicings, graphic solver and block loop.
#include "fx/tone/MasterEq.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Nominal band frequencies for the state-variable bands and for the spacing and centres of the
// graphic bells. The graphic shelves turn at 130 Hz and 8 kHz instead, and the "Kontakt" bands
// carry their own figures.
constexpr std::array<float, MasterEq::bandCount> centres{60.0f, 250.0f, 600.0f, 2000.0f, 5000.0f, 12000.0f};
constexpr double butterworthQ = 0.7071067811865476;

// "Kontakt": gain scale per band, bell Q scales (bands 1 to 4) and bell centres.
constexpr std::array<double, 6> kontaktScale{10.573978576,       10.966630244000001, 11.15557452,
                                             10.561284630000001, 11.284557750000001, 11.442863654};
// The outer entries stay 0 because bands 0 and 5 return as shelves before this table or the
// centres are read.
constexpr std::array<double, 6> kontaktQ{
    0.0, 0.27503124278716157, 0.3014070245102563, 0.26180747943772814, 0.32061820130468016, 0.0};
constexpr std::array<double, 6> kontaktCentre{
    0.0, 251.6514790625793, 688.1072466892587, 1663.8867150472734, 5997.012647432466, 0.0};

// The target of the graphic solver at each of its frequencies: band index and fraction toward the
// next band (for 30, 40 Hz the first band; above 12 kHz the last).
struct TargetPoint
{
    int band;
    double fraction;
};

// Must stay in step with graphicFrequencies(), since the solver pairs the two by index. Index 7,
// for example, is 2 + 4 * 1 + 1: band 1 with fraction 0.25, the point at about 311 Hz between 250
// and 600 Hz.
std::array<TargetPoint, 25> targetPoints() noexcept
{
    std::array<TargetPoint, 25> points{};
    points[0] = points[1] = {0, 0.0};
    for (int i = 0; i < 5; ++i)
        for (int q = 0; q < 4; ++q)
            points[(std::size_t) (2 + 4 * i + q)] = {i, 0.25 * q};
    points[22] = points[23] = points[24] = {5, 0.0};
    return points;
}

// Squared magnitude of the second-order section at f, hence 10 rather than 20 times the logarithm.
// Every term is in Hz squared, so the factors of 2 pi cancel. At a bell's centre zd and pd vanish
// and the ratio becomes (poleQ / zeroQ)^2 = a^4, which is exactly the bell's gain in dB.
double analogDb (const MasterEq::Prototype& p, double f) noexcept
{
    const double zd = p.zeroHz * p.zeroHz - f * f, ze = f * p.zeroHz / p.zeroQ;
    const double pd = p.poleHz * p.poleHz - f * f, pe = f * p.poleHz / p.poleQ;
    return 10.0 * std::log10 (p.gainFactor * p.gainFactor * (zd * zd + ze * ze) / (pd * pd + pe * pe));
}
} // namespace

MasterEq::MasterEq() = default;

// The table is static, so the returned reference stays valid. Its order is the one targetPoints()
// assumes.
const std::array<double, 25>& MasterEq::graphicFrequencies() noexcept
{
    // 30 and 40 Hz, each centre followed by the three geometric quarter points to the next, 12 kHz,
    // then 15 and 18 kHz.
    static constexpr std::array<double, 25> frequencies{30,
                                                        40,
                                                        60,
                                                        85.72321289096399,
                                                        122.47448713915891,
                                                        174.98177557902915,
                                                        250,
                                                        311.16648864423917,
                                                        387.2983346207417,
                                                        482.05705136679103,
                                                        600,
                                                        810.7200928842207,
                                                        1095.4451150103323,
                                                        1480.1656089845706,
                                                        2000,
                                                        2514.866859365871,
                                                        3162.2776601683795,
                                                        3976.353643835253,
                                                        5000,
                                                        6223.329772884784,
                                                        7745.966692414834,
                                                        9641.14102733582,
                                                        12000,
                                                        15000,
                                                        18000};
    return frequencies;
}

MasterEq::Prototype MasterEq::kontaktPrototype (int band, double knobDb) noexcept
{
    const double x = std::abs (knobDb) / 12.0;
    // The knob acts progressively: 12 dB on band 0 gives about 10.57 dB, while 6 dB gives only
    // 10.57 * 0.5^1.5357, about 3.65 dB. The sign is put back afterwards because the power is
    // taken of the magnitude.
    const double effective = std::copysign (kontaktScale[(std::size_t)band] * std::pow (x, 1.5357), knobDb);
    const double a = std::pow (10.0, effective / 40.0), root = std::sqrt (a);
    // Flipping the knob's sign turns a into 1 / a, which swaps zero and pole, so a cut is the
    // exact inverse of the same boost. The high shelf and the bells keep this symmetry too.
    if (band == 0)
        return {694.0303613772363 * root, 0.259049038 * std::pow (a, 0.5027), 694.0303613772363 / root,
                0.259049038 * std::pow (a, -0.5027), 1.0};
    if (band == 5)
        return {1813.5985892963627 / root, 0.4602421832 * std::pow (a, 0.4851), 1813.5985892963627 * root,
                0.4602421832 * std::pow (a, -0.4851), a * a};
    // The bell's Q falls with the knob and reaches 0 at a knob of 0, so callers must leave out a
    // zero knob, as update() does.
    const double q = kontaktQ[(std::size_t)band] * std::pow (x, 0.2402);
    const double centre = kontaktCentre[(std::size_t)band];
    return {centre, q / a, centre, q * a, 1.0};
}

MasterEq::Prototype MasterEq::graphicPrototype (int band, double gainDb) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0), root = std::sqrt (a);
    // The low shelf reaches (zeroHz / poleHz)^2 = a^2 at DC, the full gainDb, and 0 dB far above.
    // The high shelf's factor a * a cancels its loss at DC and leaves the full gain at the top.
    if (band == 0)
        return {130.0 * root, butterworthQ, 130.0 / root, butterworthQ, 1.0};
    if (band == 5)
        return {8000.0 / root, butterworthQ, 8000.0 * root, butterworthQ, a * a};
    // Width follows the distance between the two neighbours, so this works only for the inner
    // bands. For 250 Hz the ratio 600 / 60 gives r of about 2.99 and a Q of about 0.70.
    const double r =
        std::pow ((double)centres[(std::size_t)band + 1] / centres[(std::size_t)band - 1], 0.5 * 0.95);
    const double q = 0.8 * std::sqrt (r) / (r - 1.0);
    const double centre = centres[(std::size_t)band];
    return {centre, q / a, centre, q * a, 1.0};
}

// Fits six gains to 25 target points. A band's curve in dB is not quite proportional to its gain,
// so each round measures the curves at the last solution and solves again. With no iterations the
// targets come back unchanged.
MasterEq::Gains MasterEq::solveGraphic (const Gains& t, int iterations) noexcept
{
    const auto& f = graphicFrequencies();
    const auto points = targetPoints();
    std::array<double, 25> target{};
    for (std::size_t j = 0; j < 25; ++j)
    {
        const auto [i, fraction] = points[j];
        const double from = t[(std::size_t)i];
        // The last band always has fraction 0, so the entry past the end is never read.
        const double to = fraction > 0.0 ? t[(std::size_t)i + 1] : from;
        target[j] = from + (to - from) * fraction;
    }

    Gains g = t;
    for (int round = 0; round < iterations; ++round)
    {
        std::array<std::array<double, bandCount>, 25> b{};
        for (int i = 0; i < bandCount; ++i)
        {
            // Each column holds dB of response per dB of gain. Gains within 0.5 dB of 0 are
            // measured at 1 dB instead, which avoids dividing by zero or by a tiny number.
            const double reference = std::abs (g[(std::size_t)i]) > 0.5 ? g[(std::size_t)i] : 1.0;
            const auto prototype = graphicPrototype (i, reference);
            for (std::size_t j = 0; j < 25; ++j)
                b[j][(std::size_t)i] = analogDb (prototype, f[j]) / reference;
        }
        // Normal equations (B^T B) G = B^T T, augmented with the right-hand side.
        std::array<std::array<double, bandCount + 1>, bandCount> m{};
        for (std::size_t r = 0; r < bandCount; ++r)
        {
            for (std::size_t c = 0; c < bandCount; ++c)
                for (std::size_t j = 0; j < 25; ++j)
                    m[r][c] += b[j][r] * b[j][c];
            for (std::size_t j = 0; j < 25; ++j)
                m[r][bandCount] += b[j][r] * target[j];
        }
        // Gaussian elimination with row pivoting; the right-hand side sits in the last column, so
        // it is swapped and reduced along with its row.
        for (std::size_t col = 0; col < bandCount; ++col)
        {
            std::size_t pivot = col;
            for (std::size_t r = col + 1; r < bandCount; ++r)
                if (std::abs (m[r][col]) > std::abs (m[pivot][col]))
                    pivot = r;
            std::swap (m[col], m[pivot]);
            if (m[col][col] == 0.0)
                continue;
            for (std::size_t r = col + 1; r < bandCount; ++r)
            {
                const double factor = m[r][col] / m[col][col];
                for (std::size_t c = col; c <= bandCount; ++c)
                    m[r][c] -= factor * m[col][c];
            }
        }
        Gains next{};
        // Back substitution from the last gain to the first. The test precedes the decrement, so
        // the unsigned index runs from 5 to 0 without wrapping inside the body.
        for (std::size_t k = bandCount; k-- > 0;)
        {
            if (m[k][k] == 0.0)
                continue; // a zero pivot leaves its gain at 0
            double sum = m[k][bandCount];
            for (std::size_t c = k + 1; c < bandCount; ++c)
                sum -= m[k][c] * next[c];
            next[k] = sum / m[k][k];
        }
        g = next;
    }
    return g;
}

void MasterEq::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

void MasterEq::prepare (double rate, std::int32_t)
{
    sampleRate = rate;
    for (auto& b : bands)
        b.prepare (rate);
    for (auto& d : directs)
        d.s = {};
    // The coefficients depend on the sample rate, so they must be computed again even if no knob
    // has moved.
    params.markChanged();
}

// Clears only the signal history; coefficients and enabled flags stay in force.
void MasterEq::reset() noexcept
{
    for (auto& b : bands)
        b.reset();
    for (auto& d : directs)
        d.s = {};
}

void MasterEq::update() noexcept
{
    const int v = choiceIndex (params[voicing], 3);
    directInUse = v != 0;
    if (v == 0)
    {
        for (int i = 0; i < bandCount; ++i)
        {
            const float g = params[(std::size_t)i];
            const bool shelf = i == 0 || i == 5;
            const auto type = i == 0   ? BandSection::lowShelf
                              : i == 5 ? BandSection::highShelf
                                       : BandSection::bell;
            // The bell's Q grows with the gain: 0.5 near 0 dB, 1.5 at 6 dB and 2.5 at 12 dB, for
            // boosts and cuts alike.
            bands[(std::size_t)i].setTargets (type, centres[(std::size_t)i], g,
                                              shelf ? 0.707f : std::abs (g) / 6.0f + 0.5f, false, 0, 0);
        }
        return;
    }
    if (v == 1)
    {
        for (int i = 0; i < bandCount; ++i)
        {
            const double g = params[(std::size_t)i];
            auto& d = directs[(std::size_t)i];
            d.enabled = g != 0.0;
            if (!d.enabled)
                continue;
            const auto p = kontaktPrototype (i, g);
            d.c = designMatched (p.zeroHz, p.zeroQ, p.poleHz, p.poleQ, p.gainFactor, sampleRate, false);
        }
        return;
    }
    // Knobs are scaled by 5/6 before solving, so 12 dB asks for a target of 10 dB.
    Gains targets{};
    for (int i = 0; i < bandCount; ++i)
        targets[(std::size_t)i] = (double)(params[(std::size_t)i] * 5.0f / 6.0f);
    const auto solved = solveGraphic (targets);
    for (int i = 0; i < bandCount; ++i)
    {
        auto& d = directs[(std::size_t)i];
        const double g = solved[(std::size_t)i];
        // A knob at 0 is not enough to drop a band here: the solver may give it a gain to offset
        // its neighbours' overlap. It is skipped only when that gain is negligible as well.
        d.enabled = !(targets[(std::size_t)i] == 0.0 && std::abs (g) < 0.001);
        if (!d.enabled)
            continue;
        const auto p = graphicPrototype (i, g);
        d.c = designMatched (p.zeroHz, p.zeroQ, p.poleHz, p.poleQ, p.gainFactor, sampleRate, false);
    }
}

void MasterEq::process (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    // Comes before the filters because they are recursive: a NaN reaching their states would
    // persist into later blocks.
    zeroUnsafeSamples (channels, 2, frames);
    if (params.takeChanges (*this))
        update();
    if (!directInUse)
    {
        for (auto& b : bands)
            b.process (left, right, frames);
        return;
    }
    // The sections run in series, in place, so their responses in dB add up, which is the sum
    // solveGraphic() works with.
    for (auto& d : directs)
    {
        if (!d.enabled)
            continue;
        const auto& k = d.c;
        for (std::size_t c = 0; c < 2; ++c)
        {
            double s1 = d.s[c][0], s2 = d.s[c][1];
            float* x = channels[c];
            for (std::int32_t i = 0; i < frames; ++i)
            {
                const double in = x[i];
                const double y = k[0] * in + s1;
                // Transposed direct form II, with k holding b0, b1, b2, a1, a2. This line needs
                // the previous s2, so it must run before s2 is overwritten.
                s1 = k[1] * in - k[3] * y + s2;
                s2 = k[2] * in - k[4] * y;
                x[i] = (float)y;
            }
            // Stores the states so that the next block continues without a break.
            d.s[c] = {s1, s2};
        }
    }
}
} // namespace halvek::fx
