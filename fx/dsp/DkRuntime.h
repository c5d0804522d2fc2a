// A DK model run sample by sample in single precision: the port voltages are predicted from the
// state, the anti-parallel diode pairs are solved by a damped Newton iteration with junction
// limiting, then the output is read and the state advanced. Loading new matrices keeps the running
// state (x, v, i) and the tolerance, so a circuit whose values change but whose topology stays the
// same runs on without a click. Audio thread; allocates nothing.
#pragma once

#include "fx/dsp/DkModel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// MaxStates and MaxPorts bound the models it takes; the matrices are zero-padded to them so the
// products run over fixed sizes. With MaxPorts 0 it is the linear variant.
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
        x.fill (0.0f);
        v.fill (0.0f);
        i.fill (0.0f);
    }
    // Newton stops once no port voltage moves by this much (V).
    void setTolerance (float volts) noexcept { tolerance = volts; }

    // One sample: input u in, output out. The port currents of the sample stay readable.
    float step (float u) noexcept;

    float portCurrent (int port) const noexcept { return i[(std::size_t)port]; }
    float portVoltage (int port) const noexcept { return v[(std::size_t)port]; }
    int ports() const noexcept { return portCount; }
    // True when every state, port voltage and current is finite.
    bool finite() const noexcept;

private:
    using StateVector = std::array<float, MaxStates>;
    using PortVector = std::array<float, MaxPorts>;

    void solvePorts (const PortVector& p) noexcept;

    std::array<StateVector, MaxStates> a{}; // a[row][column]
    StateVector b{}, d{};
    std::array<PortVector, MaxStates> c{};
    std::array<StateVector, MaxPorts> g{};
    std::array<PortVector, MaxPorts> k{};
    PortVector f{}, h{};
    float e = 0.0f;
    PortVector is{}, nVt{}, invNVt{}, vcrit{};
    int portCount = 0;
    float tolerance = 0.001f;

    StateVector x{};
    PortVector v{}, i{};
};

using DkRuntime = DkRuntimeOf<DkModel::maxStates, DkModel::maxPorts>;
using LinearDkRuntime = DkRuntimeOf<DkModel::maxLinearStates, 0>;

