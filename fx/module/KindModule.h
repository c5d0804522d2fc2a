// An insert module over a kind's processing class: the host's block context goes into the kind's
// `control`, the pair (or a mono channel, for kinds that process one) into its process, and the
// operations the kind has are forwarded; the others keep the module defaults.
#pragma once

#include "fx/module/Module.h"

#include <cstdint>

namespace halvek::fx
{
template <typename Kind, bool processesMono = false> class KindModule final : public Module
{
public:
    std::int32_t latencySamples() const noexcept override { return kind.latencySamples(); }

    // Kinds without latency leave the audio untouched; their meters drop to rest.
    void processBypassed (float*, float*, std::int32_t) noexcept override
    {
        if constexpr (requires { kind.processBypassed(); })
            kind.processBypassed();
    }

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

    float meterValue (std::int32_t index) const override
    {
        if constexpr (requires { kind.meterValue (index); })
            return kind.meterValue (index);
        return 0.0f;
    }

    float gainReductionDb (float levelDb) const override
    {
        if constexpr (requires { kind.gainReductionDb (levelDb); })
            return kind.gainReductionDb (levelDb);
        return 0.0f;
    }

    const std::atomic<float>* meterBuffer (std::int32_t index) const override
    {
        if constexpr (requires { const_cast<Kind&> (kind).meterBuffer (index)->values[0]; })
        {
            // The cell is atomic and only raised by the audio thread; handing it out changes nothing.
            auto* cell = const_cast<Kind&> (kind).meterBuffer (index);
            return cell != nullptr ? &cell->values[0] : nullptr;
        }
        return nullptr;
    }

    // Slot 0 of a kind that takes a response: the asset's channels, already at the playback rate;
    // null hands over silence.
    void setAsset (std::int32_t index, std::shared_ptr<const AudioAsset> asset) override
    {
        if constexpr (requires { kind.setAsset (*asset); })
            if (index == 0)
                kind.setAsset (asset != nullptr ? *asset : AudioAsset{});
    }

    void collectGarbage() override
    {
        if constexpr (requires { kind.collectGarbage(); })
            kind.collectGarbage();
    }

    void prepare (double sampleRate, std::int32_t maxBlockSize) override
    {
        kind.prepare (sampleRate, maxBlockSize, 2);
    }

    void reset() noexcept override { kind.reset(); }

    bool restsAfter (std::int64_t quietFrames) const noexcept override
    {
        if constexpr (requires { kind.restsAfter (quietFrames); })
            return kind.restsAfter (quietFrames);
        return false;
    }

    // Whether the kind has state that moves while it rests.
    static constexpr bool kindMovesAtRest = requires (Kind & k, std::int32_t frames) { k.rest (frames); };

    void rest (std::int32_t frames) noexcept override
    {
        if constexpr (kindMovesAtRest)
            kind.rest (frames);
    }

    bool movesAtRest() const noexcept override { return kindMovesAtRest; }

    void process (float* left, float* right, std::int32_t frames) noexcept override
    {
        enterBlock();
        float* channels[] = {left, right};
        kind.process (channels, 2, frames);
    }

    Kind kind;

private:
    void enterBlock() noexcept { kind.control = {rampMode, rampLength, freeze, reserved}; }
};
} // namespace halvek::fx
