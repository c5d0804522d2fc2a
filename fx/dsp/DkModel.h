// The discrete-time state-space model of a netlist by the nodal DK method with the trapezoidal
// rule, built in double precision, and the small-signal response of a linear model.
//
//   p = G x + H u                 port voltage prediction; the ports solve v = p + K i(v)
//   y = D x + E u + F i           output (states before the update)
//   x' = A x + B u + C i          state update
//
// One state per capacitor (x = g v + i with g = 2C/T, so i = g v - x) and one per inductor
// (x = i + Gamma v with Gamma = (T/2) Lm^-1, so i = Gamma v + x). Builds allocate nothing; they
// run on the audio thread while the owner processes and on the preparing thread.
#pragma once

#include "fx/dsp/Netlist.h"

#include <array>
#include <complex>
#include <cstdint>

namespace halvek::fx
{
struct DkModel
{
    static constexpr int maxStates = 20;
    static constexpr int maxLinearStates = 8;
    static constexpr int maxPorts = Netlist::maxPorts;

    std::int32_t states = 0; // capacitors, then inductors
    std::int32_t ports = 0;
    std::array<std::array<double, maxStates>, maxStates> a{};
    std::array<double, maxStates> b{};
    std::array<std::array<double, maxPorts>, maxStates> c{};
    std::array<double, maxStates> d{};
    double e = 0.0;
    std::array<double, maxPorts> f{};
    std::array<std::array<double, maxStates>, maxPorts> g{};
    std::array<double, maxPorts> h{};
    std::array<std::array<double, maxPorts>, maxPorts> k{};
    std::array<double, maxPorts> is{}, nVt{};
};

// Fills `model` from `netlist` at sample period `period` (s). False when the nodal or the
// inductance matrix is singular, the netlist exceeds the model's limits or the result is not
// finite; `model` is then unusable and the caller keeps what it had.
bool buildDkModel (const Netlist& netlist, double period, DkModel& model) noexcept;

// The response H(e^(j 2 pi f T)) of the model's linear part (ports ignored) at `hz`.
std::complex<double> frequencyResponse (const DkModel& model, double hz, double period) noexcept;
} // namespace halvek::fx
