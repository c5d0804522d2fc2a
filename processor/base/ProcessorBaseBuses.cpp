// The processor's buses: the compact description, the JUCE buses made from it and the answer to
// a host's proposed layout.
#include "processor/base/ProcessorBase.h"

#include <algorithm>

namespace halvek
{
// Turns a compact bus description into the JUCE buses of the processor and tests proposed layouts
// against the same description. Both directions rely on one order: the main buses come first, the
// side-chain follows the main input or takes its place when there is none, and extra outputs start
// at output 1. makeBuses adds the buses in that order and isLayoutListed finds them by index, so
// the two must change together.
ProcessorBase::BusSpec::BusSpec (const LayoutPair* pairs, std::size_t count) : layouts (pairs, pairs + count)
{
}

ProcessorBase::BusSpec::BusSpec (std::initializer_list<LayoutPair> pairs) : layouts (pairs)
{
}

ProcessorBase::BusSpec& ProcessorBase::BusSpec::addOutputs (const juce::StringArray& names,
                                                            const juce::AudioChannelSet& channels,
                                                            bool enabledByDefault)
{
    for (const auto& outputNameText : names)
        extraOutputs.push_back ({ outputNameText, channels, enabledByDefault });
    return *this;
}

juce::AudioProcessor::BusesProperties ProcessorBase::makeBuses (const BusSpec& spec)
{
    juce::AudioProcessor::BusesProperties buses;
    if (! spec.layouts.empty())
    {
        const auto& main = spec.layouts.front();
        buses.addBus (false, spec.outputName, main.output, true);
        if (main.input.size() > 0)
            buses.addBus (true, "In", main.input, true);
    }
    if (spec.sidechain.size() > 0)
        buses.addBus (true, "Sidechain", spec.sidechain, true);
    for (const auto& extra : spec.extraOutputs)
        buses.addBus (false, extra.name, extra.channels, extra.enabledByDefault);
    return buses;
}

bool ProcessorBase::isLayoutListed (const BusSpec& spec, const BusesLayout& request)
{
    if (spec.layouts.empty())
        return false;

    const auto disabled = juce::AudioChannelSet::disabled();
    const bool mainInputListed = spec.layouts.front().input.size() > 0;
    // Without a listed main input, input bus 0 is the side-chain, so the main input is compared as
    // disabled, which equals the empty set in the pairs.
    const auto& mainInput = mainInputListed && ! request.inputBuses.isEmpty() ? request.inputBuses.getReference (0)
                                                                               : disabled;
    const auto& mainOutput = request.outputBuses.isEmpty() ? disabled : request.outputBuses.getReference (0);

    // Input and output must match within one pair; an input from one pair with the output of
    // another is refused.
    const bool pairListed = std::any_of (spec.layouts.begin(), spec.layouts.end(), [&] (const LayoutPair& pair) {
        return pair.input == mainInput && pair.output == mainOutput;
    });
    if (! pairListed)
        return false;

    if (spec.sidechain.size() > 0)
    {
        const int sidechainBus = mainInputListed ? 1 : 0;
        // A request that ends before this bus is treated as having it off.
        if (sidechainBus < request.inputBuses.size())
        {
            const auto& offered = request.inputBuses.getReference (sidechainBus);
            if (! (offered.isDisabled() || offered == spec.sidechain || offered == juce::AudioChannelSet::stereo()))
                return false;
        }
    }

    for (size_t k = 0; k < spec.extraOutputs.size(); ++k)
    {
        // Output 0 is the main output, so extraOutputs[0] is checked against bus 1.
        const int bus = (int) k + 1;
        if (bus < request.outputBuses.size())
        {
            const auto& offered = request.outputBuses.getReference (bus);
            if (! offered.isDisabled() && offered != spec.extraOutputs[k].channels)
                return false;
        }
    }
    return true;
}
} // namespace halvek
