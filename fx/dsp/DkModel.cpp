// Nodal DK derivation: the nodal matrix with trapezoidal companions, its inverse, and the
// projections of that inverse onto the states, ports and output.
#include "fx/dsp/DkModel.h"

#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr int maxDim = Netlist::maxNodes;
template <std::size_t N> using Square = std::array<std::array<double, N>, N>;
using Matrix = Square<maxDim>;
using InductorMatrix = Square<Netlist::maxInductors>;

// Gauss-Jordan inversion with partial pivoting of the leading n x n block of m into inverse; false
// on a pivot of exactly zero. m is destroyed.
template <std::size_t N> bool invert (Square<N>& m, Square<N>& inverse, int n) noexcept
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            inverse[(std::size_t)r][(std::size_t)c] = r == c ? 1.0 : 0.0;
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs (m[(std::size_t)r][(std::size_t)col]) >
                std::abs (m[(std::size_t)pivot][(std::size_t)col]))
                pivot = r;
        if (m[(std::size_t)pivot][(std::size_t)col] == 0.0)
            return false;
        std::swap (m[(std::size_t)pivot], m[(std::size_t)col]);
        std::swap (inverse[(std::size_t)pivot], inverse[(std::size_t)col]);
        auto& pr = m[(std::size_t)col];
        auto& pi = inverse[(std::size_t)col];
        const double scale = 1.0 / pr[(std::size_t)col];
        for (int c = 0; c < n; ++c)
        {
            pr[(std::size_t)c] *= scale;
            pi[(std::size_t)c] *= scale;
        }
        for (int r = 0; r < n; ++r)
        {
            if (r == col)
                continue;
            const double factor = m[(std::size_t)r][(std::size_t)col];
            if (factor == 0.0)
                continue;
            auto& mr = m[(std::size_t)r];
            auto& ir = inverse[(std::size_t)r];
            for (int c = 0; c < n; ++c)
            {
                mr[(std::size_t)c] -= factor * pr[(std::size_t)c];
                ir[(std::size_t)c] -= factor * pi[(std::size_t)c];
            }
        }
    }
    return true;
}

// Row index of node `node` in the nodal matrix, or -1 for ground.
inline int row (std::int32_t node) noexcept
{
    return node > 0 ? node - 1 : -1;
}

// Adds g between rows ra and rb with the two-terminal stamp (ground ends stamp nothing).
void stamp (Matrix& m, int ra, int rb, double g) noexcept
{
    if (ra >= 0)
        m[(std::size_t)ra][(std::size_t)ra] += g;
    if (rb >= 0)
        m[(std::size_t)rb][(std::size_t)rb] += g;
    if (ra >= 0 && rb >= 0)
    {
        m[(std::size_t)ra][(std::size_t)rb] -= g;
        m[(std::size_t)rb][(std::size_t)ra] -= g;
    }
}

void add (Matrix& m, int r, int c, double v) noexcept
{
    if (r >= 0 && c >= 0)
        m[(std::size_t)r][(std::size_t)c] += v;
}

// The voltage across the pair (a, b) of a solution column: S[a][col] - S[b][col].
inline double across (const Matrix& s, int ra, int rb, int col) noexcept
{
    return (ra >= 0 ? s[(std::size_t)ra][(std::size_t)col] : 0.0) -
           (rb >= 0 ? s[(std::size_t)rb][(std::size_t)col] : 0.0);
}
} // namespace

