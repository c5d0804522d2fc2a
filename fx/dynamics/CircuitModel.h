// The numeric model of a linked two-channel compressor circuit, driven by a CircuitSettings
// record: side-chain filters and detector, the timing stage (static curve into an RC network, or a
// photocell), program dependence, the gain element, output gain and dry/wet mix. Coefficients are
// derived only in configure and setSampleRate; `process` allocates nothing. Audio thread, except
// that an unprepared scratch copy may answer `staticGainDb` on any thread.
#pragma once

#include "fx/dynamics/CircuitSettings.h"
#include "fx/dynamics/TimingNetwork.h"

#include <array>
#include <cstdint>

namespace halvek::fx
{
class CircuitModel
{
public:
    // Ramp modes, as the host's block context gives them.
    static constexpr std::uint8_t rampOwn = 0, rampJump = 1, rampOver = 2;

    CircuitModel();

    // Takes the settings, derives every coefficient and re-targets the ramped values.
    void configure (const CircuitSettings& settings, std::uint8_t rampMode, std::int32_t rampLength) noexcept;
    // Stores the rate, recomputes the rate-dependent coefficients and networks, and resets.
    void setSampleRate (double rate) noexcept;
    // Clears every signal state and snaps the ramp to its targets.
    void reset() noexcept;

    // Called once per host block before its samples: a ramp "over the next block" takes that
    // block's whole length even when the block is processed in pieces.
    void beginBlock (int frames) noexcept;
    // In place; right may be null (the left sample then drives the detector).
    void process (float* left, float* right, int frames) noexcept;

    // The steady gain change (dB, mix folded in) for a constant input at `levelDb`.
    double staticGainDb (double levelDb) const noexcept;

    const CircuitSettings& settings() const noexcept { return current; }
    double sampleRate() const noexcept { return rate; }

    // The last processed piece's reduction through the element's law (positive dB), and the
    // value for the meter cells (the photocell's held light included).
    double blockGrDb = 0.0;
    double blockGrDb2 = 0.0;

    // Silence has brought every state to nothing (levels below −140 dBFS, reductions and network
    // nodes within a millionth of a dB, the photocell dark) and no ramp is under way: more silence
    // would leave the model where it is.
    bool atRest() const noexcept;

    // The six ramped values: threshold dB, slope, knee dB, input gain, output gain, mix.
    using Targets = std::array<double, 6>;
    Targets rampFrom{}, rampTo{};
    std::int32_t rampDone = 0;
    std::int32_t rampLength = 0; // 0 none, -1 the next block, else samples

    TimingNetwork timing, memory;

    // Detector, networks and photocell run once (channel 0) for the linked pair; these states
    // are what an implicit-feedback evaluation restarts from.
    struct ControlState
    {
        double hpZ = 0.0, hpS1 = 0.0, hpS2 = 0.0;
        double shelfLow = 0.0, shelfHigh = 0.0;
        double ballistics = 0.0;
        double lastTarget = 0.0;
        double slowEnvelope = 0.0;
        double light = 0.0, cellMemory = 0.0, heldLight = 0.0, cellA = 0.0, cellB = 0.0;
    };
    ControlState control;

private:
    struct ElementState
    {
        double evenLow = 0.0, oddLow = 0.0, previousEven = 0.0, dc = 0.0;
    };

    Targets targetsOf (const CircuitSettings& s) const noexcept;
    void deriveCoefficients() noexcept;
    double detect (double d) noexcept;
    double controlValue (double x, double feedbackSample, const Targets& v) noexcept;
    double controlStep (double x, double feedbackSample, const Targets& v) noexcept;
    double implicitControl (double x, const Targets& v) noexcept;
    double photocell (double light) noexcept;
    double element (double x, double t, ElementState& e) const noexcept;
    double harmonic (double y, double amount, ElementState& e) const noexcept;
    double elementLaw (double t) const noexcept;
    double softplus (double y) const noexcept;

    CircuitSettings current;
    double rate = 0.0;
    std::array<ElementState, 2> elements{};
    double feedbackSample = 0.0;

    // Derived coefficients.
    double hpK = 0.0, hpG = 0.0, hpR = 0.0, hpH = 0.0;
    bool twoPole = false;
    double lowK = 0.0, lowGain = 0.0, highK = 0.0, highGain = 0.0;
    double attackCoef = 1.0, releaseCoef = 1.0;
    double inputShare = 1.0, dbScale = 10.0, levelFloor = 1e-24;
    double memoryScale = 1.0;
    bool implicitFeedback = false;
    bool memoryTerm = false;
    double riseCoef = 0.0, fallCoef = 0.0;
    double cellExponent = 1.0, cellFloorLevel = 0.01, lightFloor = 0.0, lightSmoothing = 1.0;
    std::array<double, 3> chargeTau{}, chargeDecay{}, dischargeDecay{};
    double dcPole = 0.0, oddK = 0.0, evenK = 0.0, oddShelf = 0.0, evenShelf = 0.0;
    double oddDrive = 0.0, evenDrive = 0.0, bendOffset = 0.0;
    bool colouring = false;
};
} // namespace halvek::fx
