// The "RAM Preload" choices and the memory each costs for the kits in memory.
#include "settings/engine/EngineSettings.h"

#include "processor/drum/DrumProcessor.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
struct Preload
{
    const char* name;
    int frames;
};
constexpr Preload preloads[] = {{"Small", 16384}, {"Normal", 32768}, {"Large", 65536}, {"Full", 0}};

double headMegabytes (const LoadedKit& kit, int frames)
{
    return kit.pool != nullptr ? (double)kit.pool->headBytes (frames) / 1.0e6 : 0.0;
}

juce::String memoryText (double megabytes)
{
    if (megabytes >= 1000.0)
        return juce::String (megabytes / 1000.0, 1) + " GB";
    // The current rounding mode rounds halves to even.
    return juce::String ((long long)std::nearbyint (megabytes)) + " MB";
}
} // namespace

int preloadIndex (int frames)
{
    switch (DrumProcessor::preloadFramesFor (frames))
    {
    case 0:
        return 3;
    case 16384:
        return 0;
    case 32768:
        return 1;
    default:
        return 2;
    }
}

int preloadFramesOfChoice (int index)
{
    return preloads[juce::jlimit (0, 3, index)].frames;
}

juce::StringArray preloadChoices (DrumProcessor& processor)
{
    const auto* current = processor.kitHost_.current();
    // A parked kit is parked only once its engine is built, every piece prepared.
    const auto* parked = processor.kitHost_.parkedKit();
    juce::StringArray choices;
    for (const auto& preload : preloads)
    {
        if (current == nullptr)
        {
            choices.add (preload.name);
            continue;
        }
        double megabytes = headMegabytes (*current, preload.frames);
        if (parked != nullptr && parked->engine != nullptr)
            megabytes += headMegabytes (*parked, preload.frames);
        choices.add (juce::String (preload.name) + ", " + memoryText (megabytes));
    }
    return choices;
}
} // namespace halvek::drums
