// The insert kind "saturation": a memoryless soft saturator with one drive control. Each sample
// is shaped by a tabulated curve tanh(u^P)^(1/P); input and output gains follow the drive so that
// quiet signals pass at close to unity.
//
// Threads: setParam on the message thread touches only the atomic parameter cells; prepare while
// the render cannot reach the module; process on the audio thread.
#pragma once

#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"

#include <array>
#include <memory>

namespace halvek::fx
{
class Saturation : public Module
{
public:
    enum Param : std::int32_t
    {
        amount,
        comp,
        paramCount
    };

    // k, p, m and P of the gain law and the curve.
    struct ModelConstants
    {
        float k, p, m, exponent;
    };

    static constexpr int tableSize = 16385;
    static constexpr float tableRange = 40.0f;  // inputs 0..40 after the input scale
    static constexpr float indexScale = 409.6f; // table steps per unit of input

    Saturation();

    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // A curve without memory.
    bool restsAfter (std::int64_t) const noexcept override { return true; }

    virtual ModelConstants modelConstants() const noexcept;

    float inputGain() const noexcept { return inputScale; }
    float outputLevel() const noexcept { return outputGain; }
    // How many times the curve table was built (for tests).
    int tableBuilds() const noexcept { return builds; }

private:
    void updateGains() noexcept;
    void buildTable (float exponent) noexcept;

    KindParameters params{"saturation"};
    std::unique_ptr<float[]> table; // tableSize entries, made in the constructor
    float builtExponent = -1.0f, builtRange = -1.0f;
    float inputScale = 1.0f, outputGain = 1.0f;
    int builds = 0;
};
} // namespace halvek::fx