template <int MaxStates, int MaxPorts> bool DkRuntimeOf<MaxStates, MaxPorts>::load (const DkModel& m) noexcept
{
    if (m.states > MaxStates || m.ports > MaxPorts)
        return false;
    const auto ns = (std::size_t)m.states, np = (std::size_t)m.ports;
    for (std::size_t r = 0; r < (std::size_t)MaxStates; ++r)
    {
        for (std::size_t col = 0; col < (std::size_t)MaxStates; ++col)
            a[r][col] = r < ns && col < ns ? (float)m.a[r][col] : 0.0f;
        b[r] = r < ns ? (float)m.b[r] : 0.0f;
        d[r] = r < ns ? (float)m.d[r] : 0.0f;
        for (std::size_t p = 0; p < (std::size_t)MaxPorts; ++p)
            c[r][p] = r < ns && p < np ? (float)m.c[r][p] : 0.0f;
    }
    e = (float)m.e;
    for (std::size_t p = 0; p < (std::size_t)MaxPorts; ++p)
    {
        const bool used = p < np;
        f[p] = used ? (float)m.f[p] : 0.0f;
        h[p] = used ? (float)m.h[p] : 0.0f;
        for (std::size_t s = 0; s < (std::size_t)MaxStates; ++s)
            g[p][s] = used && s < ns ? (float)m.g[p][s] : 0.0f;
        for (std::size_t q = 0; q < (std::size_t)MaxPorts; ++q)
            k[p][q] = used && q < np ? (float)m.k[p][q] : 0.0f;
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
    float sum = 0.0f;
    for (float s : x)
        sum += s * 0.0f;
    for (std::size_t p = 0; p < (std::size_t)MaxPorts; ++p)
        sum += v[p] * 0.0f + i[p] * 0.0f;
    return sum == 0.0f;
}

template <int MaxStates, int MaxPorts> float DkRuntimeOf<MaxStates, MaxPorts>::step (float u) noexcept
{
    if constexpr (MaxPorts > 0)
    {
        PortVector p{};
        for (std::size_t q = 0; q < (std::size_t)MaxPorts; ++q)
        {
            float sum = h[q] * u;
            for (std::size_t s = 0; s < (std::size_t)MaxStates; ++s)
                sum += g[q][s] * x[s];
            p[q] = sum;
        }
        solvePorts (p);
    }

    float y = e * u;
    for (std::size_t s = 0; s < (std::size_t)MaxStates; ++s)
        y += d[s] * x[s];
    StateVector next{};
    for (std::size_t r = 0; r < (std::size_t)MaxStates; ++r)
    {
        float sum = b[r] * u;
        for (std::size_t s = 0; s < (std::size_t)MaxStates; ++s)
            sum += a[r][s] * x[s];
        next[r] = sum;
    }
    if constexpr (MaxPorts > 0)
    {
        for (std::size_t q = 0; q < (std::size_t)MaxPorts; ++q)
            y += f[q] * i[q];
        for (std::size_t r = 0; r < (std::size_t)MaxStates; ++r)
            for (std::size_t q = 0; q < (std::size_t)MaxPorts; ++q)
                next[r] += c[r][q] * i[q];
    }
    x = next;
    return y;
}

template <int MaxStates, int MaxPorts>
void DkRuntimeOf<MaxStates, MaxPorts>::solvePorts (const PortVector& p) noexcept
{
    const int np = portCount;
    PortVector current{}, conductance{}, previous{};
    for (int iteration = 0; iteration < maxIterations; ++iteration)
    {
        // The diode pairs' currents and conductances at v, and the residual of v = p + K i(v).
        float jac[MaxPorts][MaxPorts + 1];
        for (int q = 0; q < np; ++q)
        {
            // Clamped to +-80 (NaN to -80) by comparisons, which compile to no library call.
            float arg = v[(std::size_t)q] * invNVt[(std::size_t)q];
            arg = arg > -80.0f ? (arg < 80.0f ? arg : 80.0f) : -80.0f;
            const float ePlus = fastExp (arg), eMinus = fastExp (-arg);
            current[(std::size_t)q] = is[(std::size_t)q] * (ePlus - eMinus);
            conductance[(std::size_t)q] = is[(std::size_t)q] * invNVt[(std::size_t)q] * (ePlus + eMinus);
        }
        for (int q = 0; q < np; ++q)
        {
            float r = p[(std::size_t)q] - v[(std::size_t)q];
            for (int m = 0; m < np; ++m)
            {
                r += k[(std::size_t)q][(std::size_t)m] * current[(std::size_t)m];
                jac[q][m] =
                    k[(std::size_t)q][(std::size_t)m] * conductance[(std::size_t)m] - (q == m ? 1.0f : 0.0f);
            }
            jac[q][np] = r;
        }
        // J d = r by elimination with partial pivoting; the step is v - d.
        for (int col = 0; col < np; ++col)
        {
            int pivot = col;
            for (int r = col + 1; r < np; ++r)
                if (std::fabs (jac[r][col]) > std::fabs (jac[pivot][col]))
                    pivot = r;
            if (pivot != col)
                for (int m = 0; m <= np; ++m)
                    std::swap (jac[pivot][m], jac[col][m]);
            for (int r = col + 1; r < np; ++r)
            {
                const float factor = jac[r][col] / jac[col][col];
                for (int m = col; m <= np; ++m)
                    jac[r][m] -= factor * jac[col][m];
            }
        }
        float delta[MaxPorts];
        for (int r = np - 1; r >= 0; --r)
        {
            float sum = jac[r][np];
            for (int m = r + 1; m < np; ++m)
                sum -= jac[r][m] * delta[m];
            delta[r] = sum / jac[r][r];
        }

        float largestMove = 0.0f;
        for (int q = 0; q < np; ++q)
        {
            const auto qi = (std::size_t)q;
            const float old = v[qi];
            float proposed = old - delta[q];
            // Junction limiting on magnitudes, so a step far up the exponential cannot overshoot.
            const float sign = proposed >= 0.0f ? 1.0f : -1.0f;
            float magnitude = std::fabs (proposed);
            const float oldAlong = old * sign;
            if (magnitude > vcrit[qi] && std::fabs (magnitude - oldAlong) > 2.0f * nVt[qi])
            {
                if (oldAlong > 0.0f)
                {
                    const float w = 1.0f + (magnitude - oldAlong) * invNVt[qi];
                    magnitude = w > 0.0f ? oldAlong + nVt[qi] * std::log (w) : vcrit[qi];
                }
                else
                    magnitude = nVt[qi] * std::log (magnitude * invNVt[qi]);
            }
            proposed = magnitude * sign;
            const float move = std::fabs (proposed - old);
            largestMove = move > largestMove ? move : largestMove;
            previous[qi] = old;
            v[qi] = proposed;
        }
        if (!(largestMove >= tolerance))
            break;
    }
    // The currents of the sample: the linearisation at the last iterate's starting point.
    for (int q = 0; q < np; ++q)
    {
        const auto qi = (std::size_t)q;
        i[qi] = current[qi] + conductance[qi] * (v[qi] - previous[qi]);
    }
}
} // namespace halvek::fx
