// Discretisation by scaling and squaring of a truncated Taylor series on the augmented
// (n + 1) x (n + 1) matrix whose last column is the input; the per-sample step.
#include "fx/dynamics/TimingNetwork.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// One more than the nodes, for the input column; smaller networks use only the top left corner.
constexpr int maxSize = TimingNetwork::maxNodes + 1;
using Matrix = std::array<std::array<double, maxSize>, maxSize>;

double conductance (double resistance) noexcept
{
    return resistance > 0.0 ? 1.0 / resistance : 0.0;
}

double capacitanceOf (const TimingDescription& d, int node) noexcept
{
    return std::max (d.capacitance[(std::size_t)node], 1e-30);
}

Matrix multiply (const Matrix& a, const Matrix& b, int size) noexcept
{
    Matrix r{};
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < size; ++k)
                sum += a[(std::size_t)i][(std::size_t)k] * b[(std::size_t)k][(std::size_t)j];
            r[(std::size_t)i][(std::size_t)j] = sum;
        }
    return r;
}

// Computes e^m as (e^(m / 2^s))^(2^s): the matrix is shrunk until a short Taylor series is
// accurate, then the result is squared s times.
Matrix exponential (Matrix m, int size) noexcept
{
    double norm = 0.0;
    for (int i = 0; i < size; ++i)
    {
        double row = 0.0;
        for (int j = 0; j < size; ++j)
            row += std::abs (m[(std::size_t)i][(std::size_t)j]);
        norm = std::max (norm, row);
    }
    int squarings = 0;
    // Halves until the largest absolute row sum is at most 0.25, within the cap of 64 halvings. A
    // sum of 3 gives log2(12) = 3.58, so 4 halvings and 0.1875.
    if (norm > 0.25)
        squarings = std::min ((int)std::ceil (std::log2 (4.0 * norm)), 64);
    const double scale = std::ldexp (1.0, -squarings);
    for (auto& row : m)
        for (auto& v : row)
            v *= scale;

    Matrix e{};
    Matrix term{};
    for (int i = 0; i < size; ++i)
        e[(std::size_t)i][(std::size_t)i] = term[(std::size_t)i][(std::size_t)i] = 1.0;
    // Each pass turns m^(k-1)/(k-1)! into m^k/k!. With a row sum of 0.25 the first dropped term is
    // below 1e-21, far under double precision.
    for (int k = 1; k <= 14; ++k)
    {
        term = multiply (term, m, size);
        for (int i = 0; i < size; ++i)
            for (int j = 0; j < size; ++j)
            {
                term[(std::size_t)i][(std::size_t)j] /= k;
                e[(std::size_t)i][(std::size_t)j] += term[(std::size_t)i][(std::size_t)j];
            }
    }
    for (int s = 0; s < squarings; ++s)
        e = multiply (e, e, size);
    return e;
}

// Steady state of A x + b = 0 by Gauss-Jordan elimination with partial pivoting; 1 when singular.
double steadyGain (const Matrix& m, int n, const std::array<double, 3>& weights) noexcept
{
    std::array<std::array<double, maxSize>, TimingNetwork::maxNodes> a{};
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
            a[(std::size_t)i][(std::size_t)j] = m[(std::size_t)i][(std::size_t)j];
        // The input column moves to the right-hand side, hence the sign. Both sides carry the
        // factor dt, so it cancels from the gain.
        a[(std::size_t)i][(std::size_t)n] = -m[(std::size_t)i][(std::size_t)n];
    }
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs (a[(std::size_t)r][(std::size_t)col]) >
                std::abs (a[(std::size_t)pivot][(std::size_t)col]))
                pivot = r;
        // No usable pivot means no unique steady state, as when a node has no connected resistor.
        if (std::abs (a[(std::size_t)pivot][(std::size_t)col]) < 1e-300)
            return 1.0;
        std::swap (a[(std::size_t)pivot], a[(std::size_t)col]);
        const double p = a[(std::size_t)col][(std::size_t)col];
        for (int j = col; j <= n; ++j)
            a[(std::size_t)col][(std::size_t)j] /= p;
        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;
            const double f = a[(std::size_t)r][(std::size_t)col];
            for (int j = col; j <= n; ++j)
                a[(std::size_t)r][(std::size_t)j] -= f * a[(std::size_t)col][(std::size_t)j];
        }
    }
    double gain = 0.0;
    for (int i = 0; i < n; ++i)
        gain += weights[(std::size_t)i] * a[(std::size_t)i][(std::size_t)n];
    return gain;
}
} // namespace