bool buildDkModel (const Netlist& net, double period, DkModel& model) noexcept
{
    const int n = net.nodeCount; // node rows 0..n-2, source-current row n-1
    const int nc = net.capacitorCount, nl = net.inductorCount, np = net.portCount;
    const int ns = nc + nl;
    const int stateLimit = np > 0 ? DkModel::maxStates : DkModel::maxLinearStates;
    if (n < 2 || n > maxDim || ns > stateLimit || np > DkModel::maxPorts || nl > Netlist::maxInductors ||
        net.inputNode <= 0 || net.inputNode >= n || net.outputNode < 0 || net.outputNode >= n ||
        !(period > 0.0))
        return false;

    Matrix m{}, s{};
    // Inductance matrix and its inverse; Gamma = (T/2) Lm^-1.
    InductorMatrix gamma{};
    if (nl > 0)
    {
        InductorMatrix lm{};
        for (int i = 0; i < nl; ++i)
            for (int j = 0; j < nl; ++j)
            {
                const double li = net.inductors[(std::size_t)i].value,
                             lj = net.inductors[(std::size_t)j].value;
                lm[(std::size_t)i][(std::size_t)j] =
                    i == j ? li : net.coupling[(std::size_t)i][(std::size_t)j] * std::sqrt (li * lj);
            }
        if (!invert (lm, gamma, nl))
            return false;
        for (int i = 0; i < nl; ++i)
            for (int j = 0; j < nl; ++j)
                gamma[(std::size_t)i][(std::size_t)j] *= 0.5 * period;
    }

    for (int i = 0; i < net.resistorCount; ++i)
    {
        const auto& r = net.resistors[(std::size_t)i];
        stamp (m, row (r.a), row (r.b), 1.0 / r.value);
    }
    for (int i = 0; i < nc; ++i)
    {
        const auto& c = net.capacitors[(std::size_t)i];
        stamp (m, row (c.a), row (c.b), 2.0 * c.value / period);
    }
    for (int i = 0; i < nl; ++i)
        for (int j = 0; j < nl; ++j)
        {
            const auto& li = net.inductors[(std::size_t)i];
            const auto& lj = net.inductors[(std::size_t)j];
            const double g = gamma[(std::size_t)i][(std::size_t)j];
            add (m, row (li.a), row (lj.a), g);
            add (m, row (li.b), row (lj.b), g);
            add (m, row (li.a), row (lj.b), -g);
            add (m, row (li.b), row (lj.a), -g);
        }
    const int source = n - 1;
    m[(std::size_t)source][(std::size_t)row (net.inputNode)] = 1.0;
    m[(std::size_t)row (net.inputNode)][(std::size_t)source] = 1.0;
    if (!invert (m, s, n))
        return false;

    // The nodes of state k (capacitors first) and of port p.
    const auto stateNodes = [&] (int k) -> const Netlist::Element&
    { return k < nc ? net.capacitors[(std::size_t)k] : net.inductors[(std::size_t) (k - nc)]; };

    // Solution z = S (sum_k rhs_k x_k + e_source u + sum_p rhs_p i_p), where a capacitor's history
    // enters its node pair as +x, an inductor's as -x and a port's current as -i.
    // The voltage across pair (a, b) caused by a unit of right-hand side on pair (c, d) with sign sg:
    const auto response = [&] (int ra, int rb, int rc, int rd, double sg)
    {
        double v = 0.0;
        if (rc >= 0)
            v += across (s, ra, rb, rc);
        if (rd >= 0)
            v -= across (s, ra, rb, rd);
        return sg * v;
    };

    // Voltage across every state's pair, per state column, input and port column.
    double vx[DkModel::maxStates][DkModel::maxStates]{}, vu[DkModel::maxStates]{},
        vi[DkModel::maxStates][DkModel::maxPorts]{};
    for (int k = 0; k < ns; ++k)
    {
        const auto& ek = stateNodes (k);
        const int ra = row (ek.a), rb = row (ek.b);
        for (int j = 0; j < ns; ++j)
        {
            const auto& ej = stateNodes (j);
            vx[k][j] = response (ra, rb, row (ej.a), row (ej.b), j < nc ? 1.0 : -1.0);
        }
        vu[k] = across (s, ra, rb, source);
        for (int p = 0; p < np; ++p)
        {
            const auto& port = net.ports[(std::size_t)p];
            vi[k][p] = response (ra, rb, row (port.a), row (port.b), -1.0);
        }
    }

    model = DkModel{};
    model.states = ns;
    model.ports = np;
    // Capacitor: x' = 2 g v - x. Inductors: x_L' = 2 Gamma v_L + x_L.
    for (int k = 0; k < ns; ++k)
    {
        const auto rowOfQ = [&] (auto&& voltage)
        {
            if (k < nc)
                return 2.0 * (2.0 * net.capacitors[(std::size_t)k].value / period) * voltage (k);
            double sum = 0.0;
            for (int j = 0; j < nl; ++j)
                sum += 2.0 * gamma[(std::size_t) (k - nc)][(std::size_t)j] * voltage (nc + j);
            return sum;
        };
        for (int j = 0; j < ns; ++j)
            model.a[(std::size_t)k][(std::size_t)j] = rowOfQ ([&] (int q) { return vx[q][j]; });
        model.a[(std::size_t)k][(std::size_t)k] += k < nc ? -1.0 : 1.0;
        model.b[(std::size_t)k] = rowOfQ ([&] (int q) { return vu[q]; });
        for (int p = 0; p < np; ++p)
            model.c[(std::size_t)k][(std::size_t)p] = rowOfQ ([&] (int q) { return vi[q][p]; });
    }

    const int ro = row (net.outputNode);
    for (int j = 0; j < ns; ++j)
    {
        const auto& ej = stateNodes (j);
        model.d[(std::size_t)j] = response (ro, -1, row (ej.a), row (ej.b), j < nc ? 1.0 : -1.0);
    }
    model.e = across (s, ro, -1, source);
    for (int p = 0; p < np; ++p)
    {
        const auto& port = net.ports[(std::size_t)p];
        const int pa = row (port.a), pb = row (port.b);
        model.f[(std::size_t)p] = response (ro, -1, pa, pb, -1.0);
        for (int j = 0; j < ns; ++j)
        {
            const auto& ej = stateNodes (j);
            model.g[(std::size_t)p][(std::size_t)j] =
                response (pa, pb, row (ej.a), row (ej.b), j < nc ? 1.0 : -1.0);
        }
        model.h[(std::size_t)p] = across (s, pa, pb, source);
        for (int q = 0; q < np; ++q)
        {
            const auto& other = net.ports[(std::size_t)q];
            model.k[(std::size_t)p][(std::size_t)q] = response (pa, pb, row (other.a), row (other.b), -1.0);
        }
        model.is[(std::size_t)p] = port.is;
        model.nVt[(std::size_t)p] = port.nVt;
    }

    // A model that is not finite is as unusable as a singular one.
    double check = model.e;
    for (int k = 0; k < ns; ++k)
    {
        check += model.b[(std::size_t)k] + model.d[(std::size_t)k];
        for (int j = 0; j < ns; ++j)
            check += model.a[(std::size_t)k][(std::size_t)j];
        for (int p = 0; p < np; ++p)
            check += model.c[(std::size_t)k][(std::size_t)p] + model.g[(std::size_t)p][(std::size_t)k];
    }
    for (int p = 0; p < np; ++p)
    {
        check += model.f[(std::size_t)p] + model.h[(std::size_t)p];
        for (int q = 0; q < np; ++q)
            check += model.k[(std::size_t)p][(std::size_t)q];
    }
    return std::isfinite (check);
}

