// A level-meter source that follows one named meter of the playing kit's engine across kit
// changes: while bound it holds one listener count on that meter (the render measures stem and
// piece meters only while their count is above 0) and feeds two level meters, the first from the
// meter's peak pairs and the second from its RMS pairs. A tap that nothing shows (its window hidden
// or minimised) lets its count go until it shows again. Message thread only.
#pragma once

#include "core/meters/LevelMeter.h"
#include "core/meters/PeakPairWords.h"
#include "sampler/engine/Meters.h"

#include <functional>
#include <string>

namespace halvek::drums
{
class KitHost;
struct LoadedKit;

class MeterTap
{
public:
    using Release = std::function<void (MeterTap*)>;

    // Binds at once to the playing kit's meter of that name, when there is one.
    MeterTap (KitHost& kitHost, std::string meterName, Release onRelease);
    // Gives its count back to the bound meter, then tells the owner through the release callback.
    ~MeterTap();
    MeterTap (const MeterTap&) = delete;
    MeterTap& operator= (const MeterTap&) = delete;

    // Follows the kit host's generation: the count goes from the meter of the kit it was bound for
    // to the same-named meter of the playing kit, or nowhere. Nothing while the generation is
    // unchanged. The kit-change hook rebinds every tap while the replaced kit is still alive.
    void rebind();
    // The owner is going first: the tap no longer reports its end.
    void forgetOwner() { release = nullptr; }
    // Hidden, the tap gives its count back and follows no kit; shown again, it binds at once to the
    // playing kit's meter, its level meters starting from silence (a peak the meter held while
    // nothing showed it is long over). Nothing when it is already so.
    void show (bool shown);
    bool shows() const noexcept { return showing; }

    KitHost* host;
    std::string name;
    int generation = -1;               // kit generation the tap was last bound for
    const LoadedKit* kit = nullptr;    // the bound kit, or null
    sampler::Meters* meters = nullptr; // the bound kit's meter table, or null
    int index = -1;                    // the bound meter; -1 when unbound
    LevelMeter left, right;

private:
    void unbind() noexcept;

    PeakPairWords peakPairs, levelPairs;
    Release release;
    bool showing = true;
};
} // namespace halvek::drums
