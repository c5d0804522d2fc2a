// A loaded kit: output channel storage and curve bookkeeping sized once for its engine.
#include "processor/drum/LoadedKit.h"

#include <algorithm>

namespace halvek::drums
{
LoadedKit::LoadedKit (sampler::KitDescription record) : kit (std::move (record)) {}

LoadedKit::~LoadedKit()
{
    // The engine reads the record and the pool until it is gone.
    engine.reset();
    pool.reset();
}

void LoadedKit::attachEngine (std::unique_ptr<sampler::SamplePool> samplePool, std::unique_ptr<sampler::Engine> built)
{
    engine.reset();
    pool = std::move (samplePool);
    engine = std::move (built);

    const auto wanted = 2 * (kit.buses.size() + kit.returns.size()) + 2;
    outputChannels = (int) std::clamp<std::size_t> (wanted, 1, maxOutputChannels);
    outputStorage.assign ((std::size_t) outputChannels * outputFrames, 0.0f);
    outputs.fill (nullptr);
    for (int c = 0; c < outputChannels; ++c)
        outputs[(std::size_t) c] = outputStorage.data() + (std::size_t) c * outputFrames;

    const auto pieces = kit.pieces.size();
    curveAmounts = std::make_unique<std::atomic<std::int32_t>[]> (pieces);
    for (std::size_t p = 0; p < pieces; ++p)
        curveAmounts[p].store (noCurve);
    appliedCurves.assign (pieces, noCurve);
    appliedPedalCurve = noCurve;
}
} // namespace halvek::drums
