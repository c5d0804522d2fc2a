// The user's answer to a kit whose samples were not found: a file or folder that holds the
// missing sample source is remembered as its location, and the kit loads again. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "sampler/samples/ProbeSamplesPack.h"

namespace halvek::drums
{
bool DrumProcessor::locateSamples (const juce::String& path)
{
    const auto missing = kitHost_.publishedMissing();
    if (path.isEmpty() || missing.kitPath.empty() || missing.sourceKey.empty())
        return false;
    const sampler::SampleSource source{missing.sourceId, missing.sourceName, missing.probes};
    if (!sampler::probeSamplesPack (source, path.toStdString()))
        return false;
    {
        const std::lock_guard lock (learned_->mutex);
        learned_->entries.emplace_back (missing.sourceKey, path.toStdString());
    }
    // The tick writes the location into "sampleLocations", which applies the sample folders again.
    tick();
    loadKit (juce::String (missing.kitPath));
    return true;
}
} // namespace halvek::drums
