// A DK model run sample by sample in single precision: the port voltages are predicted from the
// state, the anti-parallel diode pairs are solved by a damped Newton iteration with junction
// limiting, then the output is read and the state advanced. Loading new matrices keeps the running
// state (x, v, i) and the tolerance, so a circuit whose values change but whose topology stays the
// same runs on without a click. Audio thread; allocates nothing.
#pragma once

#include "core/dsp/FloatLanes.h"
#include "fx/dsp/DkModel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace halvek::fx
{
// e^a for |a| <= 80 by 2^(a log2 e): the integer part is built as the float exponent, the
// fraction by a polynomial of degree 6 (relative error about 1e-5).
inline float fastExp (float a) noexcept
{
    const float t = a * 1.44269504f;
    // floor without a library call: truncation moves negative non-integers up by one.
    std::int32_t whole = (std::int32_t)t;
    whole -= t < (float)whole ? 1 : 0;
    const float f = t - (float)whole;
    const float p =
        1.0f +
        f * (0.6931472f +
             f * (0.2402265f + f * (0.05550411f + f * (0.00961813f + f * (0.00133336f + f * 1.5404e-4f)))));
    const std::int32_t bits = (whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// fastExp of each lane.
inline FloatLanes fastExp (FloatLanes a) noexcept
{
    const FloatLanes t = a * 1.44269504f;
    IntLanes whole = __builtin_convertvector(t, IntLanes);
    whole += (IntLanes)(t < __builtin_convertvector(whole, FloatLanes)); // a true lane reads -1
    const FloatLanes f = t - __builtin_convertvector(whole, FloatLanes);
    const FloatLanes p =
        1.0f +
        f * (0.6931472f +
             f * (0.2402265f + f * (0.05550411f + f * (0.00961813f + f * (0.00133336f + f * 1.5404e-4f)))));
    const IntLanes bits = (whole + 127) << 23;
    return p * (FloatLanes)bits;
}

// MaxStates and MaxPorts bound the models it takes; the matrices are zero-padded to them so the
// products run over fixed sizes. With MaxPorts 0 it is the linear variant. The products that
// make the states are kept by column, four rows in each lane group, and every sum runs over the
// columns in the model's order; the ports (at most four) are one lane group.
template <int MaxStates, int MaxPorts> class DkRuntimeOf
{
public:
    static constexpr int maxIterations = 100;

    // Takes the model's matrices (in float) and port constants; keeps x, v, i and the tolerance.
    // False, and nothing changed, when the model exceeds this runtime's sizes.
    bool load (const DkModel& model) noexcept;
    // Zeroes x, v and i.
    void clear() noexcept
    {
        for (auto& lanes : x)
            lanes = FloatLanes{};
        v = i = FloatLanes{};
    }
    // Newton stops once no port voltage moves by this much (V).
    void setTolerance (float volts) noexcept { tolerance = volts; }

    // One sample: input u in, output out. The port currents of the sample stay readable.
    float step (float u) noexcept;

    float portCurrent (int port) const noexcept { return i[port]; }
    float portVoltage (int port) const noexcept { return v[port]; }
    int ports() const noexcept { return portCount; }
    // True when every state, port voltage and current is finite.
    bool finite() const noexcept;

private:
    static constexpr int stateGroups = (MaxStates + 3) / 4;
    static_assert (MaxPorts >= 0 && MaxPorts <= 4, "the ports fill one lane group");
    static constexpr int portSlots = MaxPorts > 0 ? MaxPorts : 1;

    // p: the predicted port voltages, port q in lane q. Np is the model's port count, fixed at
    // compile time so that the small loops over the ports unroll.
    template <int Np> void solvePorts (FloatLanes p) noexcept;
    // x' = A x + B u + C i from the states before the step.
    template <std::size_t... Group>
    void advance (const float* state, float u, std::index_sequence<Group...>) noexcept;

    // Element (row, column) of A sits in lane row % 4 of a[column][row / 4]; B and C likewise.
    FloatLanes a[MaxStates][stateGroups]{};
    FloatLanes c[portSlots][stateGroups]{};
    FloatLanes b[stateGroups]{};
    FloatLanes g[MaxStates]{}; // lane q of g[s]: G (q, s)
    FloatLanes h{}, f{};
    float d[MaxStates]{};
    // K (q, m) in lane m of kRows[q] and in lane q of kColumns[m].
    FloatLanes kRows[portSlots]{}, kColumns[portSlots]{};
    float e = 0.0f;
    FloatLanes is{}, nVt{}, invNVt{}, vcrit{};
    int portCount = 0;
    float tolerance = 0.001f;

    FloatLanes x[stateGroups]{}; // state s in lane s % 4 of x[s / 4]
    FloatLanes v{}, i{};
};

using DkRuntime = DkRuntimeOf<DkModel::maxStates, DkModel::maxPorts>;
using LinearDkRuntime = DkRuntimeOf<DkModel::maxLinearStates, 0>;

template <int MaxStates, int MaxPorts> bool DkRuntimeOf<MaxStates, MaxPorts>::load (const DkModel& m) noexcept
{
    if (m.states > MaxStates || m.ports > MaxPorts)
        return false;
    const auto ns = (std::size_t)m.states, np = (std::size_t)m.ports;
    for (auto& column : a)
        for (auto& lanes : column)
            lanes = FloatLanes{};
    for (auto& column : c)
        for (auto& lanes : column)
            lanes = FloatLanes{};
    for (auto& lanes : b)
        lanes = FloatLanes{};
    for (auto& lanes : g)
        lanes = FloatLanes{};
    for (std::size_t r = 0; r < ns; ++r)
    {
        for (std::size_t col = 0; col < ns; ++col)
            a[col][r / 4][r % 4] = (float)m.a[r][col];
        b[r / 4][r % 4] = (float)m.b[r];
        for (std::size_t p = 0; p < np; ++p)
            c[p][r / 4][r % 4] = (float)m.c[r][p];
    }
    for (std::size_t r = 0; r < (std::size_t)MaxStates; ++r)
        d[r] = r < ns ? (float)m.d[r] : 0.0f;
    e = (float)m.e;
    h = f = FloatLanes{};
    for (std::size_t p = 0; p < (std::size_t)MaxPorts; ++p)
    {
        const bool used = p < np;
        if (used)
        {
            f[p] = (float)m.f[p];
            h[p] = (float)m.h[p];
            for (std::size_t s = 0; s < ns; ++s)
                g[s][p] = (float)m.g[p][s];
        }
        for (std::size_t q = 0; q < (std::size_t)MaxPorts; ++q)
        {
            const float value = used && q < np ? (float)m.k[p][q] : 0.0f;
            kRows[p][q] = value;
            kColumns[q][p] = value;
        }
        // An unused port carries no current: Is 0 and a harmless nVt.
        const double n = used ? m.nVt[p] : 1.0;
        const double s = used ? m.is[p] : 0.0;
        is[p] = (float)s;
        nVt[p] = (float)n;
        invNVt[p] = (float)(1.0 / n);
        vcrit[p] = used ? (float)(n * std::log (n / (std::sqrt (2.0) * s))) : 0.0f;
    }
    portCount = m.ports;
    return true;
}

template <int MaxStates, int MaxPorts> bool DkRuntimeOf<MaxStates, MaxPorts>::finite() const noexcept
{
    // Any infinity or NaN turns the sum of the values times zero into NaN.
    FloatLanes sum = v * 0.0f + i * 0.0f;
    for (const auto& lanes : x)
        sum += lanes * 0.0f;
    return sum[0] + sum[1] + sum[2] + sum[3] == 0.0f;
}

template <int MaxStates, int MaxPorts> float DkRuntimeOf<MaxStates, MaxPorts>::step (float u) noexcept
{
    float state[stateGroups * 4];
    std::memcpy (state, x, sizeof state);
    if constexpr (MaxPorts > 0)
    {
        FloatLanes p = h * u;
        for (int s = 0; s < MaxStates; ++s)
            p += g[s] * state[s];
        switch (portCount)
        {
        case 1:
            solvePorts<1> (p);
            break;
        case 2:
            solvePorts<(MaxPorts >= 2 ? 2 : 1)> (p);
            break;
        case 3:
            solvePorts<(MaxPorts >= 3 ? 3 : 1)> (p);
            break;
        case 4:
            solvePorts<(MaxPorts >= 4 ? 4 : 1)> (p);
            break;
        default: // a model without ports has nothing to solve
            break;
        }
    }

    float y = e * u;
    for (int s = 0; s < MaxStates; ++s)
        y += d[s] * state[s];
    for (int q = 0; q < MaxPorts; ++q)
        y += f[q] * i[q];
    advance (state, u, std::make_index_sequence<stateGroups>{});
    return y;
}

template <int MaxStates, int MaxPorts>
template <std::size_t... Group>
void DkRuntimeOf<MaxStates, MaxPorts>::advance (const float* state, float u,
                                                std::index_sequence<Group...>) noexcept
{
    // One accumulator per lane group, each spelled out so that they all stay in registers.
    FloatLanes next[] = {(b[Group] * u)...};
    for (int s = 0; s < MaxStates; ++s)
    {
        const float value = state[s];
        ((next[Group] += a[s][Group] * value), ...);
    }
    for (int q = 0; q < MaxPorts; ++q)
    {
        const float current = i[q];
        ((next[Group] += c[q][Group] * current), ...);
    }
    ((x[Group] = next[Group]), ...);
}

template <int MaxStates, int MaxPorts>
template <int Np>
void DkRuntimeOf<MaxStates, MaxPorts>::solvePorts (FloatLanes p) noexcept
{
    constexpr int np = Np;
    // Lane q of unit[q] is 1: the identity's rows.
    constexpr FloatLanes unit[4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f, 0.0f},
                                    {0.0f, 0.0f, 1.0f, 0.0f},
                                    {0.0f, 0.0f, 0.0f, 1.0f}};
    FloatLanes current{}, conductance{}, previous{};
    for (int iteration = 0; iteration < maxIterations; ++iteration)
    {
        // The diode pairs' currents and conductances at v (an unused port reads 0), clamped to +-80
        // (NaN to -80) by comparisons, which compile to no library call.
        FloatLanes arg = v * invNVt;
        arg = arg > -80.0f ? (arg < 80.0f ? arg : 80.0f) : -80.0f;
        const FloatLanes ePlus = fastExp (arg), eMinus = fastExp (-arg);
        current = is * (ePlus - eMinus);
        conductance = is * invNVt * (ePlus + eMinus);

        // The residual of v = p + K i(v) and the Jacobian's rows. Lanes past the ports (and, while
        // eliminating, left of the pivot column) are never read.
        FloatLanes residual = p - v;
        for (int m = 0; m < np; ++m)
            residual += kColumns[m] * current[m];
        FloatLanes rows[np];
        float rhs[np];
        for (int q = 0; q < np; ++q)
        {
            rows[q] = kRows[q] * conductance - unit[q];
            rhs[q] = residual[q];
        }
        // J d = r by elimination with partial pivoting; the step is v - d.
        for (int col = 0; col < np; ++col)
        {
            int pivot = col;
            for (int r = col + 1; r < np; ++r)
                if (std::fabs (rows[r][col]) > std::fabs (rows[pivot][col]))
                    pivot = r;
            if (pivot != col)
            {
                std::swap (rows[pivot], rows[col]);
                std::swap (rhs[pivot], rhs[col]);
            }
            for (int r = col + 1; r < np; ++r)
            {
                const float factor = rows[r][col] / rows[col][col];
                rows[r] -= factor * rows[col];
                rhs[r] -= factor * rhs[col];
            }
        }
        float delta[np];
        for (int r = np - 1; r >= 0; --r)
        {
            float sum = rhs[r];
            for (int m = r + 1; m < np; ++m)
                sum -= rows[r][m] * delta[m];
            delta[r] = sum / rows[r][r];
        }

        float largestMove = 0.0f;
        for (int q = 0; q < np; ++q)
        {
            const float old = v[q];
            float proposed = old - delta[q];
            // Junction limiting on magnitudes, so a step far up the exponential cannot overshoot.
            const float sign = proposed >= 0.0f ? 1.0f : -1.0f;
            float magnitude = std::fabs (proposed);
            const float oldAlong = old * sign;
            if (magnitude > vcrit[q] && std::fabs (magnitude - oldAlong) > 2.0f * nVt[q])
            {
                if (oldAlong > 0.0f)
                {
                    const float w = 1.0f + (magnitude - oldAlong) * invNVt[q];
                    magnitude = w > 0.0f ? oldAlong + nVt[q] * std::log (w) : vcrit[q];
                }
                else
                    magnitude = nVt[q] * std::log (magnitude * invNVt[q]);
            }
            proposed = magnitude * sign;
            const float move = std::fabs (proposed - old);
            largestMove = move > largestMove ? move : largestMove;
            previous[q] = old;
            v[q] = proposed;
        }
        if (!(largestMove >= tolerance))
            break;
    }
    // The currents of the sample: the linearisation at the last iterate's starting point.
    const FloatLanes linearised = current + conductance * (v - previous);
    for (int q = 0; q < np; ++q)
        i[q] = linearised[q];
}
} // namespace halvek::fx
