// Output names and availability as the mix offers them: in the standalone application the audio
// device's output channel names label the buses, and a bus can be chosen when the device has its
// channels; in a host, when the host enabled that bus with its channel count. And the buses the mix
// plays on. Message thread.
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
namespace
{
// The text without its trailing digits, then without trailing white space.
juce::String stemOf (const juce::String& name)
{
    int end = name.length();
    while (end > 0 && juce::CharacterFunctions::isDigit (name[end - 1]))
        --end;
    return name.substring (0, end).trimEnd();
}

// Two device channel names as one label: "Output 3" and "Output 4" give "Output 3-4".
juce::String pairLabel (const juce::String& a, const juce::String& b)
{
    const auto stemA = stemOf (a), stemB = stemOf (b);
    if (stemA == stemB && a != stemA)
        return a + "-" + b.substring (stemB.length()).trim();
    return a + " / " + b;
}
} // namespace

juce::StringArray DrumProcessor::deviceOutputLabels (const juce::StringArray& names,
                                                     const juce::String& mainName, int stereo, int mono)
{
    juce::StringArray labels{"Master", busName (mainName, 0, false)};
    for (int i = 1; i < stereo; ++i)
        labels.add (names.size() >= 2 * i ? pairLabel (names[2 * i - 2], names[2 * i - 1])
                                          : busName (mainName, i, false));
    for (int j = 0; j < mono; ++j)
        labels.add (j < names.size() ? names[j] : "Mono " + juce::String (j + 1));
    return labels;
}

void DrumProcessor::refreshOutputNames()
{
    // Only the standalone application installs the device's names, once its device manager is ready.
    if (!standaloneOutputNames)
        return;
    const auto names = standaloneOutputNames();
    if (!names.has_value())
        return;
    if (outputChannelNamesKnown && outputChannelNames_ == *names)
        return;
    outputChannelNames_ = *names;
    outputChannelNamesKnown = true;
    surface.deviceOutputs = true;
    mixerOutputNames = deviceOutputLabels (*names, product_.mainOutputName, outputs.stereoOutputs.load(),
                                           outputs.monoOutputs.load());
    if (onOutputNamesChanged)
        onOutputNamesChanged (mixerOutputNames);
}

bool DrumProcessor::outputAvailable (int bus) const
{
    if (bus == 0)
        return true;
    const int stereo = outputs.stereoOutputs.load();
    // Bus numbers come from skins and stored routings: only the processor's own buses exist.
    if (bus < 0 || bus >= stereo + outputs.monoOutputs.load())
        return false;
    if (outputChannelNamesKnown)
    {
        const int channels = outputChannelNames_.size();
        return bus < stereo ? channels >= 2 * bus : bus - stereo < channels;
    }
    return hostHasUsableOutput (bus);
}

juce::BigInteger DrumProcessor::outputBusesInUse() const
{
    const int stereo = outputs.stereoOutputs.load(), mono = outputs.monoOutputs.load();
    juce::BigInteger used;
    if (const int main = outputs.mainBus.load(); main >= 0 && main < stereo)
        used.setBit (main);
    for (const auto& number : outputs.busOutputNumbers)
        if (const int bus = outputBusOf (number.load(), stereo, mono); bus >= 0)
            used.setBit (bus);
    // A return always plays a pair.
    for (const auto& number : outputs.returnOutputNumbers)
        if (const int bus = outputBusOf (number.load(), stereo, mono); bus >= 0 && bus < stereo)
            used.setBit (bus);
    return used;
}

bool DrumProcessor::hostHasUsableOutput (int bus) const
{
    const auto* output = getBus (false, bus);
    if (output == nullptr || !output->isEnabled())
        return false;
    const int wanted = bus < outputs.stereoOutputs.load() ? 2 : 1;
    return output->getNumberOfChannels() == wanted;
}
} // namespace halvek::drums
