// Sample-rate pinning.
#include "product/standalone/DeviceSetup.h"

#include <cstdio>

namespace halvek
{
// Changes the rate alone in a copy of the manager's current setup, applies it and reads the setup
// back, because an empty error does not prove that the device took the rate.
juce::String pinSampleRate (juce::AudioDeviceManager& manager, double hz)
{
    // Written as a negation so that NaN is turned away too.
    if (!(hz > 0.0))
        return {};
    auto setup = manager.getAudioDeviceSetup();
    if (setup.sampleRate == hz)
        return {};
    setup.sampleRate = hz;
    const auto error = manager.setAudioDeviceSetup (setup, true);
    const double got = manager.getAudioDeviceSetup().sampleRate;
    if (error.isEmpty() && got == hz)
        return {};
    const auto line = juce::String::formatted ("halvek: could not pin audio sample rate to %.0f Hz (got %.0f Hz%s%s)",
                                               hz, got, error.isNotEmpty() ? ", " : "", error.toRawUTF8());
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
    std::fflush (stderr);
    return line;
}
} // namespace halvek
