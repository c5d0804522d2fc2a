// A loaded kit: output channel storage and curve bookkeeping sized once for its engine, and the
// teardown that stops the kit's measuring before anything it reads goes away.
#include "host/kits/LoadedKit.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
std::atomic<int> liveKits{0};
std::atomic<LoadedKit::DestroyHook> destroyHook{nullptr};
} // namespace

LoadedKit::LiveMark::LiveMark() noexcept
{
    liveKits.fetch_add (1);
}

LoadedKit::LiveMark::~LiveMark()
{
    liveKits.fetch_sub (1);
}

LoadedKit::LoadedKit() = default;

LoadedKit::LoadedKit (sampler::KitDescription record) : kit (std::move (record)) {}

LoadedKit::~LoadedKit()
{
    if (auto hook = destroyHook.load())
        hook (*this);
    // No measure worker takes another job; the measuring thread ends after its current ones.
    if (engine != nullptr)
        engine->stopping.exchange (true);
    if (measureThread.joinable())
        measureThread.join();
}

int LoadedKit::liveCount() noexcept
{
    return liveKits.load();
}

void LoadedKit::setDestroyHook (DestroyHook hook) noexcept
{
    destroyHook.store (hook);
}

void LoadedKit::attachEngine (std::unique_ptr<sampler::SamplePool> samplePool,
                              std::unique_ptr<sampler::Engine> built)
{
    engine.reset();
    pool = std::move (samplePool);
    engine = std::move (built);

    const auto wanted = 2 * (kit.buses.size() + kit.returns.size()) + 2;
    outputChannels = (int)std::clamp<std::size_t> (wanted, 1, maxOutputChannels);
    outputStorage.assign ((std::size_t)outputChannels * outputFrames, 0.0f);
    outputs.fill (nullptr);
    for (int c = 0; c < outputChannels; ++c)
        outputs[(std::size_t)c] = outputStorage.data() + (std::size_t)c * outputFrames;

    const auto pieces = kit.pieces.size();
    curveAmounts = std::make_unique<std::atomic<std::int32_t>[]> (pieces);
    for (std::size_t p = 0; p < pieces; ++p)
        curveAmounts[p].store (noCurve);
    appliedCurves.assign (pieces, noCurve);
    appliedPedalCurve = noCurve;
}

std::unique_ptr<fx::Module> LoadedKit::takeSpareInsert (const std::string& type)
{
    const std::unique_lock lock (mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return nullptr;
    const auto it = spareInserts.find (type);
    if (it == spareInserts.end() || it->second.empty())
        return nullptr;
    auto module = std::move (it->second.back());
    it->second.pop_back();
    return module;
}
} // namespace halvek::drums
