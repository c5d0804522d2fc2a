// A small insert catalogue for insert host tests: "gain" wraps GainModule (a "gain" and a "tone"
// parameter, an asset slot "ir", version 2 upgrading the old "level"), "late_gain" is the same with
// 64 frames of latency, and "refused" is a kind whose factory throws.
#pragma once

#include "fx/kinds/InsertKind.h"
#include "fx/module/GainModule.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace halvek::drums::testing
{
// Passes sound through an inner `GainModule` while recording what a host does to it: how often it
// was prepared, which parameters and assets it was given and how many instances are alive.
// `testKinds` lists the kinds whose `create` makes these modules, and `findTestKind` looks one up
// by key. The gain crosses to the processing calls through an atomic; the recorded lists are plain
// vectors, so setting and inspecting them must stay on one thread.
class TestGainModule : public fx::Module
{
public:
    explicit TestGainModule (int latency) : inner (1.0f, latency, true) { alive().fetch_add (1); }
    ~TestGainModule() override { alive().fetch_sub (1); }

    // Modules of this class not yet destroyed, over the whole process.
    static std::atomic<int>& alive()
    {
        static std::atomic<int> count{0};
        return count;
    }
    // A latency change, as a voicing change makes it.
    void addLatency (int frames)
    {
        // Stored before the epoch moves, so whoever sees the new epoch also reads the new latency.
        // The value replaces an earlier extra: 32 and then 16 leaves 16.
        extraLatency.store (frames);
        latencyEpoch.fetch_add (1);
    }

    void prepare (double rate, std::int32_t block) override
    {
        inner.prepare (rate, block);
        ++prepared;
    }
    void process (float* left, float* right, std::int32_t frames) noexcept override
    {
        // Taken once per call, so a new gain starts at a block boundary. Relaxed order is enough
        // because no other data depends on it.
        inner.gain = gain.load (std::memory_order_relaxed);
        inner.process (left, right, frames);
    }
    bool processMono (float* mono, std::int32_t frames) noexcept override
    {
        inner.gain = gain.load (std::memory_order_relaxed);
        return inner.processMono (mono, frames);
    }
    void processBypassed (float* left, float* right, std::int32_t frames) noexcept override
    {
        inner.processBypassed (left, right, frames);
    }
    std::int32_t latencySamples() const noexcept override
    {
        return inner.latencySamples() + extraLatency.load();
    }
    void reset() noexcept override { inner.reset(); }
    void setParam (std::int32_t index, float value) override
    {
        // Index 0 is "gain" by its position in the kind's `params` list, so reordering that list
        // would break this. Other indices are only recorded.
        if (index == 0)
            gain.store (value);
        params.emplace_back (index, value);
    }
    void setAsset (std::int32_t index, std::shared_ptr<const fx::AudioAsset> asset) override
    {
        assets.push_back (std::move (asset));
    }

    std::atomic<float> gain{1.0f};
    std::vector<std::pair<int, float>> params; // message thread
    std::vector<std::shared_ptr<const fx::AudioAsset>> assets;
    int prepared = 0;
    std::atomic<int> extraLatency{0};

private:
    fx::GainModule inner;
};

inline const std::vector<fx::InsertKind>& testKinds()
{
    // Built on the first call and never changed, so the pointers `findTestKind` gives out stay
    // valid.
    static const std::vector<fx::InsertKind> kinds = []
    {
        fx::InsertKind gain;
        gain.key = "gain";
        gain.displayName = "Gain";
        gain.version = 2;
        fx::InsertParamSpec level;
        level.id = "gain";
        level.label = "Gain";
        level.maxValue = 4.0f;
        level.defaultValue = 1.0f;
        fx::InsertParamSpec tone;
        tone.id = "tone";
        tone.label = "Tone";
        tone.defaultValue = 0.5f;
        gain.params = {level, tone};
        gain.assets = {{"ir", "Impulse response", 0}};
        gain.create = []() -> std::unique_ptr<fx::Module> { return std::make_unique<TestGainModule> (0); };
        gain.upgrade = [] (std::int32_t, fx::StoredParameters& params)
        {
            if (const auto old = params.find ("level"); old != params.end())
            {
                // Copied before the erase, which invalidates `old`. A "gain" already stored is
                // overwritten, and without "level" nothing changes.
                params["gain"] = old->second;
                params.erase (old);
            }
        };
        // A copy of "gain", so only the differences are set. With no upgrade, a stored "level"
        // would stay as it is.
        auto late = gain;
        late.key = "late_gain";
        late.version = 1;
        late.upgrade = nullptr;
        late.create = []() -> std::unique_ptr<fx::Module> { return std::make_unique<TestGainModule> (64); };
        auto refused = gain;
        refused.key = "refused";
        refused.version = 1;
        // Looking up this kind succeeds; the failure comes only when a host asks it for a module.
        refused.create = []() -> std::unique_ptr<fx::Module>
        { throw std::runtime_error ("refused: insert kind not built yet"); };
        return std::vector<fx::InsertKind>{gain, late, refused};
    }();
    return kinds;
}

inline const fx::InsertKind* findTestKind (std::string_view key)
{
    for (const auto& kind : testKinds())
        if (kind.key == key)
            return &kind;
    return nullptr;
}
} // namespace halvek::drums::testing
