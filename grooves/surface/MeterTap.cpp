// Meter taps: binding to the playing kit's named meter and giving the listener count back.
#include "grooves/surface/MeterTap.h"

#include "host/kits/KitHost.h"

namespace halvek::drums
{
MeterTap::MeterTap (KitHost& kitHost, std::string meterName, Release onRelease)
    : host (&kitHost), name (std::move (meterName)), release (std::move (onRelease))
{
    rebind();
}

MeterTap::~MeterTap()
{
    // Only the playing kit's count is given back here: a tap still bound for an older generation
    // missed no change (the kit-change hook rebinds every tap), so this happens only when the
    // owner's hook was bypassed, and then the old kit may be gone.
    if (index >= 0 && host->generation.load() == generation)
        unbind();
    index = -1;
    meters = nullptr;
    if (release)
        release (this);
    left.attach (nullptr);
    right.attach (nullptr);
}

void MeterTap::unbind() noexcept
{
    if (meters != nullptr && index >= 0 && index < meters->channelCount)
        meters->levels[(std::size_t)index].taps.fetch_sub (1);
    index = -1;
    meters = nullptr;
}

void MeterTap::rebind()
{
    const int now = host->generation.load();
    if (now == generation)
        return;
    generation = now;
    unbind(); // a count left on the previous kit would keep it measuring, parked or back in play

    auto* kit = host->current();
    if (kit != nullptr && kit->engine != nullptr)
    {
        auto& table = kit->engine->meters;
        if (const int found = table.find (name); found >= 0 && found < table.channelCount)
        {
            auto& record = table.levels[(std::size_t)found];
            meters = &table;
            index = found;
            record.taps.fetch_add (1);
            peakPairs = PeakPairWords (record.peaks);
            levelPairs = PeakPairWords (record.levels);
            left.attach (&peakPairs);
            right.attach (&levelPairs);
            return;
        }
    }
    peakPairs = PeakPairWords();
    levelPairs = PeakPairWords();
    left.attach (nullptr);
    right.attach (nullptr);
}
} // namespace halvek::drums
