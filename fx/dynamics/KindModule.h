// An insert module over a compressor kind: the host's block state goes into the kind's block
// control, the stereo pair (or a mono channel, for kinds that process one) into its process.
#pragma once

#include "fx/module/Module.h"

#include <cstdint>

namespace halvek::fx
{
template <typename Kind, bool processesMono = false> class KindModule final : public Module
{
public:
    std::int32_t latencySamples() const noexcept override { return kind.latencySamples(); }

    // The compressor kinds have no latency: a bypassed block only clears their meter.
    void processBypassed (float*, float*, std::int32_t) noexcept override { kind.processBypassed(); }

    bool processMono (float* mono, std::int32_t frames) noexcept override
    {
        if constexpr (!processesMono)
            return false;
        enterBlock();
        float* channels[] = {mono};
        kind.process (channels, 1, frames);
        return true;
    }

    void setParam (std::int32_t index, float value) override { kind.setParam (index, value); }
    float meterValue (std::int32_t index) const override { return kind.meterValue (index); }
    float gainReductionDb (float levelDb) const override { return kind.gainReductionDb (levelDb); }

    const std::atomic<float>* meterBuffer (std::int32_t index) const override
    {
        // The cell is atomic and only raised by the audio thread; handing it out changes nothing.
        auto* cell = const_cast<Kind&> (kind).meterBuffer (index);
        return cell != nullptr ? &cell->values[0] : nullptr;
    }

    void prepare (double sampleRate, std::int32_t maxBlockSize) override
    {
        kind.prepare (sampleRate, maxBlockSize, 2);
    }

    void reset() noexcept override { kind.reset(); }

    void process (float* left, float* right, std::int32_t frames) noexcept override
    {
        enterBlock();
        float* channels[] = {left, right};
        kind.process (channels, 2, frames);
    }

    Kind kind;

private:
    void enterBlock() noexcept
    {
        kind.control.rampMode = rampMode;
        kind.control.rampLength = rampLength;
        kind.control.freeze = freeze;
    }
};
} // namespace halvek::fx
