// The insert kind "line_amp": a line-amplifier colouring stage with four selectable models. Each
// model is a record of constants for the same chain: a drive into an asymmetric soft clipper with a
// quadratic knee whose bias drifts with the clipping (at four times the rate), the drive divided
// out again, an optional low shelf, the output-transformer stage, an output high shelf and an
// optional bell. The drive changes the amount of colour rather than the level. The oversampler
// delays by 24 samples, processed or bypassed.
//
// Threads: setParam on the message thread touches only the atomic parameter cells and their
// changed flag; prepare (which allocates the transformer tables) and reset while the render cannot
// reach the module; process and processBypassed on the audio thread.
#pragma once

#include "fx/dsp/BlockRamp.h"
#include "fx/dsp/BypassDelay.h"
#include "fx/dsp/GainRamp.h"
#include "fx/dsp/Oversampler4x.h"
#include "fx/dsp/TransformerStage.h"
#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"

#include <array>
#include <vector>

namespace halvek::fx
{
class LineAmp : public Module
{
public:
    enum Param : std::int32_t
    {
        modelChoice,
        drive, // 0..10
        output,
        ampTrim,
        transformerTrim,
        paramCount
    };

    // Up to four values along the drive knob; `pointCount` of the record says how many are used.
    using Points = std::array<double, 4>;

    // One model: its clipper, transformer block, filters and drive-dependent values.
    struct Model
    {
        double clipPositive;        // P
        double clipNegative;        // N
        double kneeHalfWidth;       // B, at least 0.0001
        double biasRateNegative;    // per second, for a negative clip error
        double biasRateNonNegative; // per second
        double biasTimeConstant;    // seconds, at least 0.0001
        TransformerStage::Block transformer;
        double shelfBaseDb; // output high shelf
        double shelfHz;
        double transformerDb;
        std::int32_t pointCount;
        Points driveDb;
        double bellDb; // 0: no bell
        double bellHz;
        double bellQ;
        double lowShelfHz; // 0: no low shelf
        Points lowShelfDb;
        Points shelfDb;    // added to shelfBaseDb
        bool driveFilters; // the transformer's filters follow the drive
        Points inShelfDb, inShelfHz, highPassHz, highPassQ, baseHz;
    };

    static constexpr std::int32_t latency = Oversampler4x::latency;

    // A value interpolated along the drive position r (0..1) through the first `count` points.
    static double alongDrive (const Points& p, std::int32_t count, double r) noexcept;

    LineAmp();
    ~LineAmp() override;

    std::int32_t latencySamples() const noexcept override { return latency; }
    std::int32_t maxLatencySamples() const noexcept override { return latency; }
    void processBypassed (float* left, float* right, std::int32_t frames) noexcept override;
    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // The clipper's bias drift takes 30 of its time constants to settle (at least a second, which
    // the filters, the transformer and the oversampler need).
    bool restsAfter (std::int64_t quietFrames) const noexcept override;

    // The model records (the caller keeps the index below the count). The settings reach the
    // records only through these two.
    virtual const Model& model (std::int32_t index) const noexcept;
    virtual std::int32_t modelCount() const noexcept;

    // For tests: the loaded model (-1 before prepare) and a channel's clipper bias.
    std::int32_t loadedModel() const noexcept { return loaded; }
    double bias (int channel) const noexcept { return biases[(std::size_t)channel]; }

private:
    struct FirstOrder
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
        bool enabled = false;
        std::array<std::array<double, 2>, 2> state{}; // per channel: previous input, previous output
        void run (float* x, int channel, std::int32_t frames) noexcept;
    };
    struct Bell
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a2 = 0.0;
        bool enabled = false;
        std::array<std::array<double, 4>, 2> state{}; // per channel: x1, x2, y1, y2
        void run (float* x, int channel, std::int32_t frames) noexcept;
    };

    void updateSettings (std::uint8_t mode, std::int32_t count) noexcept;
    void loadModel (std::int32_t index, double driveTarget, double transformerTarget) noexcept;
    void runAmplifier (int channel, float* x, std::int32_t frames) noexcept;
    void clearSignalState() noexcept;

    KindParameters params{"line_amp"};
    double fs = 48000.0;
    std::int32_t loaded = -1;

    double clipP = 1.0, clipN = 1.0, inverseP = 1.0, inverseN = 1.0, knee = 0.0001, inverseFourKnee = 2500.0;
    double rateNegative = 0.0, rateNonNegative = 0.0, biasDecay = 0.0;
    std::array<double, 2> biases{};

    BlockRamp driveRamp;
    std::array<Oversampler4x, 2> oversamplers;
    std::vector<TransformerStage> transformers; // one per model, set up in prepare
    GainRamp outputGain;                        // "output", over the block's ramp request
    FirstOrder outputShelf, lowShelf;
    Bell bell;
    BypassDelay<latency> bypassLine;
};
} // namespace halvek::fx
