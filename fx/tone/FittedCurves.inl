// Definitions of the fitted-table interpolations (templates over the table size).
#include <cmath>

namespace halvek::fx::fitted
{
template <std::size_t N>
double logLog (double v, const std::array<double, N>& x, const std::array<double, N>& y) noexcept
{
    if (!(v > x[0]))
        return y[0];
    for (std::size_t i = 1; i < N; ++i)
        if (v <= x[i])
            return y[i - 1] *
                   std::pow (y[i] / y[i - 1], std::log (v / x[i - 1]) / std::log (x[i] / x[i - 1]));
    return y[N - 1];
}

template <std::size_t N>
double linear (double v, const std::array<double, N>& x, const std::array<double, N>& y) noexcept
{
    if (!(v > x[0]))
        return y[0];
    for (std::size_t i = 1; i < N; ++i)
        if (v <= x[i])
            return y[i - 1] + (y[i] - y[i - 1]) * (v - x[i - 1]) / (x[i] - x[i - 1]);
    return y[N - 1];
}
} // namespace halvek::fx::fitted