// Call this after any change to description or sampleTime: step reads the matrices and nodeCount
// made here, while its closed form reads the description directly, so stale matrices would
// disagree with it.
void TimingNetwork::discretise() noexcept
{
    const auto& d = description;
    const int n = std::clamp ((int)d.nodes, 1, maxNodes);
    nodeCount = n;
    const double dt = sampleTime > 0.0 ? sampleTime : 1.0;
    const int states = 1 << n;
    for (int s = 0; s < states; ++s)
    {
        Matrix m{};
        for (int h = 0; h < n; ++h)
        {
            const double c = capacitanceOf (d, h);
            const bool charging = (s >> h) & 1;
            const double gs = conductance (charging ? d.chargeResistance[(std::size_t)h]
                                                    : d.dischargeResistance[(std::size_t)h]);
            double total = conductance (d.groundResistance[(std::size_t)h]) + gs;
            for (int i = 0; i < n; ++i)
            {
                if (i == h)
                    continue;
                // The smaller index comes first, so one stored resistor couples both nodes equally
                // and the lower triangle is ignored.
                const double gc = conductance (
                    d.couplingResistance[(std::size_t)std::min (h, i)][(std::size_t)std::max (h, i)]);
                m[(std::size_t)h][(std::size_t)i] = dt * gc / c;
                total += gc;
            }
            m[(std::size_t)h][(std::size_t)h] = -dt * total / c;
            // The row of the input stays zero, so the exponential holds the input constant over
            // the sample. For one node of 1 uF charged through 1 kohm at 48 kHz this entry is
            // 0.0208, giving Ad = 0.979 and Bd = 0.0206.
            m[(std::size_t)h][(std::size_t)n] = dt * gs / c;
        }
        // Only the last state has every bit set. One node charged through 1 kohm against 9 kohm to
        // ground gives 0.9.
        if (s == states - 1)
            dcGain = steadyGain (m, n, d.outputWeight);

        const Matrix e = exponential (m, n + 1);
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
                ad[(std::size_t)s][(std::size_t) (i * 3 + j)] = e[(std::size_t)i][(std::size_t)j];
            bd[(std::size_t)s][(std::size_t)i] = e[(std::size_t)i][(std::size_t)n];
        }
    }
}

double TimingNetwork::step (double target, double releaseScale, double attackScale) noexcept
{
    const auto& d = description;
    const int n = nodeCount;
    const double dt = sampleTime > 0.0 ? sampleTime : 1.0;
    const bool chargingZero = target > state[0];

    // The matrices hold only unscaled resistors, so a single node whose active scale differs from
    // 1 is solved directly here.
    if (n == 1 && (chargingZero ? attackScale : releaseScale) != 1.0)
    {
        // Closed form with the scaled conductance of the conducting diode's resistor.
        double g = 0.0;
        if (chargingZero)
            g = d.chargeResistance[0] > 0.0 ? attackScale / d.chargeResistance[0] : 0.0;
        else
        {
            const double r = d.dischargeResistance[0] * releaseScale;
            g = r > 0.0 ? 1.0 / r : 0.0;
        }
        const double h = conductance (d.groundResistance[0]) + g;
        // With no conductance the equilibrium is 0 and the exponential 1, which leaves the node
        // where it was.
        const double equilibrium = h > 0.0 ? g * target / h : 0.0;
        state[0] = equilibrium + (state[0] - equilibrium) * std::exp (-dt * h / capacitanceOf (d, 0));
        return state[0] * d.outputWeight[0];
    }

    // Each bit compares the target with the node before the step; equality counts as discharging,
    // and the choice holds for the whole sample.
    int bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= (target > state[(std::size_t)i] ? 1 : 0) << i;
    const auto& a = ad[(std::size_t)bits];
    const auto& b = bd[(std::size_t)bits];
    // Every row must read the old voltages, so the new ones are gathered apart and stored
    // together.
    std::array<double, 3> next{};
    for (int i = 0; i < n; ++i)
    {
        double sum = b[(std::size_t)i] * target;
        for (int j = 0; j < n; ++j)
            sum += a[(std::size_t) (i * 3 + j)] * state[(std::size_t)j];
        next[(std::size_t)i] = sum;
    }
    state = next;

    // The matrix step already charged node 0 at the normal rate; this adds attackScale - 1 times
    // that rate through the same resistor. At a scale of 3, with dt / RC = 0.0208, it closes a
    // further 4.1% of the remaining gap.
    if (n > 1 && attackScale > 1.0 && target > state[0] && d.chargeResistance[0] > 0.0)
        state[0] = target + (state[0] - target) * std::exp (-(attackScale - 1.0) * dt /
                                                            (d.chargeResistance[0] * capacitanceOf (d, 0)));

    double out = 0.0;
    for (int i = 0; i < n; ++i)
        out += d.outputWeight[(std::size_t)i] * state[(std::size_t)i];
    return out;
}
} // namespace halvek::fx
