// Output buses: their names under each wrapper, the bus layout handed to the base, and the
// answers about adding and removing buses (only the Audio Unit wrapper lets the host do that).
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
// Works out which output buses a product has and what they are called, with one set of rules for
// the Audio Unit wrapper and one for the others. adjustForWrapper settles the counts first, and
// busSpecFor and the name lists build on them. canApplyBusCountChange later continues the same
// order, stereo buses before mono ones, so a bus added by the host gets the name busSpecFor would
// give it.
DrumProduct DrumProcessor::adjustForWrapper (DrumProduct product)
{
    return adjustForWrapper (std::move (product), juce::PluginHostType::getPluginLoadedAs() ==
                                                      juce::AudioProcessor::wrapperType_AudioUnit);
}

DrumProduct DrumProcessor::adjustForWrapper (DrumProduct product, bool audioUnit)
{
    // Both counts are replaced together, so an auMonoOutputs of 0 means no mono outputs. With no
    // auStereoOutputs the product keeps its general counts.
    if (audioUnit && product.auStereoOutputs > 0)
    {
        product.stereoOutputs = product.auStereoOutputs;
        product.monoOutputs = product.auMonoOutputs;
    }
    return product;
}

// The bus number counts from zero: bus 3 is "Out 7-8" in an Audio Unit and "Stereo 3" elsewhere,
// and bus 0 is "Out 1-2" or "Main" plus the main name.
juce::String DrumProcessor::busName (const juce::String& mainName, int bus, bool audioUnit)
{
    if (audioUnit)
        return "Out " + juce::String (2 * bus + 1) + "-" + juce::String (2 * bus + 2);
    if (bus == 0)
        return "Main " + mainName;
    return "Stereo " + juce::String (bus);
}

juce::StringArray DrumProcessor::outputNames (const juce::String& mainName, int stereo, int mono,
                                              bool audioUnit)
{
    // "Master" takes index 0, so stereo bus b sits at index b + 1, one further than in
    // outputChoices.
    juce::StringArray names{"Master"};
    for (int bus = 0; bus < stereo; ++bus)
        names.add (busName (mainName, bus, audioUnit));
    for (int k = 1; k <= mono; ++k)
        names.add ("Mono " + juce::String (k));
    return names;
}

juce::StringArray DrumProcessor::outputChoices (const juce::String& mainName, int stereo, bool audioUnit)
{
    juce::StringArray names;
    for (int bus = 0; bus < stereo; ++bus)
        names.add (busName (mainName, bus, audioUnit));
    // "None" comes last, so the indices before it equal the bus numbers and its own index equals
    // the stereo count.
    names.add ("None");
    return names;
}

ProcessorBase::BusSpec DrumProcessor::busSpecFor (const DrumProduct& product, bool audioUnit)
{
    const auto counts = outputCounts (product);
    BusSpec spec{{juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo()}};
    spec.outputName = busName (product.mainOutputName, 0, audioUnit);
    juce::StringArray stereoNames, monoNames;
    // Starts at 1 because bus 0 is the main output named above. Counts of 4 stereo and 2 mono give
    // Stereo 1 to 3, then Mono 1 and 2.
    for (int bus = 1; bus < counts.stereo; ++bus)
        stereoNames.add (busName (product.mainOutputName, bus, audioUnit));
    for (int k = 1; k <= counts.mono; ++k)
        monoNames.add ("Mono " + juce::String (k));
    spec.addOutputs (stereoNames, juce::AudioChannelSet::stereo(), false);
    spec.addOutputs (monoNames, juce::AudioChannelSet::mono(), false);
    return spec;
}

bool DrumProcessor::canAddBus (bool isInput) const
{
    const auto counts = outputCounts (product_);
    return !isInput && wrapperType == wrapperType_AudioUnit &&
           getBusCount (false) < counts.stereo + counts.mono;
}

bool DrumProcessor::canRemoveBus (bool isInput) const
{
    // Needing two buses means the main output remains after a removal.
    return !isInput && wrapperType == wrapperType_AudioUnit && getBusCount (false) >= 2;
}

bool DrumProcessor::canApplyBusCountChange (bool isInput, bool isAddingBuses, BusProperties& properties)
{
    if (!isAddingBuses)
        return canRemoveBus (isInput);
    if (!canAddBus (isInput))
        return false;
    const auto counts = outputCounts (product_);
    // The count before adding is also the new bus's zero-based number. With 4 stereo outputs, 3
    // gives the last stereo bus and 5 gives "Mono 2".
    const int n = getBusCount (false);
    if (n < counts.stereo)
    {
        properties.busName = busName (product_.mainOutputName, n, wrapperType == wrapperType_AudioUnit);
        properties.defaultLayout = juce::AudioChannelSet::stereo();
    }
    else
    {
        properties.busName = "Mono " + juce::String (n - counts.stereo + 1);
        properties.defaultLayout = juce::AudioChannelSet::mono();
    }
    properties.isActivatedByDefault = false;
    return true;
}
} // namespace halvek::drums