std::complex<double> frequencyResponse (const DkModel& model, double hz, double period) noexcept
{
    using cd = std::complex<double>;
    const int ns = model.states;
    const double w = 2.0 * 3.14159265358979323846 * hz * period;
    const cd z (std::cos (w), std::sin (w));
    // (z I - A) X = B by Gaussian elimination with partial pivoting on the modulus.
    cd m[DkModel::maxStates][DkModel::maxStates + 1];
    for (int r = 0; r < ns; ++r)
    {
        for (int c = 0; c < ns; ++c)
            m[r][c] = (r == c ? z : cd (0.0)) - model.a[(std::size_t)r][(std::size_t)c];
        m[r][ns] = model.b[(std::size_t)r];
    }
    for (int col = 0; col < ns; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < ns; ++r)
            if (std::abs (m[r][col]) > std::abs (m[pivot][col]))
                pivot = r;
        if (m[pivot][col] == cd (0.0))
            return {std::nan (""), std::nan ("")};
        if (pivot != col)
            for (int c = 0; c <= ns; ++c)
                std::swap (m[pivot][c], m[col][c]);
        for (int r = col + 1; r < ns; ++r)
        {
            const cd factor = m[r][col] / m[col][col];
            for (int c = col; c <= ns; ++c)
                m[r][c] -= factor * m[col][c];
        }
    }
    cd x[DkModel::maxStates];
    for (int r = ns - 1; r >= 0; --r)
    {
        cd sum = m[r][ns];
        for (int c = r + 1; c < ns; ++c)
            sum -= m[r][c] * x[c];
        x[r] = sum / m[r][r];
    }
    cd result = model.e;
    for (int k = 0; k < ns; ++k)
        result += model.d[(std::size_t)k] * x[k];
    return result;
}
} // namespace halvek::fx
