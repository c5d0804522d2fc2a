// The insert kind "tape": tape-style saturation in two voicings. "Hysteresis" runs the signal, four
// times oversampled, through a magnetic hysteresis stage calibrated to a known small-signal gain
// and delays by the oversampler's 24 samples; "Kontakt" is a tabulated soft clip followed by fitted
// high-passes, a low-pass and a high-frequency shelf, without latency. A tone shelf acts in both.
//
// Threads: setParam on the message thread touches only atomics (parameter cells, changed flag,
// latency, latency epoch); prepare and reset while the render cannot reach the module; process and
// processBypassed on the audio thread, which reads the latency once per block and takes the
// voicing from it, so the delay it plays and the one reported always agree.
#pragma once

#include "fx/dsp/DryDelay.h"
#include "fx/dsp/HysteresisStage.h"
#include "fx/dsp/Oversampler4x.h"
#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"

#include <array>
#include <atomic>
#include <memory>

namespace halvek::fx
{
class Tape : public Module
{
public:
    enum Param : std::int32_t
    {
        drive,
        tone,
        trim,
        voicing,
        rolloff,
        paramCount
    };

    static constexpr std::int32_t hysteresisLatency = Oversampler4x::latency;
    static constexpr int tableSize = 4097;
    static constexpr float tableRange = 4.0f;    // curve inputs 0..4
    static constexpr float indexScale = 1024.0f; // table steps per unit of input
    static constexpr std::size_t constantCount = 22;
    using VoicingConstants = std::array<float, constantCount>; // k0..k21 of the "Kontakt" voicing

    Tape();

    std::int32_t latencySamples() const noexcept override;
    std::int32_t maxLatencySamples() const noexcept override { return hysteresisLatency; }
    void processBypassed (float* left, float* right, std::int32_t frames) noexcept override;
    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // The oversampler, the filters (their 20 Hz high-passes) and the dry delay have fallen silent
    // after a second; the hysteresis keeps its magnetisation, where silence leaves it.
    bool restsAfter (std::int64_t quietFrames) const noexcept override { return (double)quietFrames >= rate; }

    // The fitted constants of the "Kontakt" voicing, whatever the settings.
    virtual VoicingConstants voicingConstants() const noexcept;

    // The small-signal gain of the hysteresis stage at the prepared rate (1 before prepare).
    double calibrationGain() const noexcept { return calibration; }

private:
    // One biquad over both channels, transposed direct form II.
    struct Section
    {
        std::array<float, 5> c{1.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // b0, b1, b2, a1, a2
        bool enabled = false;
        std::array<std::array<double, 2>, 2> state{}; // [channel][s1, s2]

        void run (float* const* channels, std::int32_t frames) noexcept;
        void clear() noexcept { state = {}; }
    };

    void updateSettings (bool kontakt) noexcept;
    void buildTable (float exponent) noexcept;
    void computeCalibration() noexcept;
    void runHysteresis (float* const* channels, std::int32_t frames) noexcept;
    void runKontakt (float* const* channels, std::int32_t frames) noexcept;
    void clearNonFiniteState() noexcept;

    KindParameters params{"tape"};
    std::atomic<std::int32_t> latency{hysteresisLatency};

    double rate = 48000.0;
    std::unique_ptr<float[]> table; // tableSize entries, made in the constructor
    float builtExponent = -1.0f, builtRange = -1.0f;
    VoicingConstants constants{};

    std::array<Oversampler4x, 2> oversamplers;
    std::array<HysteresisStage, 2> stages;
    double calibration = 1.0;

    Section toneShelf, hfShelf, highPass1, highPass2, lowPass;

    float driveGain = 1.0f, outputGain = 1.0f;
    bool settingsKontakt = false; // the voicing the settings above were computed for
    bool settingsValid = false;

    DryDelay<hysteresisLatency + 1> dry;
};
} // namespace halvek::fx
