// Meter taps: binding to the playing kit's named meter and giving the listener count back, also
// while nothing shows the tap.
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
    unbind();
    if (release)
        release (this);
    left.attach (nullptr);
    right.attach (nullptr);
}

void MeterTap::unbind() noexcept
{
    // The count is given back only while the host still holds the kit: a kit it has let go of
    // (possible only when a change passed without the kit-change hook) may be freed already.
    if (meters != nullptr && index >= 0 && host->holds (kit) && index < meters->channelCount)
    {
        meters->levels[(std::size_t)index].taps.fetch_sub (1);
        meters->tapChanges.fetch_add (1, std::memory_order_release);
    }
    index = -1;
    kit = nullptr;
    meters = nullptr;
}

void MeterTap::show (bool shown)
{
    if (shown == showing)
        return;
    showing = shown;
    generation = -1;
    if (shown)
    {
        rebind();
        return;
    }
    unbind();
    peakPairs = PeakPairWords();
    levelPairs = PeakPairWords();
    left.attach (nullptr);
    right.attach (nullptr);
}

void MeterTap::rebind()
{
    if (!showing)
        return;
    const int now = host->generation.load();
    if (now == generation)
        return;
    generation = now;
    unbind(); // a count left on the previous kit would keep it measuring, parked or back in play

    auto* playing = host->current();
    if (playing != nullptr && playing->engine != nullptr)
    {
        auto& table = playing->engine->meters;
        if (const int found = table.find (name); found >= 0 && found < table.channelCount)
        {
            auto& record = table.levels[(std::size_t)found];
            kit = playing;
            meters = &table;
            index = found;
            record.taps.fetch_add (1);
            table.tapChanges.fetch_add (1, std::memory_order_release);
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
