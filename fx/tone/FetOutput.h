// The insert kind "fet_output": the output amplifier and transformer of a FET compressor without
// the compression. The drive sets how far the transformer's curve bends away from its small-signal
// slope, so it changes the colour and not the small-signal level: more drive, and low-frequency
// peaks saturate earlier.
//
// Threads: setParam on the message thread touches only the atomic parameter cell; prepare while
// the render cannot reach the module; process on the audio thread.
#pragma once

#include "fx/dsp/TransformerStage.h"
#include "fx/kinds/KindParameters.h"
#include "fx/module/Module.h"

namespace halvek::fx
{
class FetOutput : public Module
{
public:
    enum Param : std::int32_t
    {
        drive, // dB, -12..18
        paramCount
    };

    void setParam (std::int32_t index, float value) override;
    void prepare (double sampleRate, std::int32_t maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, std::int32_t frames) noexcept override;
    // The transformer's flux and filters have fallen silent after a second.
    bool restsAfter (std::int64_t quietFrames) const noexcept override { return (double)quietFrames >= rate; }

    // The transformer's fitted values.
    virtual TransformerStage::Block modelConstants() const noexcept;

    const TransformerStage& transformer() const noexcept { return stage; }

private:
    double driveGain() const noexcept;

    KindParameters params{"fet_output"};
    TransformerStage stage;
    double rate = 48000.0;
};
} // namespace halvek::fx
